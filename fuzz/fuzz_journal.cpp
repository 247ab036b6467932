// Reads arbitrary bytes as a journal left by a recording, in memory, as the recovery at start-up
// reads one: whatever the bytes, the read gives one of its answers, and a recording it offers
// lies within the sample buffer, its unit texts within what a header holds.
#include "recorder/journal.h"
#include "recorder/live_recording.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    LiveRecording live;
    int16_t timePerPage = 0;
    auto samples = std::make_unique<SampleBuffer>();
    auto times = std::make_unique<SampleTimes>();
    JournalFindings findings;
    const JournalContents contents =
        ReadJournalBytes(bytes, live, timePerPage, *samples, *times, findings);
    if (contents != JournalContents::kRecording) return 0;
    if (live.sampleEnd < 2 || live.sampleEnd > kSampleSlots) std::abort();
    if (live.unitText.size() > 32 || live.previousUnitText.size() > 32) std::abort();
    if (findings.skipped < 0 || findings.skipped + live.sampleEnd - 1 > kSampleSlots - 1)
        std::abort();
    return 0;
}
