// The scope screen's costs: one stored page at every zoom, and one page change of the viewer
// (page, cursor line and read-out), which must not grow with the recording's length.
#include "platform/script.h"
#include "platform/surface.h"
#include "runtime/screen.h"
#include "scope/page_plot.h"
#include "scope/recording.h"
#include "scope/viewer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// A full buffer of a slow wave with an overload now and then, in volts of a 2 V range.
std::unique_ptr<SampleBuffer> WaveSamples() {
    auto samples = std::make_unique<SampleBuffer>();
    (*samples)[0] = 0;
    for (int n = 1; n < kSampleSlots; ++n)
        (*samples)[n] = n % 997 == 0 ? kOverflowValue : float(0.0021 * std::sin(n / 40.0));
    return samples;
}

void StartScreen(const std::string& script) {
    std::string error;
    if (!platform::StartHeadless(script, error)) std::abort();
    EnterGraphicsMode();
    SetTextColour(7);
}

void BM_DrawPage(benchmark::State& state) {
    const auto samples = WaveSamples();
    const int16_t zoom = int16_t(state.range(0));
    StartScreen("");
    for (auto _ : state) {
        // Page 3 at 1920 s: every zoom up to 32 is allowed there.
        DrawPage(*samples, "COM1", 1920, 9901, 3, 2.0f, 1000, zoom, "V");
        benchmark::DoNotOptimize(platform::CurrentSurface().pixels.data());
    }
}
BENCHMARK(BM_DrawPage)->RangeMultiplier(2)->Range(1, 32)->Unit(benchmark::kMicrosecond);

// One viewer session per iteration: entry, kPageChanges page changes, the leave question
// answered Yes. The counter gives the time per page change, entry and leaving included.
void BM_ViewerPageChange(benchmark::State& state) {
    constexpr int kPageChanges = 200;
    const auto samples = WaveSamples();
    Recording recording;
    recording.sampleEnd = int16_t(state.range(0));
    recording.fullScale = 2.0f;
    recording.unitFactor = 1000;
    recording.unitText = "V";
    recording.timePerPage = 360;
    std::string script;
    for (int i = 0; i < kPageChanges / 2; ++i)
        script += "key Right\nkey Left\n";
    script += "key Esc\nkey Enter\n";
    for (auto _ : state) {
        state.PauseTiming();
        StartScreen(script);
        state.ResumeTiming();
        RunViewer(recording, *samples, kNoSampleTimes, "COM1");
    }
    state.counters["per_page_change"] = benchmark::Counter(
        kPageChanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ViewerPageChange)->Arg(991)->Arg(9901)->Unit(benchmark::kMillisecond);

} // namespace
