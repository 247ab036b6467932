#pragma once
// A failure taken as its code, for the few places that deal with a failure themselves instead
// of leaving it to the error trap: the trap itself, a save that is offered again, the end
// step of a signal, a recovered recording's journal, tracelog-export.
#include "runtime/error_codes.h"

#include <cstdint>
#include <new>
#include <optional>

// Runs the action. Nothing when it ran to its end, else the code of the failure it raised: a
// RuntimeError's own, or 7 for memory that ran out. Anything else (the program's end, a
// script's end) passes through. The action's frames are gone by the time the code is given
// back, so whatever the caller does with it runs outside the failed action.
template <class Action>
std::optional<int16_t> FailureCode(Action&& action) {
    try {
        action();
    } catch (const RuntimeError& failure) {
        return failure.errorCode;
    } catch (const std::bad_alloc&) {
        return ErrorCode::kOutOfMemory;
    }
    return std::nullopt;
}
