// The message table of the error box: tested from the top, the first match wins; a code
// without a message of its own is shown by its number.
#include "runtime/error_text.h"

#include "runtime/error_codes.h"
#include "runtime/numbers.h"

std::string ErrorMessageText(int16_t code, int16_t readingSettings) {
    using namespace ErrorCode;
    if (code == kDeviceUnavailable || code == kBadFileName) return "Cannot open COM-port!";
    if (code == kDiskFull) return "Disk full!";
    if (code == kFileNotFound && readingSettings == 1) return "Cannot read config file!";
    if (code == kFileNotFound) return "File does not exist!";
    if (code == kPermissionDenied) return "Disk is writeprotected!";
    if (code == kOverflow || code == kIllegalFunctionCall) return "Internal error!";
    if (code == kDiskNotReady) return "Drive not ready!";
    if (code == kOutOfMemory) return "Not enough memory!";
    if (code == kDeviceTimeout) return "Meter does not answer!";
    if (code == kPathNotFound) return "Working folder is gone!";
    return NumberText(code);
}
