// Recordings of other kinds through the live screen, the viewer, the saved file and a Load in
// the next run: three_pages.script wraps over three pages, logic_levels.script and
// kilohertz.script record units other than the volt, midnight.script runs across midnight.
// The screens are in their expectation files; here are the files and the trace against them.
#include "support/golden.h"

#include <cmath>

namespace {

using namespace scripted;
using namespace screen_test;

// three_pages.txt: after the first reply, slot i of page p (from 0) reads
// 0.200 (p + 1) + 0.001 (i - 1 - 495 p) volts: a ramp on each page, each page higher than the
// last; slot 1101, the last, comes in another mode and ends the recording.
float RampVolts(int slot) {
    const int page = (slot - 1) / 495;
    return float(0.2 * (page + 1) + 0.001 * (slot - 1 - 495 * page));
}

// A recording whose unit is not a plain volt: its file lines 3 to 5 (fullScale, unitFactor,
// unitText), and the page loaded back as it was recorded.
void UnitsJourney(golden::JourneyCase& journey, const std::string& fileLines) {
    Journey j = MakeJourney(journey.name);
    golden::PlayPart(journey, j, "", MeterPlaying(journey.name + ".txt"));
    const std::vector<std::string> lines = run_program::CrLfLines(j.File("M1.SAV"));
    ASSERT_GT(lines.size(), 10u) << "20 seconds of samples";
    EXPECT_EQ(lines[2] + "|" + lines[3] + "|" + lines[4], fileLines);
    golden::PlayPart(journey, j, "again");
    EXPECT_TRUE(SameIn(j.Snap("viewer"), j.Snap("loaded"), 0, 0, 639, 431))
        << "the page as recorded";
}

} // namespace

JOURNEY(three_pages) {
    Journey j = MakeJourney("three-pages");
    golden::PlayPart(journey, j, "", MeterPlaying("three_pages.txt"));

    const Measurement m = ParseMeasurement(j.File("M1.SAV"));
    ASSERT_EQ(m.sampleEnd, 1102);
    EXPECT_EQ(m.fullScale, 1.0f) << "the largest reading, 0.894 V, fits the range of 1 V";
    for (int slot = 1; slot <= 1101; ++slot)
        ASSERT_NEAR(m.slots[slot] * 1000, RampVolts(slot), 1e-6) << "slot " << slot;

    // Live, in the 2 V range of the meter: slot 991 starts page 3 at x 40.
    const platform::Surface live = j.Snap("live");
    for (int slot : {992, 1000, 1020}) {
        const int y = int(std::nearbyint(205 - RampVolts(slot) * 90.0));
        EXPECT_EQ(Pixel(live, 40 + (slot - 1) % 495, y), kTrace) << "slot " << slot;
    }
    EXPECT_EQ(TraceY(live, 400), -1) << "the second page is gone";

    // The viewer, fitted to 1 V: page p shows slot 495 p + g at x 40 + g.
    const char* pages[] = {"page1", "page2", "page3"};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(pages[p]);
        const platform::Surface s = j.Snap(pages[p]);
        for (int g : {1, 60, 110, 111, 300, 494}) {
            const int slot = 495 * p + g;
            if (slot > 1101) {
                EXPECT_EQ(TraceY(s, 40 + g), -1) << "past the last slot, x " << 40 + g;
            } else {
                EXPECT_EQ(Pixel(s, 40 + g, PlotY(m, m.slots[slot])), kTrace) << "slot " << slot;
            }
        }
    }
    EXPECT_TRUE(SameIn(j.Snap("page3"), j.Snap("past-the-end"), 0, 0, 639, 479))
        << "no page after the last";

    golden::PlayPart(journey, j, "again");
    EXPECT_TRUE(SameIn(j.Snap("page3"), j.Snap("loaded-page3"), 0, 0, 639, 431));
}

JOURNEY(midnight) {
    Journey j = MakeJourney("midnight");
    golden::PlayPart(journey, j, "", {"--com1", "sim"});
    const Measurement m = ParseMeasurement(j.File("M1.SAV"));
    EXPECT_EQ(m.description, "overnight");
    EXPECT_GT(m.sampleEnd, 600) << "eight minutes of samples";
}

// LO LO MI HI HI HI MI LO, from the first reply on: logic levels, read out as levels.
JOURNEY(logic_levels) {
    UnitsJourney(journey, " 1 | 1 |");
}

// 1 kHz first: the warning; then 0.5, 1, 1.5, 1.9, 1 kHz ... in the 2 kHz range.
JOURNEY(kilohertz) {
    UnitsJourney(journey, " 2 | 1 |KHz");
}
