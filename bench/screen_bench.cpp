// The text layer's speed: a cleared surface and 2000 characters printed, the bulk of any
// screen redraw (goal: at most 1 ms).
#include "runtime/runtime_state.h"
#include "runtime/screen.h"

#include <benchmark/benchmark.h>

#include <string>

static void BM_ClearAndPrint2000Characters(benchmark::State& state) {
    gRuntime.screen.graphics = true;
    std::string line;
    for (int i = 0; i < 80; ++i)
        line.push_back(static_cast<char>(' ' + 1 + i % 90));
    for (auto _ : state) {
        ClearScreen();
        for (int row = 1; row <= 25; ++row) {
            MoveTextCursor(static_cast<int16_t>(row), 1);
            PrintText(line);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ClearAndPrint2000Characters)->Unit(benchmark::kMicrosecond);
