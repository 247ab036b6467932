// Reads arbitrary bytes as the settings file Tracelog.CFG, in memory, with the three integer
// item reads that ReadSettings makes, in its order and into the same fields. Whatever the
// bytes, reading must end in a RuntimeError or three 16-bit values, and never touch memory
// outside the file.
#include "app/program_state.h"
#include "runtime/error_codes.h"
#include "runtime/text_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputTextFile file;
    file.bytes.assign(reinterpret_cast<const char*>(data), size);
    Settings settings;
    try {
        settings.portNumber = ReadIntegerItem(file);
        settings.meterType = ReadIntegerItem(file);
        settings.savedCount = ReadIntegerItem(file);
    } catch (const RuntimeError& failure) {
        if (failure.errorCode <= 0) std::abort(); // every failure names its problem
        return 0;
    }
    if (file.position > file.bytes.size()) std::abort();
    return 0;
}
