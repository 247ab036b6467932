// The main loop as a user works it, through scripted runs of the built program: the setting
// items, the Start reminder and the quit question with their answers, and a failed Start.
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using screen_test::RowHas;
using scripted::IsFullMenu;
using scripted::ItemText;
using scripted::MarkedItem;
using scripted::RunShell;
using scripted::Script;

// Keys, clicks and snapshot requests are collected in a script, and the built program plays it in
// a folder with a chosen settings file. The checks follow once it has ended, on its exit status,
// the saved screens and the settings file, so a screen that matters must be snapped at the right
// step. Menu items count from 0 (Start) to 5 (Quit), which is also how many Down presses lead to
// them from the first menu. The first Enter of a script answers the title box; without it the
// later keys would be one screen off.
const std::string kSettings = " 2 \r\n 1 \r\n 0 \r\n 9 \r\n"; // a fourth line: gone if written

// Every pixel outside the given cells of one row is the same in both screens.
void ExpectOnlyCellsChanged(const platform::Surface& before, const platform::Surface& after,
                            int row, int firstColumn, int lastColumn) {
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Cells are 8 pixels wide and 16 high and count from 1, so pixel (248, 176) lies in
            // column 32 of row 12. Row 0 matches no pixel, which turns the call into a comparison
            // of the whole screen.
            int r = y / 16 + 1, c = x / 8 + 1;
            if (r == row && c >= firstColumn && c <= lastColumn) continue;
            // The fatal assertion leaves this helper at the first differing pixel instead of
            // reporting thousands of them; the calling test still goes on.
            ASSERT_EQ(after.pixels[y * 640 + x], before.pixels[y * 640 + x])
                << "at " << x << "," << y;
        }
    }
}

TEST(ShellLoop, PortAndMeterItemsStepThroughTheirValues) {
    Script script;
    script.Key("Enter").Key("Down").Snap("port0");
    for (int i = 1; i <= 3; ++i)
        script.Key("Enter").Snap("port" + std::to_string(i));
    script.Key("Down");
    for (int i = 1; i <= 3; ++i)
        script.Key("Enter").Snap("dmm" + std::to_string(i));
    script.QuitYes();
    // Port 5 and meter type 3 lie outside the pair of values the presses switch between, so the
    // first press must bring each to 1: the port runs 5, 1, 2, 1 and the meter 3, 1, 2, 1.
    scripted::Run run = RunShell("toggles", script, " 5 \r\n 3 \r\n 0 \r\n");
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;

    const char* ports[] = {"Port: COM5", "Port: COM1", "Port: COM2", "Port: COM1"};
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(ItemText(run.Snap("port" + std::to_string(i)), 1), ports[i]) << i;
    // A Port press rewrites the port text and nothing else.
    ExpectOnlyCellsChanged(run.Snap("port0"), run.Snap("port1"), 12, 32, 41);

    const char* meters[] = {"DMM: 3\xAB", "DMM: 3 3/4", "DMM: 3\xAB"};
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(ItemText(run.Snap("dmm" + std::to_string(i)), 2), meters[i - 1]) << i;
    // Item n stands on row 10 + 2n, hence row 14 for item 2. The marker is on the meter in both
    // snapshots, so its move down from Port cannot count as a difference.
    ExpectOnlyCellsChanged(run.Snap("dmm1"), run.Snap("dmm2"), 14, 32, 41);
    EXPECT_EQ(run.Settings(), " 1 \r\n 1 \r\n 0 \r\n");
}

TEST(ShellLoop, TimePerPageCyclesAndIsNotKept) {
    Script script;
    script.Key("Enter").Key("Down", 4);
    for (int press = 1; press <= 28; ++press)
        script.Key("Enter").Snap("t" + std::to_string(press));
    script.QuitYes();
    scripted::Run run = RunShell("time-per-page", script, kSettings);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    for (int press = 1; press <= 28; ++press) {
        // The time starts at 360 seconds and grows by 120 a press: press 1 gives 480 (8 min),
        // press 27 gives 3600 (60 min), and press 28 would give 3720, so it wraps to 360. The
        // width of 2 keeps a second space before one-digit minutes.
        int seconds = 360 + 120 * press;
        if (seconds > 3600) seconds = 360;
        char expected[32];
        std::snprintf(expected, sizeof expected, "Time/page: %2dmin", seconds / 60);
        EXPECT_EQ(ItemText(run.Snap("t" + std::to_string(press)), 4), expected) << press;
    }
    // Pins the upper end as a literal, so a slip in the formula above cannot hide a wrap that
    // comes one press early.
    EXPECT_EQ(ItemText(run.Snap("t27"), 4), "Time/page: 60min");

    // The next run starts at 6 minutes again.
    Script again;
    again.Key("Enter").Snap("menu");
    // Reuses the folder in which the first run's Quit wrote its settings, so a time stored there
    // would show up now. The new snapshot lands there too, where the first run's Snap finds it.
    run_program::Result second = run_program::RunScript(run.dir, again.text);
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(ItemText(run.Snap("menu"), 4), "Time/page:  6min");
}

TEST(ShellLoop, AnswersToTheReminderAndTheQuitQuestion) {
    struct Case {
        const char* name;
        int item;                      // 0 Start, 5 Quit
        std::vector<const char*> keys; // the answer
        const char* question;
    };
    // clang-format off
    const Case cases[] = {
        {"Cancel on the reminder", 0, {"Right", "Enter"}, "Attention! Switch on your DMM!"},
        {"Esc on the reminder",    0, {"Esc"},            "Attention! Switch on your DMM!"},
        {"No to quit",             5, {"Right", "Enter"}, "Do you really want to quit?"},
        {"Esc on quit",            5, {"Esc"},            "Do you really want to quit?"},
        {"Tab, Right: still No",  5, {"Tab", "Right", "Enter"}, "Do you really want to quit?"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        // The marker is moved before the first snapshot, so that the screen after the answer can
        // be compared with it pixel by pixel. For Start the count is 0 and no Down is sent.
        script.Key("Enter").Key("Down", c.item).Snap("before").Key("Enter").Snap("question");
        // In the last case Tab already reaches No and Right must stay there; if it went back to
        // Yes, Enter would end the program before the next snapshot.
        for (const char* key : c.keys)
            script.Key(key);
        script.Snap("after");
        // --com1 names no device: a recording that started anyway would report it.
        scripted::Run run = RunShell("answers", script, kSettings, {"--com1", "/nonexistent"});
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_TRUE(RowHas(run.Snap("question"), 14, c.question));
        platform::Surface after = run.Snap("after");
        EXPECT_TRUE(IsFullMenu(after)) << screen_test::ScreenDump(after);
        EXPECT_EQ(MarkedItem(after), c.item);
        ExpectOnlyCellsChanged(run.Snap("before"), after, 0, 0, 0); // the same screen
        EXPECT_EQ(run.Settings(), kSettings) << "the settings file was written";
    }
}

TEST(ShellLoop, QuitWithYesByMouse) {
    Script script;
    // The first click falls in row 20 (311 / 16 + 1), the row of Quit; the second falls in row 16,
    // on the Yes button below the question.
    script.Key("Enter").Click(320, 311).Snap("question").Click(235, 247);
    scripted::Run run = RunShell("quit-mouse", script, kSettings);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_TRUE(RowHas(run.Snap("question"), 14, "Do you really want to quit?"));
    // The missing fourth line proves that the file was written anew and not just left alone.
    EXPECT_EQ(run.Settings(), " 2 \r\n 1 \r\n 0 \r\n");
}

TEST(ShellLoop, FailedStartReportsThenShowsTheFullMenuWithStartMarked) {
    Script script;
    // The settings start on port 2, and --com1 only matters for port 1, so the port is switched
    // before Start.
    script.Key("Enter").Key("Down").Key("Enter"); // Port: COM1
    script.Key("Up").Key("Enter").Key("Enter");   // Start, OK on the reminder
    script.Snap("error").Key("Enter").Snap("reason").Key("Enter").Snap("menu");
    scripted::Run run = RunShell("failed-start", script, kSettings, {"--com1", "/nonexistent"});
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    platform::Surface error = run.Snap("error");
    EXPECT_TRUE(RowHas(error, 14, "ERROR: Cannot open COM-port!"))
        << screen_test::ScreenDump(error);
    // A second box gives the reason, with the device named without the leading slash of the
    // argument.
    EXPECT_EQ(screen_test::BoxText(run.Snap("reason")), "nonexistent: no such device");
    platform::Surface menu = run.Snap("menu");
    EXPECT_TRUE(IsFullMenu(menu)) << screen_test::ScreenDump(menu);
    EXPECT_EQ(MarkedItem(menu), 0);
    // The port was changed only in memory, as this script never quits; falling back to the file
    // would show COM2.
    EXPECT_EQ(ItemText(menu, 1), "Port: COM1") << "the settings in force are kept";
}

TEST(ShellLoop, RecordingFromTheSimulatedMeterIsSavedAndCounted) {
    Script script;
    script.Key("Enter").Key("Down", 4).Key("Enter").Key("Up", 4); // Time/page: 8min, Start
    // The wait lets the recording run for a while before the live screen is snapped and Esc stops
    // it.
    script.Key("Enter").Key("Enter").Line("wait 5").Snap("live"); // OK on the reminder
    script.Key("Esc").Key("Enter");                               // stop, "Measurement stoped."
    script.Key("Esc").Key("Enter");                               // leave the viewer
    script.Key("Enter").Line("type Bench run").Key("Enter");      // save, the description
    script.Line("wait 1").Snap("menu").QuitYes();
    scripted::Run run = RunShell("record", script, " 1 \r\n 2 \r\n 0 \r\n", {"--com1", "sim"});
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    platform::Surface live = run.Snap("live");
    EXPECT_TRUE(RowHas(live, 4, "Port: COM1")) << screen_test::ScreenDump(live);
    EXPECT_TRUE(RowHas(live, 6, "Time: 8min")) << screen_test::ScreenDump(live);
    platform::Surface menu = run.Snap("menu");
    EXPECT_TRUE(IsFullMenu(menu)) << screen_test::ScreenDump(menu);
    EXPECT_EQ(MarkedItem(menu), 0);
    EXPECT_EQ(ItemText(menu, 4), "Time/page:  8min");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // typed description is the file's first line.
    EXPECT_EQ(run_program::ReadFile(run.dir + "/M1.SAV").rfind("Bench run\r\n", 0), 0u);
    EXPECT_EQ(run.Settings(), " 1 \r\n 2 \r\n 1 \r\n") << "the saved file is counted";
}

TEST(ShellLoop, LoadViewsAMeasurementThenTheMenuIsBackOnLoad) {
    // The measurement must be in place before the program starts, so the folder is filled by hand
    // and handed to RunShellIn.
    std::string dir = run_program::MakeTempDir("load");
    run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 1 \r\n");
    run_program::WriteFile(dir + "/M1.SAV",
                           run_program::ReadFile(std::string(TRACELOG_FIXTURES) + "/M1.SAV"));
    Script script;
    script.Key("Enter").Key("Down", 4).Key("Enter"); // Time/page: 8min
    script.Key("Up").Key("Enter").Key("Enter");      // Load, the first file
    script.Snap("viewer").Key("Esc").Key("Enter").Snap("menu");
    scripted::Run run = scripted::RunShellIn(dir, script);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    platform::Surface viewer = run.Snap("viewer");
    EXPECT_FALSE(IsFullMenu(viewer));
    // The literal is split because a hex escape takes in as many hex digits as follow: unsplit,
    // the f of "fstand" would become part of it.
    EXPECT_TRUE(RowHas(viewer, 29,
                       "Pr\x81"
                       "fstand 3"))
        << screen_test::ScreenDump(viewer);
    platform::Surface menu = run.Snap("menu");
    EXPECT_TRUE(IsFullMenu(menu)) << screen_test::ScreenDump(menu);
    EXPECT_EQ(MarkedItem(menu), 3);
    EXPECT_EQ(ItemText(menu, 4), "Time/page:  8min") << "the recording's own time is not taken";
}

TEST(ShellLoop, LoadOfADeletedMeasurementIsReported) {
    std::string dir = run_program::MakeTempDir("load-missing");
    // The count says 2 while only M1.SAV is put in the folder, which makes the second measurement
    // the deleted one.
    run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 2 \r\n");
    run_program::WriteFile(dir + "/M1.SAV",
                           run_program::ReadFile(std::string(TRACELOG_FIXTURES) + "/M1.SAV"));
    Script script;
    // The deleted file is listed second, with an empty description.
    script.Key("Enter").Key("Down", 3).Key("Enter").Key("Down").Key("Enter");
    script.Snap("error").Key("Enter").Snap("menu");
    scripted::Run run = scripted::RunShellIn(dir, script);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    platform::Surface error = run.Snap("error");
    EXPECT_TRUE(RowHas(error, 14, "ERROR: File does not exist!")) << screen_test::ScreenDump(error);
    platform::Surface menu = run.Snap("menu");
    EXPECT_TRUE(IsFullMenu(menu)) << screen_test::ScreenDump(menu);
    // The marker stays on Load, so another file can be chosen at once.
    EXPECT_EQ(MarkedItem(menu), 3);
}

} // namespace
