// Reads arbitrary bytes as the time file of a measurement file, in memory. The first four
// bytes choose the measurement file's check and the next two its sampleEnd, so that the
// fuzzer can reach a file that belongs; the rest is the time file. Whatever the bytes, the
// reading must either give the times of exactly that file, never decreasing, or leave them
// not known, and never touch memory outside the text or the times; and what it gives, written
// again, reads back the same.
#include "files/time_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    uint32_t check = 0;
    uint16_t end = 0;
    std::memcpy(&check, data, 4);
    std::memcpy(&end, data + 4, 2);
    const int16_t sampleEnd = int16_t(end % (kSampleSlots + 1));
    const std::string text(reinterpret_cast<const char*>(data) + 6, size - 6);
    static auto times = std::make_unique<SampleTimes>();
    std::string why;
    if (!ParseTimeFile(text, check, sampleEnd, *times, why)) {
        if (TimesKnown(*times) || why.empty()) std::abort();
        return 0;
    }
    for (int slot = 2; slot < sampleEnd; ++slot)
        if (times->offsetMillis[size_t(slot)] < times->offsetMillis[size_t(slot - 1)]) std::abort();
    // The writer's text of what was read reads back as the same times.
    static auto again = std::make_unique<SampleTimes>();
    if (!ParseTimeFile(TimeFileText(check, sampleEnd, *times), check, sampleEnd, *again, why) ||
        again->startUtcMillis != times->startUtcMillis)
        std::abort();
    for (int slot = 1; slot < sampleEnd; ++slot)
        if (again->offsetMillis[size_t(slot)] != times->offsetMillis[size_t(slot)]) std::abort();
    return 0;
}
