// A whole recording of 9900 samples from the built-in simulated meter at 360 s a page, through
// the live loop, the stop box and the viewer, in program time: two hours of recording should
// take well under 10 s of real time.
#include "meter/record.h"
#include "platform/script.h"
#include "platform/state.h"
#include "runtime/program_types.h"
#include "runtime/screen.h"
#include "scope/scope_frame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// 7200 s of recording, then Esc; OK to the stop box, leave the viewer, No to saving.
constexpr const char* kScript = "wait 7200\nkey Esc\nwait 1\nkey Enter\nwait 1\nkey Esc\nwait 0.5\n"
                                "key Enter\nwait 0.5\nkey Right\nkey Enter\n";

void FullRecording(benchmark::State& state) {
    auto samples = std::make_unique<SampleBuffer>();
    for (auto _ : state) {
        std::string error;
        if (!platform::StartHeadless(kScript, error)) std::abort();
        platform::gPlatform.options.comDevice[0] = "sim";
        gProgram.settings.portNumber = 1;
        gProgram.settings.meterType = 1;
        int16_t timePerPage = 360, savedCount = 0;
        EnterGraphicsMode();
        DrawScopeFrame(timePerPage);
        RecordFromMeter(timePerPage, *samples, savedCount);
        benchmark::DoNotOptimize(samples->data());
    }
    if ((*samples)[9900] == 0) state.SkipWithError("the buffer was not filled");
}
BENCHMARK(FullRecording)->Unit(benchmark::kMillisecond);

} // namespace
