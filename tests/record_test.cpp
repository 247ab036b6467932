// The live recording: pacing arithmetic and scripted recordings from a simulated meter playing
// the reply files of fixtures/replies, and from a meter on a pseudo-terminal.
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/sim_meter.h"
#include "platform/state.h"
#include "platform/surface.h"
#include "recorder/live_recording.h"
#include "recorder/record.h"
#include "runtime/screen.h"
#include "support/run_program.h"
#include "support/scripted_run.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(Pacing, PassTimeCountsOnePointOneTimes) {
    struct Case {
        int16_t timePerPage;
        double passSeconds, wait;
    };
    const Case cases[] = {
        {360, 0.2, 360.0 / 495 - 0.22}, // about 0.507 s
        {360, 0.0, 360.0 / 495},
        {3600, 0.1, 3600.0 / 495 - 0.11},
        {360, 1.0, 360.0 / 495 - 1.1}, // a slow meter: below 0, no wait at all
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PacingWait(c.timePerPage, c.passSeconds), c.wait, 1e-12)
            << c.timePerPage << " s per page, pass " << c.passSeconds << " s";
    EXPECT_NEAR(PacingWait(360, 0.2), 0.507, 0.0005);
}

namespace {

using namespace scripted;
using screen_test::CellsText;
using screen_test::SnapshotAt;

using screen_test::BoxText;
using screen_test::kTrace;
using screen_test::Pixel;

// The recording screen as the box "Measurement stoped." leaves it visible.
constexpr const char* kStopBox = "Measurement stoped.";

} // namespace

TEST(LiveRecording, EscAlreadyWaitingRecordsNothing) {
    std::string dir = run_program::MakeTempDir("record-esc");
    // The Esc is queued together with the answer to the reminder, with no wait between.
    run_program::Result r = run_program::RunScript(
        dir,
        Key("Enter", 2) + // the title box, Start
            "key Enter\nkey Esc\nwait 3\nsnap stop.png\nkey Enter\nwait 1\nsnap menu.png\n",
        {"--com1", Replies("steady.txt")});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    platform::Surface stop = SnapshotAt(dir + "/stop.png");
    EXPECT_EQ(BoxText(stop), kStopBox) << screen_test::ScreenDump(stop);
    EXPECT_EQ(CellsText(stop, 1, 17, 20), "    ") << "no pass has printed a page number";
    for (int x = 40; x < 120; ++x)
        EXPECT_NE(Pixel(stop, x, 94), kTrace) << "a trace point at x " << x;
    // One answer brings back the menu: no viewer, no save question.
    platform::Surface menu = SnapshotAt(dir + "/menu.png");
    EXPECT_EQ(CellsText(menu, 30, 1, 16), "Select function.") << screen_test::ScreenDump(menu);
    EXPECT_FALSE(std::filesystem::exists(dir + "/M1.SAV"));
}

TEST(LiveRecording, ModeChangeEndsAfterThatReplyIsStored) {
    std::string dir = run_program::MakeTempDir("record-mode");
    Record(dir, Replies("mode_change.txt"),
           std::string("wait 15\nsnap stop.png\n") + ThroughViewer() +
               "key Enter\nwait 0.5\ntype mode change\nkey Enter\nwait 3\n");
    platform::Surface stop = SnapshotAt(dir + "/stop.png");
    EXPECT_EQ(BoxText(stop), kStopBox) << screen_test::ScreenDump(stop);
    EXPECT_EQ(CellsText(stop, 26, 30, 40), "   +0.500 V") << "the AC reply is shown";
    EXPECT_EQ(Pixel(stop, 43, 160), kTrace) << "and plotted at its height";

    std::vector<std::string> lines = FileLines(dir + "/M1.SAV");
    ASSERT_EQ(lines.size(), 10u) << "six header lines and the four samples";
    EXPECT_EQ(lines[0], "mode change");
    EXPECT_EQ(lines[1], " 5 ");
    const float samples[] = {0.001234f, 0.0011f, 0.0009f, 0.0005f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(std::stof(lines[6 + i]), samples[i]) << "slot " << i + 1;
}

// Each reply file ends with a reply of another mode, so every recording stops by itself after a
// known number of samples; the screen is read while the stop box is open.
TEST(LiveRecording, TraceAndReadOutsShowEachReading) {
    struct Dot {
        int x, y;
        bool trace;
    };
    struct Text {
        int row, first;
        std::string text;
    };
    struct Case {
        const char* replies;
        std::vector<Dot> dots;
        std::vector<Text> texts;
    };
    const Case cases[] = {
        // 1.100 V in the 2 V range, then 14.00 V: the page is drawn again in the 20 V range,
        // one column to the right; the readings that follow stay in the 20 V range.
        {"range_widening.txt",
         {{40, 205, true},
          {41, 195, true},
          {44, 195, true},
          {45, 79, true},
          {46, 195, true},
          {48, 195, true},
          {42, 106, false},
          {49, 195, false}},
         {{26, 30, "   +1.100 V"}, {27, 6, "Min:   +1.100 V"}, {27, 30, "Max:  +14.000 V"}}},
        // 120.0 mV, then 1.300 V: the page is drawn again in volts; later millivolt readings
        // are shown converted.
        {"millivolt_to_volt.txt",
         {{41, 194, true},
          {42, 194, true},
          {43, 88, true},
          {44, 194, true},
          {46, 194, true},
          {41, 97, false}},
         {{26, 30, "   +0.120 V"}, {27, 6, "Min:   +0.120 V"}, {27, 30, "Max:   +1.300 V"}}},
        // Beyond the range either way and an overload: the top edge.
        {"overflow.txt",
         {{40, 94, true}, {41, 25, true}, {42, 25, true}, {41, 385, false}},
         {{26, 30, "    OVERFLOW    "}, {27, 6, "Min:   -5.000 V"}, {27, 30, "Max: OVERFLOW"}}},
        // Exactly the full scale either way: the top line and the bottom line, not beyond.
        {"full_scale_edges.txt",
         {{40, 25, true}, {41, 385, true}, {41, 25, false}, {42, 115, true}},
         {{27, 6, "Min:   -2.000 V"}, {27, 30, "Max:   +2.000 V"}}},
        // 13.50 kOhm in the 20 kOhm range is 121.5 pixels up in the live order, so y 84 (the
        // tie to even); the viewer's page order puts the same sample at y 83.
        {"kilohm_tie.txt",
         {{40, 84, true}, {41, 84, true}, {42, 84, true}, {41, 83, false}, {41, 85, false}},
         {{26, 30, "  +13.500 KOhm"}, {27, 30, "Max:  +13.500 KOhm"}}},
        // Logic levels at 205, 115 and 25; no minimum and maximum.
        {"logic.txt",
         {{40, 205, true}, {41, 115, true}, {42, 25, true}, {43, 205, true}},
         {{26, 30, "      HI       "}, {27, 1, std::string(70, ' ')}}},
        // A first reply with its point at 9 gives no range; the display takes 2000.
        {"no_full_scale.txt",
         {{40, 94, true}, {42, 94, true}, {41, 25, false}},
         {{26, 30, "+1234.000 V"}, {27, 30, "Max:+1234.000 V"}}},
        // 99999 V in the 2 V range, then the 20 V range: the redrawn page holds a sample far
        // beyond the surface, and the recording goes on without a failure.
        {"far_out_redraw.txt", {{41, 79, true}, {42, 79, true}}, {{26, 30, "  +14.000 V"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies);
        std::string dir = run_program::MakeTempDir("record-trace");
        Record(dir, Replies(c.replies), "wait 15\nsnap stop.png\n");
        platform::Surface s = SnapshotAt(dir + "/stop.png");
        EXPECT_EQ(BoxText(s), kStopBox) << screen_test::ScreenDump(s);
        for (const Dot& d : c.dots)
            EXPECT_EQ(Pixel(s, d.x, d.y) == kTrace, d.trace) << "x " << d.x << ", y " << d.y;
        for (const Text& t : c.texts) {
            int last = t.first + int(t.text.size()) - 1;
            EXPECT_EQ(CellsText(s, t.row, t.first, last), t.text) << "row " << t.row;
        }
    }
}

TEST(LiveRecording, KilohertzFirstReplyWarnsAndLeavesWhiteReadOuts) {
    std::string dir = run_program::MakeTempDir("record-khz");
    Record(dir, Replies("kilohertz.txt"),
           "wait 1\nsnap warning.png\nkey Enter\nwait 10\nsnap stop.png\n");
    platform::Surface warning = SnapshotAt(dir + "/warning.png");
    EXPECT_EQ(BoxText(warning), "Do not measure frequencies above 200kHz!");
    platform::Surface stop = SnapshotAt(dir + "/stop.png");
    EXPECT_EQ(BoxText(stop), kStopBox);
    EXPECT_EQ(CellsText(stop, 26, 30, 42), "   +1.234 KHz");
    EXPECT_EQ(screen_test::CellColour(stop, 26, 33), 15) << "the box leaves the text colour white";
    for (int x : {40, 41, 42})
        EXPECT_EQ(Pixel(stop, x, 94), kTrace) << "x " << x;
}

// The page number follows the slot stored; slot 496 starts a new frame at x 40, joined to the
// last point of the old page.
TEST(LiveRecording, PageWrapsAfterSlot495) {
    struct Case {
        int samples;
        const char* pageNumber;
    };
    const Case cases[] = {{494, " 1 "}, {495, "   "}, {496, " 2 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        std::string dir = run_program::MakeTempDir("record-wrap");
        // The first reply, then slot i: 1.234 V, slot 495 1.100 V, slot 496 0.900 V; the last
        // slot in another mode ends the recording.
        std::string replies = "DC  1.234   V\n";
        for (int slot = 1; slot <= c.samples; ++slot) {
            std::string reply = slot == 495   ? "  1.100   V"
                                : slot == 496 ? "  0.900   V"
                                              : "  1.234   V";
            replies += (slot == c.samples ? "AC" : "DC") + reply + "\n";
        }
        run_program::WriteFile(dir + "/replies.txt", replies);
        Record(dir, "sim:" + dir + "/replies.txt", "wait 400\nsnap stop.png\n");
        platform::Surface s = SnapshotAt(dir + "/stop.png");
        ASSERT_EQ(BoxText(s), kStopBox) << screen_test::ScreenDump(s);
        EXPECT_EQ(CellsText(s, 1, 17, 19), c.pageNumber);
        if (c.samples == 494) {
            EXPECT_EQ(Pixel(s, 533, 94), kTrace);
            EXPECT_NE(Pixel(s, 534, 94), kTrace);
        } else {
            // A new frame: the old page is gone, the time of the new page's start is shown.
            EXPECT_NE(Pixel(s, 533, 94), kTrace);
            EXPECT_EQ(CellsText(s, 26, 8, 8), ":");
            EXPECT_EQ(CellsText(s, 26, 11, 11), ":");
        }
        if (c.samples == 495) {
            EXPECT_EQ(Pixel(s, 40, 106), 7) << "the page-start point, in the frame's colour";
            EXPECT_NE(Pixel(s, 41, 106), kTrace);
        }
        if (c.samples == 496) {
            for (int y : {106, 115, 124})
                EXPECT_EQ(Pixel(s, 40, y), kTrace) << "the joint at x 40, y " << y;
            EXPECT_NE(Pixel(s, 41, 124), kTrace);
        }
    }
}

// A wider range on the second page draws that page again: from slot 495, the last of the first
// page, at x 40, and nothing of the first page.
TEST(LiveRecording, WiderRangeOnTheSecondPageRedrawsThatPage) {
    std::string dir = run_program::MakeTempDir("record-redraw2");
    // Slots 1 to 494 at 1.234 V, slot 495 at 1.100 V, slot 496 at 14.00 V (20 V range) in
    // another mode, which ends the recording.
    std::string replies = "DC  1.234   V\n";
    for (int slot = 1; slot <= 494; ++slot)
        replies += "DC  1.234   V\n";
    replies += "DC  1.100   V\nAC  14.00   V\n";
    run_program::WriteFile(dir + "/replies.txt", replies);
    Record(dir, "sim:" + dir + "/replies.txt", "wait 400\nsnap stop.png\n");
    platform::Surface s = SnapshotAt(dir + "/stop.png");
    ASSERT_EQ(BoxText(s), kStopBox) << screen_test::ScreenDump(s);
    EXPECT_EQ(CellsText(s, 1, 17, 19), " 2 ");
    // 1.100 V at y 195 and 14.00 V at y 79 in the 20 V range, both at x 40.
    for (int y : {79, 120, 195})
        EXPECT_EQ(Pixel(s, 40, y), kTrace) << "x 40, y " << y;
    for (int x : {41, 100, 300, 533})
        EXPECT_NE(Pixel(s, x, 194), kTrace) << "a first-page sample at x " << x;
}

TEST(LiveRecording, FullBufferShowsPage21AndStoresNoMore) {
    std::string dir = run_program::MakeTempDir("record-full");
    // 7300 s at 360 s a page: well over 9900 passes of the built-in meter.
    Record(dir, "sim",
           std::string("wait 7300\nsnap full.png\nkey Esc\nwait 5\n") + ThroughViewer() +
               "key Enter\nwait 0.5\ntype full\nkey Enter\nwait 5\n");
    platform::Surface full = SnapshotAt(dir + "/full.png");
    EXPECT_EQ(CellsText(full, 1, 11, 20), "Page:  21 ") << screen_test::ScreenDump(full);
    std::vector<std::string> lines = FileLines(dir + "/M1.SAV");
    EXPECT_EQ(lines.size(), 9906u);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], " 9901 ");
}

// A pass lasts timePerPage / 495 less a tenth of what it spends before its wait (here the line
// time of the request and the reply); the reads of the stop test add nothing to it. Over an
// hour, the two milliseconds that the stop test's two reads take in a scripted run would
// show as a dozen samples fewer.
TEST(LiveRecording, PassesKeepThePacedInterval) {
    std::string dir = run_program::MakeTempDir("record-pace");
    constexpr int kRecordedSeconds = 3600;
    Record(dir, "sim",
           "wait " + std::to_string(kRecordedSeconds) + "\nkey Esc\nwait 3\n" + ThroughViewer() +
               "key Enter\nwait 0.5\ntype paced\nkey Enter\nwait 5\n");
    std::vector<std::string> lines = FileLines(dir + "/M1.SAV");
    ASSERT_GE(lines.size(), 2u);
    const double exchange = 16 * platform::kSerialCharSeconds; // "D", CR and 14 reply bytes
    const double pass = 360.0 / 495 - 0.1 * exchange;
    EXPECT_NEAR(std::stoi(lines[1]) - 1, kRecordedSeconds / pass, 2);
}

// A failure inside the live loop shows its error box and ends the recording as a stop does: the
// samples so far can be browsed and saved.
TEST(LiveRecording, FailureMidRecordingKeepsTheSamplesSoFar) {
    struct Case {
        const char* replies;
        const char* error;
        size_t samples;
    };
    const Case cases[] = {
        // Three samples, then no answer within 3 s.
        {"goes_silent.txt", "ERROR: Meter does not answer!", 3},
        // One sample, then a reading beyond single precision (in the 1000 V range).
        {"number_overflow.txt", "ERROR: Internal error!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies);
        std::string dir = run_program::MakeTempDir("record-failure");
        Record(dir, Replies(c.replies),
               std::string("wait 10\nsnap error.png\nkey Enter\nwait 1\nsnap stop.png\n") +
                   ThroughViewer() +
                   "key Enter\nwait 0.5\ntype kept\nkey Enter\nwait 3\nsnap menu.png\n");
        EXPECT_EQ(BoxText(SnapshotAt(dir + "/error.png")), c.error);
        EXPECT_EQ(BoxText(SnapshotAt(dir + "/stop.png")), kStopBox);
        std::vector<std::string> lines = FileLines(dir + "/M1.SAV");
        ASSERT_EQ(lines.size(), 6 + c.samples);
        EXPECT_EQ(lines[0], "kept");
        for (size_t i = 6; i < lines.size(); ++i)
            EXPECT_FLOAT_EQ(std::stof(lines[i]), 0.001234f);
        EXPECT_EQ(CellsText(SnapshotAt(dir + "/menu.png"), 30, 1, 16), "Select function.");
    }
}

TEST(LiveRecording, SilentAtTheFirstReplyReturnsToTheMenu) {
    std::string dir = run_program::MakeTempDir("record-nofirst");
    Record(dir, Replies("silent.txt"),
           "wait 6\nsnap error.png\nkey Enter\nwait 1\nsnap menu.png\n");
    EXPECT_EQ(BoxText(SnapshotAt(dir + "/error.png")), "ERROR: Meter does not answer!");
    platform::Surface menu = SnapshotAt(dir + "/menu.png");
    EXPECT_EQ(CellsText(menu, 30, 1, 16), "Select function.") << screen_test::ScreenDump(menu);
}

TEST(LiveRecording, CancelStopsAndOtherKeysAreIgnored) {
    std::string dir = run_program::MakeTempDir("record-cancel");
    // The pointer is held inside the Cancel button, so the press counts wherever it is put.
    Record(
        dir, Replies("steady.txt"),
        "wait 2\nkey a\nkey Enter\nwait 2\nsnap going.png\nclick 10 10\nwait 2\nsnap stop.png\n");
    platform::Surface going = SnapshotAt(dir + "/going.png");
    // Still recording: no box has blanked the reply line.
    EXPECT_EQ(CellsText(going, 30, 1, 21), "DC  1.234   V  Time: ")
        << screen_test::ScreenDump(going);
    EXPECT_EQ(Pixel(going, 44, 94), kTrace);
    EXPECT_EQ(BoxText(SnapshotAt(dir + "/stop.png")), kStopBox);
}

// A meter on a real serial line (a pseudo-terminal) that answers a few requests and then hangs
// up, as a USB adapter pulled out does.
TEST(LiveRecording, PortLostMidRecordingKeepsTheSamplesSoFar) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    fcntl(master, F_SETFD, FD_CLOEXEC); // only this end may hold the line open
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave = ptsname(master);
    std::thread meter([master] {
        // The first reply and three samples; the next request finds the line gone.
        int requests = 0;
        for (int slice = 0; slice < 2000 && requests < 5; ++slice) {
            pollfd p{master, POLLIN, 0};
            char c;
            if (poll(&p, 1, 10) == 1 && read(master, &c, 1) == 1 && c == 'D' && ++requests < 5) {
                EXPECT_EQ(write(master, "DC  1.234   V\r", 14), 14);
            }
        }
        close(master);
    });
    std::string dir = run_program::MakeTempDir("record-hangup");
    Record(dir, slave,
           std::string("wait 10\nsnap error.png\nkey Enter\nwait 1\nsnap stop.png\n") +
               ThroughViewer() + "key Enter\nwait 0.5\ntype line lost\nkey Enter\nwait 3\n");
    meter.join();
    EXPECT_EQ(BoxText(SnapshotAt(dir + "/error.png")), "ERROR:  57");
    EXPECT_EQ(BoxText(SnapshotAt(dir + "/stop.png")), kStopBox);
    std::vector<std::string> lines = FileLines(dir + "/M1.SAV");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "line lost");
    EXPECT_EQ(lines[1], " 4 ");
}

// While recording, the pointer is held on the Cancel button, from the inner outline's top left
// corner to one pixel short of its right and bottom lines, wherever the user moves it.
TEST(LiveRecording, ThePointerIsHeldOnCancel) {
    struct Case {
        int16_t toX, toY, x, y;
    };
    const Case cases[] = {
        {0, 0, 575, 413},
        {639, 479, 634, 432},
        {600, 420, 600, 420},
    };
    run_program::InFreshFolder folder("record-cancel"); // the journal of each run lands there
    auto samples = std::make_unique<SampleBuffer>();
    auto times = std::make_unique<SampleTimes>();
    for (const Case& c : cases) {
        platform::gPlatform.options.comDevice[0] = "sim";
        std::string error;
        const std::string script =
            "mouse " + std::to_string(c.toX) + " " + std::to_string(c.toY) + "\nwait 0.5\n";
        ASSERT_TRUE(platform::StartHeadless(script, error)) << error;
        EnterGraphicsMode();
        const int16_t portNumber = 1, meterType = 1, timePerPage = 360;
        int16_t savedCount = 0;
        EXPECT_THROW(RecordFromMeter(portNumber, meterType, "COM1", timePerPage, *samples, *times,
                                     savedCount),
                     platform::ScriptEnded);
        int16_t x = 0, y = 0, buttons = 0;
        GetMouseState(x, y, buttons);
        EXPECT_EQ(x, c.x) << c.toX << "," << c.toY;
        EXPECT_EQ(y, c.y) << c.toX << "," << c.toY;
    }
}
