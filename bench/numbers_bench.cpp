// Speed of the number forms where the program uses them in bulk: drawing read-outs and
// reading or writing a full recording of 9900 samples.
#include "runtime/numbers.h"
#include "runtime/text_file.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<float> SampleValues() {
    // Readings as the meter gives them: a few digits, both signs, several ranges.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> counts(-1999, 1999);
    const float scales[] = {1.0f, 0.1f, 0.01f, 0.001f, 1000.0f};
    std::vector<float> values;
    for (int i = 0; i < 9900; ++i)
        values.push_back(counts(random) * scales[i % 5]);
    return values;
}

void BM_NumberTextSingle(benchmark::State& state) {
    const std::vector<float> values = SampleValues();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NumberText(values[i]));
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberTextSingle);

void BM_PictureText(benchmark::State& state) {
    const std::vector<float> values = SampleValues();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PictureText("+####.###", values[i] * 1000.0));
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PictureText);

// A measurement file held in memory: six header lines and 9900 samples.
void BM_ReadSamplesFile(benchmark::State& state) {
    std::string bytes = "Bench\r\n 9901 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n";
    for (float value : SampleValues())
        bytes += PrintedNumber(value) + "\r\n";
    float sum = 0;
    for (auto _ : state) {
        InputTextFile file;
        file.bytes = bytes;
        ReadWholeLine(file);
        ReadIntegerItem(file);
        ReadSingleItem(file);
        ReadDoubleItem(file);
        ReadTextItem(file);
        ReadIntegerItem(file);
        while (AtEndOfFile(file) == 0)
            sum += ReadSingleItem(file);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 9900);
}
BENCHMARK(BM_ReadSamplesFile)->Unit(benchmark::kMillisecond);

} // namespace
