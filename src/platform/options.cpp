#include "platform/platform.h"

namespace platform {
int ParseOptions(int, char**) { return -1; }
} // namespace platform
