// The meter lost in the middle of a recording: the simulated meter falling silent, and a meter
// on a real serial line whose cable is pulled out or which stops answering. Each time the user
// is told, then finds what was recorded in the viewer, saves it and loads it back.
#include "journeys/journey.h"
#include "journeys/pty_meter.h"

#include <memory>

namespace {

using namespace journey;

// meter_pulled_out.txt: the first reply and twelve samples of 0.1 V to 1.2 V, then nothing.
// The same replies for the meters on a serial line.
std::vector<std::string> Replies() {
    std::vector<std::string> replies = {"DC  0.050   V"};
    for (int i = 1; i <= 12; ++i) {
        char reply[16];
        std::snprintf(reply, sizeof reply, "DC  %d.%03d   V", i / 10, i % 10 * 100);
        replies.push_back(reply);
    }
    return replies;
}

const std::string kRecordUntilLost = kToRecording + R"(
# Twelve samples take about nine seconds; then the meter is gone.
wait 30
snap lost.png
key Enter
wait 1
snap stopped.png
key Enter
wait 1
snap viewer.png
key Esc
wait 0.3
key Enter
wait 0.3
key Enter
wait 0.3
type what was left
key Enter
wait 3
snap saved.png
)" + kQuitYes;

const std::string kLoad = R"(
key Enter
wait 0.3
)" + kToPicker + R"(
key Enter
wait 1
snap loaded.png
)";

TEST(MeterLostJourney, WhatWasRecordedIsShownSavedAndLoaded) {
    enum class Meter { kSimulated, kCablePulled, kSwitchedOff };
    struct Case {
        const char* what;
        Meter meter;
        const char* report;
    };
    const Case cases[] = {
        {"the simulated meter falls silent", Meter::kSimulated, "ERROR: Meter does not answer!"},
        // A hang-up reads as a device input/output error, reported by its number.
        {"the cable is pulled out", Meter::kCablePulled, "ERROR:  57"},
        {"the meter on the line stops answering", Meter::kSwitchedOff,
         "ERROR: Meter does not answer!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journey j = MakeJourney("meter-lost");
        std::unique_ptr<PtyMeter> line;
        std::vector<std::string> args = MeterPlaying("meter_pulled_out.txt");
        if (c.meter != Meter::kSimulated) {
            line = std::make_unique<PtyMeter>(
                Replies(), c.meter == Meter::kCablePulled ? PtyMeter::AfterLastReply::kHangUp
                                                          : PtyMeter::AfterLastReply::kStaySilent);
            args = {"--com1", line->device};
        }
        Play(j, kRecordUntilLost, args);
        if (line) {
            line->Stop();
            EXPECT_EQ(line->requests, 14) << "the first reply, twelve samples, one unanswered";
        }

        platform::Surface lost = j.Snap("lost");
        EXPECT_EQ(BoxText(lost), c.report) << screen_test::ScreenDump(lost);
        EXPECT_EQ(PageNumber(lost), "1") << "over the recording screen";
        EXPECT_EQ(BoxText(j.Snap("stopped")), "Measurement stoped.");

        // The twelve samples in the 2 V range, slot i at x 40 + i, and nothing after them.
        platform::Surface viewer = j.Snap("viewer");
        ASSERT_TRUE(IsViewer(viewer)) << screen_test::ScreenDump(viewer);
        for (int i = 1; i <= 12; ++i)
            EXPECT_EQ(Pixel(viewer, 40 + i, int(std::nearbyint(205 - 0.1 * i * 90))), kTrace)
                << "slot " << i;
        for (int x = 53; x <= 534; x += 13)
            EXPECT_EQ(TraceY(viewer, x), -1) << "x " << x;
        EXPECT_EQ(CellsText(viewer, 28, 6, 45), "Min:   +0.100 V         Max:   +1.200 V ");
        EXPECT_TRUE(IsMenu(j.Snap("saved")));

        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        EXPECT_EQ(m.description, "what was left");
        ASSERT_EQ(m.sampleEnd, 13);
        for (int i = 1; i <= 12; ++i)
            EXPECT_NEAR(m.slots[i], 0.0001 * i, 1e-9) << "slot " << i;

        Play(j, kLoad);
        platform::Surface loaded = j.Snap("loaded");
        ASSERT_TRUE(IsViewer(loaded)) << screen_test::ScreenDump(loaded);
        EXPECT_TRUE(SameIn(viewer, loaded, 0, 0, 639, 431));
        EXPECT_EQ(CellsText(loaded, 29, 6, 18), "what was left");
    }
}

} // namespace
