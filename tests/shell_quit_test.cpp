// The whole program in-process over a scripted headless run, where a run must be looked into
// from inside: the menu flags the answers leave, a Quit whose write fails, the close button.
// Plus the same failed Quit on a really read-only folder through the built program.
#include "app/program_state.h"
#include "app/shell.h"
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/state.h"
#include "platform/surface.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "support/run_program.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <optional>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using screen_test::RowHas;
using scripted::IsFullMenu;
using scripted::ItemText;
using scripted::MarkedItem;
using scripted::Script;

const std::string kSettings = " 2 \r\n 2 \r\n 5 \r\n 9 \r\n"; // a fourth line: gone if written

class ShellInProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_.emplace("in-process");
        run_program::WriteFile("Tracelog.CFG", kSettings);
    }
    void TearDown() override { folder_.reset(); }

    // Runs the program until it ends (its status) or the script is used up (-1).
    int RunProgram(const Script& script) {
        std::string error;
        EXPECT_TRUE(platform::StartHeadless(script.text, error)) << error;
        testing::internal::CaptureStdout();
        int status = -1;
        try {
            status = StartUp();
        } catch (const platform::ScriptEnded&) {
            status = -1;
        }
        textScreen_ = testing::internal::GetCapturedStdout();
        return status;
    }
    platform::Surface Snap(const std::string& name) {
        platform::Surface surface;
        EXPECT_TRUE(screen_test::LoadSnapshot(name + ".png", surface)) << "no snapshot " << name;
        return surface;
    }

    std::optional<run_program::InFreshFolder> folder_;
    std::string textScreen_; // what the run printed on the text screen
};

// A folder without settings starts on the menu with nothing reported; one whose settings file
// cannot be read (a folder in its place) reports it, and the trap leaves the flag cleared.
TEST_F(ShellInProcess, StartUpLeavesDefaultsAndThePointerCentred) {
    struct Case {
        const char* name;
        bool folderInItsPlace;
        int keys; // the title box, and the report when there is one
        int16_t errorCode;
    };
    const Case cases[] = {
        {"no settings file", false, 1, 0},
        {"a folder in its place", true, 2, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshProgram();
        fs::remove_all("Tracelog.CFG");
        if (c.folderInItsPlace) fs::create_directory("Tracelog.CFG");
        Script script;
        script.Key("Enter", c.keys);
        EXPECT_EQ(RunProgram(script), -1) << "the program ended";
        EXPECT_EQ(gProgram.settings.portNumber, 1);
        EXPECT_EQ(gProgram.settings.meterType, 1);
        EXPECT_EQ(gProgram.settings.timePerPage, 360);
        EXPECT_EQ(gProgram.settings.savedCount, 0);
        EXPECT_EQ(gProgram.settings.portName, "COM1");
        EXPECT_EQ(textScreen_, "\xE2\x96\xA0 Mouse detected\n"); // the mouse was found
        EXPECT_EQ(gProgram.app.switchingToGraphics, 0);
        EXPECT_EQ(gProgram.app.readingSettings, 0);
        EXPECT_EQ(gProgram.app.errorCode, c.errorCode);
        EXPECT_TRUE(gRuntime.screen.graphics);
        const platform::MouseDriverState& m = platform::gPlatform.mouse;
        EXPECT_TRUE(m.visible);
        EXPECT_EQ(m.x, 320);
        EXPECT_EQ(m.y, 240);
        EXPECT_EQ(m.minX, 209) << "the menu keeps the pointer on its panel";
        EXPECT_EQ(m.maxY, 342);
    }
}

TEST_F(ShellInProcess, AnswersDecideWhatTheNextMenuDraws) {
    struct Case {
        const char* name;
        int item;
        std::vector<const char*> keys;
        int16_t redrawMenu;
    };
    // clang-format off
    const Case cases[] = {
        {"No to quit",             5, {"Right", "Enter"}, 0},
        {"Esc on quit",            5, {"Esc"},            0},
        {"Cancel on the reminder", 0, {"Right", "Enter"}, 1},
        {"Esc on the reminder",    0, {"Esc"},            1},
        {"Port",                   1, {},                 0},
        {"DMM",                    2, {},                 0},
        {"Time/page",              4, {},                 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshProgram(); // each case is a new start of the program
        Script script;
        script.Key("Enter").Key("Down", c.item).Key("Enter");
        for (const char* key : c.keys)
            script.Key(key);
        EXPECT_EQ(RunProgram(script), -1) << "the program ended";
        EXPECT_EQ(gProgram.app.menuSelection, c.item);
        EXPECT_EQ(gProgram.app.redrawMenu, c.redrawMenu);
        EXPECT_EQ(run_program::ReadFile("Tracelog.CFG"), kSettings);
    }
}

// A settings file that cannot be written at Quit: its error box, then "Quit without saving
// settings?". No returns to the full menu (and a later Quit asks again, while a later choice of
// another item only does what it does); Yes ends the program.
TEST_F(ShellInProcess, QuitOnAWriteProtectedDiskAsksWhetherToQuitWithoutSaving) {
    gRuntime.outputFaults.failCreateWith = EROFS;
    Script script;
    script.Key("Enter").Key("Down", 3).Snap("before").QuitYes().Snap("error").Key("Enter");
    script.Snap("question").Key("Esc").Snap("menu").Key("Enter").Snap("again");
    script.Key("Esc").Key("Up").Key("Enter").Snap("time"); // No, then Time/page
    EXPECT_EQ(RunProgram(script), -1) << "the program ended";
    EXPECT_TRUE(RowHas(Snap("error"), 14, "ERROR: Disk is writeprotected!"));
    EXPECT_TRUE(RowHas(Snap("question"), 14, "Quit without saving settings?"));
    platform::Surface menu = Snap("menu");
    EXPECT_TRUE(IsFullMenu(menu)) << screen_test::ScreenDump(menu);
    EXPECT_EQ(MarkedItem(menu), 5);
    EXPECT_TRUE(RowHas(Snap("again"), 14, "Do you really want to quit?")) << "Quit asks again";
    platform::Surface time = Snap("time");
    EXPECT_EQ(ItemText(time, 4), "Time/page:  8min") << screen_test::ScreenDump(time);
    EXPECT_EQ(MarkedItem(time), 4);
    EXPECT_TRUE(platform::gPlatform.mouse.visible);
    EXPECT_EQ(run_program::ReadFile("Tracelog.CFG"), kSettings);
    for (const auto& entry : fs::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "Tracelog.CFG" || name == ".tracelog.lock" ||
                    entry.path().extension() == ".png")
            << name;
    }

    // Yes to the question, at a new start on the same disk: the program ends with status 0, the
    // settings file as it was.
    FreshProgram();
    gRuntime.outputFaults.failCreateWith = EROFS;
    Script yes;
    yes.Key("Enter").QuitYes().Key("Enter").Snap("question-yes").Key("Enter");
    EXPECT_EQ(RunProgram(yes), 0);
    EXPECT_TRUE(RowHas(Snap("question-yes"), 14, "Quit without saving settings?"));
    EXPECT_FALSE(gRuntime.screen.graphics) << "the text screen is back";
    EXPECT_EQ(run_program::ReadFile("Tracelog.CFG"), kSettings);
}

TEST_F(ShellInProcess, FullDiskOnQuitThenASuccessfulQuit) {
    gRuntime.outputFaults.failWriteWith = ENOSPC;
    Script script;
    script.Key("Enter").QuitYes().Snap("error").Key("Enter").Key("Esc");
    EXPECT_EQ(RunProgram(script), -1);
    EXPECT_TRUE(RowHas(Snap("error"), 14, "ERROR: Disk full!"));
    EXPECT_EQ(run_program::ReadFile("Tracelog.CFG"), kSettings);

    // The disk has room again: the same settings are written at the next Quit, of a new start.
    FreshProgram();
    Script next;
    next.Key("Enter").QuitYes();
    EXPECT_EQ(RunProgram(next), 0);
    EXPECT_EQ(run_program::ReadFile("Tracelog.CFG"), " 2 \r\n 2 \r\n 5 \r\n");
    EXPECT_FALSE(gRuntime.screen.graphics) << "the text screen is back";
    EXPECT_FALSE(platform::gPlatform.mouse.visible) << "the pointer ends hidden";
}

// Pressed at the title box, the close button is dropped there; pressed at the menu, it asks
// the quit question.
TEST_F(ShellInProcess, CloseButtonAsksTheQuitQuestion) {
    Script script;
    script.Line("close").Key("Enter").Snap("menu").Line("close").Line("wait 0.3");
    script.Snap("question").Key("Enter");
    std::string error;
    ASSERT_TRUE(platform::StartHeadless(script.text, error)) << error;
    testing::internal::CaptureStdout();
    int status = StartUp();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(IsFullMenu(Snap("menu"))) << screen_test::ScreenDump(Snap("menu"));
    EXPECT_FALSE(screen_test::HasBox(Snap("menu")));
    EXPECT_TRUE(RowHas(Snap("question"), 14, "Do you really want to quit?"));
    EXPECT_EQ(run_program::ReadFile("Tracelog.CFG"), " 2 \r\n 2 \r\n 5 \r\n");
}

TEST(ShellReadOnly, QuitInAReadOnlyFolderThroughTheProgram) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder; the in-process write-protect "
                        "test covers this path";
    std::string dir = run_program::MakeTempDir("read-only");
    run_program::WriteFile(dir + "/Tracelog.CFG", kSettings);
    // Neither the script nor the snapshots can go into the folder: they go beside it.
    std::string snapDir = run_program::MakeTempDir("read-only-snaps");
    Script script;
    script.snapFolder = snapDir + "/";
    script.Key("Enter").QuitYes().Snap("error").Key("Enter").Key("Esc").Snap("menu");
    std::string scriptPath = snapDir + "/script.txt";
    run_program::WriteFile(scriptPath, script.text);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    run_program::Result result = run_program::Run(dir, {TRACELOG_BINARY, "--script", scriptPath});
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    platform::Surface error, menu;
    ASSERT_TRUE(screen_test::LoadSnapshot(snapDir + "/error.png", error));
    ASSERT_TRUE(screen_test::LoadSnapshot(snapDir + "/menu.png", menu));
    EXPECT_TRUE(RowHas(error, 14, "ERROR: Disk is writeprotected!"))
        << screen_test::ScreenDump(error);
    EXPECT_TRUE(IsFullMenu(menu));
    EXPECT_EQ(run_program::ReadFile(dir + "/Tracelog.CFG"), kSettings);
}

} // namespace
