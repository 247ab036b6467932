// Stand-ins until the display backends land; the real definitions take their place.
#include "platform/platform.h"

namespace platform {
__attribute__((weak)) bool OpenDisplay() {
    return true;
}
__attribute__((weak)) void CloseDisplay() {}
} // namespace platform
