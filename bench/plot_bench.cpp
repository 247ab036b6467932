// tracelog-export --plot: a whole recording of 9900 samples drawn and written as a 1600 x 800
// PNG, with the times known and a few overloads. Goal: under 0.2 s a picture once the font
// cache is warm (the first picture, which fills it, is drawn before the timing starts).
#include "app/export/recording_plot.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void BM_PlotFullRecording(benchmark::State& state) {
    auto samples = std::make_unique<SampleBuffer>();
    auto times = std::make_unique<SampleTimes>();
    times->startUtcMillis = 1798290180250;
    for (int slot = 1; slot < kSampleSlots; ++slot) {
        (*samples)[slot] = slot % 997 == 0 ? kOverflowValue
                                           : static_cast<float>(1.2345678 * std::sin(slot * 0.01));
        times->offsetMillis[slot] = 714 * (slot - 1);
    }
    const Recording recording{"Bench recording, 5 V", kSampleSlots, 2.0f, 1000.0, "V", 360};
    std::string folder = (std::filesystem::temp_directory_path() / "plot_bench.XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    const std::string path = folder + "/plot.png";
    std::string why;
    if (!WriteRecordingPlot(path, kDefaultPlotWidth, kDefaultPlotHeight, recording, *samples,
                            kSampleSlots - 1, *times, why))
        state.SkipWithError(why.c_str());
    for (auto _ : state)
        WriteRecordingPlot(path, kDefaultPlotWidth, kDefaultPlotHeight, recording, *samples,
                           kSampleSlots - 1, *times, why);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PlotFullRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
