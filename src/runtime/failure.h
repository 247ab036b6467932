#pragma once
// A failure taken as its code, for the few places that deal with a failure themselves instead
// of leaving it to the error trap: the trap itself, a save that is offered again, the end
// step of a signal, a recovered recording's journal, tracelog-export.
#include "runtime/error_codes.h"

#include <cstdint>
#include <new>
#include <optional>
#include <utility>

// Runs the action. Nothing when it ran to its end, else the failure it raised: a RuntimeError
// as it was raised (its code and reason), or 7 for memory that ran out. Anything else (the
// program's end, a script's end) passes through. The action's frames are gone by the time the
// failure is given back, so whatever the caller does with it runs outside the failed action.
template <class Action>
std::optional<RuntimeError> FailureOf(Action&& action) {
    try {
        action();
    } catch (RuntimeError& failure) {
        return std::move(failure);
    } catch (const std::bad_alloc&) {
        return RuntimeError{ErrorCode::kOutOfMemory};
    }
    return std::nullopt;
}

// The same, for a caller that needs only the code.
template <class Action>
std::optional<int16_t> FailureCode(Action&& action) {
    if (std::optional<RuntimeError> failure = FailureOf(std::forward<Action>(action)))
        return failure->errorCode;
    return std::nullopt;
}
