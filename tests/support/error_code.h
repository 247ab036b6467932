#pragma once
// The code of the RuntimeError that an action raises, or 0 when it raises none.
#include "runtime/error_codes.h"

#include <cstdint>

template <typename Action>
int16_t ErrorCodeOf(Action&& action) {
    try {
        action();
    } catch (const RuntimeError& error) {
        return error.errorCode;
    }
    return 0;
}
