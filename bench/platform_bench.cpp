// The cost of waiting in a headless run, and of a snapshot. A scripted run spends its program
// time in idle polls, so their cost decides how fast a recording of hours replays in the
// tests; the goal for waiting is at most 1 % of a core, i.e. at most 10 ms of CPU for each
// second of program time spent in a message box.
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/snapshot.h"
#include "platform/surface.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// One second of program time in a message box's answer loop: ReadKey, GetMouseState and
// LeftButtonDown, each an idle 1 ms, repeated.
void BM_MessageBoxWaitPerProgramSecond(benchmark::State& state) {
    std::string error;
    platform::StartHeadless("wait 100000000\n", error); // a script that outlasts the benchmark
    std::string key;
    for (auto _ : state) {
        double end = platform::MonotonicSeconds() + 1.0;
        while (platform::MonotonicSeconds() < end) {
            benchmark::DoNotOptimize(platform::PollKey(key));
            for (int read = 0; read < 2; ++read) {
                int16_t a = 3, b = 0, c = 0, d = 0;
                platform::CallMouseDriver(a, b, c, d);
                benchmark::DoNotOptimize(b);
            }
        }
    }
    state.counters["cpu_s_per_program_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MessageBoxWaitPerProgramSecond);

// A `snap` line: the 640 x 480 surface as a palette PNG (screen tests write many).
void BM_SnapshotPng(benchmark::State& state) {
    std::string error;
    platform::StartHeadless("", error);
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            platform::SetPixel(x, y, (x % 40 == 0 || y % 45 == 25) ? 8 : (y == 205 ? 10 : 0));
    std::string path = "/tmp/tracelog-bench-" + std::to_string(getpid()) + ".png";
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::WriteSnapshotPng(path));
    std::remove(path.c_str());
}
BENCHMARK(BM_SnapshotPng);

} // namespace
