// A whole recording of 9900 samples from the built-in simulated meter at 360 s a page, through
// the live loop, the stop box and the viewer, in program time: two hours of recording should
// take well under 10 s of real time. And the journal of a recording: one sample appended, and
// one sample appended and flushed to the disk (what a recording pays at most once a second).
#include "platform/script.h"
#include "platform/state.h"
#include "recorder/journal.h"
#include "recorder/live_recording.h"
#include "recorder/record.h"
#include "runtime/screen.h"
#include "scope/recording.h"
#include "scope/scope_frame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// 7200 s of recording, then Esc; OK to the stop box, leave the viewer, No to saving.
constexpr const char* kScript = "wait 7200\nkey Esc\nwait 1\nkey Enter\nwait 1\nkey Esc\nwait 0.5\n"
                                "key Enter\nwait 0.5\nkey Right\nkey Enter\n";

// A fresh folder of the system's temporary ones, made the current folder (the journal and the
// files of a recording go there); the old current folder again at the end.
struct InTempFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path folder;
    InTempFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "record_bench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::filesystem::current_path(folder);
    }
    ~InTempFolder() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
};

void FullRecording(benchmark::State& state) {
    InTempFolder folder;
    auto samples = std::make_unique<SampleBuffer>();
    auto times = std::make_unique<SampleTimes>();
    for (auto _ : state) {
        std::string error;
        if (!platform::StartHeadless(kScript, error)) std::abort();
        platform::gPlatform.options.comDevice[0] = "sim";
        const int16_t portNumber = 1, meterType = 1, timePerPage = 360;
        const std::string portName = "COM1";
        int16_t savedCount = 0;
        EnterGraphicsMode();
        DrawScopeFrame(portName, timePerPage);
        RecordFromMeter(portNumber, meterType, portName, timePerPage, *samples, *times, savedCount);
        benchmark::DoNotOptimize(samples->data());
    }
    if ((*samples)[9900] == 0) state.SkipWithError("the buffer was not filled");
}
BENCHMARK(FullRecording)->Unit(benchmark::kMillisecond);

// Appends samples to a journal, wrapping round a full recording; flushed after each one when
// `sync` is set.
void JournalSample(benchmark::State& state, bool sync) {
    InTempFolder folder;
    auto samples = std::make_unique<SampleBuffer>();
    auto times = std::make_unique<SampleTimes>();
    LiveRecording live;
    live.fullScale = 2;
    live.unitFactor = 1000;
    live.unitText = live.previousUnitText = "V";
    OpenJournal(live.journal, kJournalPath, live, 360, *times);
    for (auto _ : state) {
        if (live.sampleEnd == kSampleSlots) {
            state.PauseTiming();
            live.sampleEnd = 1;
            CloseJournal(live.journal);
            RemoveJournal(); // done with, as a save leaves it
            OpenJournal(live.journal, kJournalPath, live, 360, *times);
            state.ResumeTiming();
        }
        (*samples)[live.sampleEnd] = 0.001f * float(live.sampleEnd);
        ++live.sampleEnd;
        UpdateJournal(live.journal, live, 360, *samples, *times);
        if (sync) SyncOpenJournal();
    }
    CloseJournal(live.journal);
}
void BM_JournalAppend(benchmark::State& state) {
    JournalSample(state, false);
}
void BM_JournalAppendAndSync(benchmark::State& state) {
    JournalSample(state, true);
}
BENCHMARK(BM_JournalAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalAppendAndSync)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
