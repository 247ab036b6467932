// Saving and loading a measurement file, fsync included, at three recording lengths: the
// cost should grow linearly with the samples, and a full file should take at most 20 ms for
// writing and reading together.
#include "files/measurement_file.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A fresh folder to save into, entered for the benchmark and removed after it.
struct ScratchFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "files_bench.XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        std::filesystem::current_path(path);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
};

void WriteThenReadMeasurement(benchmark::State& state) {
    EnterGraphicsMode();
    ScratchFolder folder;
    auto samples = std::make_unique<SampleBuffer>();
    auto loaded = std::make_unique<SampleBuffer>();
    Recording recording{
        "Bench recording, 5 V", static_cast<int16_t>(state.range(0) + 1), 2.0f, 1000.0, "V", 360};
    for (int slot = 1; slot < recording.sampleEnd; ++slot)
        (*samples)[slot] = static_cast<float>(1.2345678 * std::sin(slot * 0.01));
    Recording read;
    for (auto _ : state) {
        WriteMeasurementFile(1, recording, *samples);
        ReadMeasurementFile(1, *loaded, read);
        benchmark::DoNotOptimize(loaded->data());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reading alone, from a file already in memory: the item parsing and the progress dots.
void ReadMeasurementInMemory(benchmark::State& state) {
    EnterGraphicsMode();
    std::string text = "Bench recording, 5 V\r\n " + std::to_string(state.range(0) + 1) +
                       " \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n";
    for (int slot = 1; slot <= state.range(0); ++slot)
        text += PrintedNumber(static_cast<float>(1.2345678 * std::sin(slot * 0.01))) + "\r\n";
    auto loaded = std::make_unique<SampleBuffer>();
    Recording read;
    for (auto _ : state) {
        InputTextFile file{text, 0};
        ReadMeasurement(file, *loaded, read);
        benchmark::DoNotOptimize(loaded->data());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(ReadMeasurementInMemory)
    ->Arg(990)
    ->Arg(4950)
    ->Arg(9900)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(WriteThenReadMeasurement)
    ->Arg(990)
    ->Arg(4950)
    ->Arg(9900)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime() // fsync waits for the disk, not the processor
    ->Complexity(benchmark::oN);
