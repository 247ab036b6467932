// Reads arbitrary bytes as a measurement file, in memory. Whatever the bytes, reading must
// end in a RuntimeError or a recording whose sampleEnd lies within the buffer, and never
// touch memory outside the buffer or the file.
#include "files/measurement_file.h"
#include "runtime/error_codes.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterGraphicsMode(); // the progress dots go to row 30
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // On the heap, so that a write past slot 9900 lands in the sanitizer's red zone.
    static auto samples = std::make_unique<SampleBuffer>();
    InputTextFile file;
    file.bytes.assign(reinterpret_cast<const char*>(data), size);
    Recording recording;
    try {
        ReadMeasurement(file, *samples, recording);
    } catch (const RuntimeError&) {
        return 0;
    }
    if (recording.sampleEnd < 1 || recording.sampleEnd > kSampleSlots) std::abort();
    if (file.position > file.bytes.size()) std::abort();
    return 0;
}
