// The error trap in-process: the message of every code as the error box shows it, the state
// the trap leaves for the main loop, and the three ways a failure ends the program.
#include "app/shell.h"
#include "platform/script.h"
#include "platform/serial.h"
#include "platform/state.h"
#include "platform/surface.h"
#include "runtime/error_codes.h"
#include "runtime/numbers.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "support/pty_meter.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test runs in its own folder (snapshots, files of the failed actions).
class ErrorTrap : public ::testing::Test {
  protected:
    void SetUp() override { folder_.emplace("trap"); }
    void TearDown() override { folder_.reset(); }

    // A headless run on the graphics surface whose script snaps the first box and closes it.
    void StartWithBox() {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless("snap box.png\nkey Enter\n", error)) << error;
        EnterGraphicsMode();
    }
    platform::Surface Box() {
        platform::Surface surface;
        EXPECT_TRUE(screen_test::LoadSnapshot("box.png", surface)) << "no error box was shown";
        return surface;
    }
    bool FolderEmptyBut(const std::string& name) {
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().filename() != name) return false;
        return true;
    }

    std::optional<run_program::InFreshFolder> folder_;
};

TEST_F(ErrorTrap, MessageTableFromTopToBottom) {
    struct Case {
        int16_t code, readingSettings;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {68, 0, "Cannot open COM-port!"},    {64, 1, "Cannot open COM-port!"},
        {61, 1, "Disk full!"},
        {53, 1, "Cannot read config file!"}, {53, 0, "File does not exist!"},
        {70, 1, "Disk is writeprotected!"},
        { 6, 0, "Internal error!"},          { 5, 1, "Internal error!"},
        {71, 0, "Drive not ready!"},
        { 7, 1, "Not enough memory!"},
        {24, 0, "Meter does not answer!"},
        {76, 1, "Working folder is gone!"},
        {62, 1, " 62"},                      {55, 0, " 55"},
        {11, 0, " 11"},                      {57, 0, " 57"},
        {13, 0, " 13"},                      {75, 1, " 75"},
        {69, 0, " 69"},
        { 0, 0, " 0"},                       {-3, 0, "-3"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " readingSettings " +
                     std::to_string(c.readingSettings));
        if (c.code == ErrorCode::kFileAlreadyOpen) continue; // ends the program: its own test
        StartWithBox();
        const int16_t code = c.code, reading = c.readingSettings;
        ShowError(code, reading);
        const std::string text = std::string("ERROR: ") + c.message;
        const int column = RoundToInt(40.0f - static_cast<float>(text.size()) / 2.0f + 1.0f);
        platform::Surface box = Box();
        EXPECT_EQ(screen_test::CellsText(box, 14, column, column + int(text.size()) - 1), text);
        EXPECT_EQ(screen_test::CellsText(box, 14, column - 1, column - 1), " ");
        EXPECT_EQ(screen_test::CellsText(box, 16, 39, 40), "OK");
    }
}

TEST_F(ErrorTrap, RecoveryLeavesStateForAFullMenu) {
    StartWithBox();
    gProgram.app.readingSettings = 1;
    gProgram.app.redrawMenu = 0;
    gProgram.app.menuSelection = 4;
    bool completed = RunTrapped([] { RaiseError(ErrorCode::kPermissionDenied); });
    EXPECT_FALSE(completed);
    EXPECT_EQ(gProgram.app.errorCode, 70);
    EXPECT_EQ(gProgram.app.readingSettings, 0);
    EXPECT_EQ(gProgram.app.redrawMenu, 1);
    EXPECT_EQ(gProgram.app.menuSelection, 4) << "the marker stays where it was";
    // While reading the settings the message was the write-protect one, not the settings one.
    EXPECT_NE(screen_test::RowText(Box(), 14).find("ERROR: Disk is writeprotected!"),
              std::string::npos);
    const platform::MouseDriverState& m = platform::gPlatform.mouse;
    EXPECT_TRUE(m.visible);
    EXPECT_EQ(m.minX, 0);
    EXPECT_EQ(m.maxX, 639);
    EXPECT_EQ(m.minY, 0);
    EXPECT_EQ(m.maxY, 479);
}

// A receive buffer that overflowed while a reply was read, as the driver counts it (injected:
// a pseudo-terminal keeps no counts), reaches the box by its number.
TEST_F(ErrorTrap, ReceiveBufferOverflowIsReportedByNumber) {
    scripted::PtyMeter meter({"DC  1.234   V"}, scripted::PtyMeter::AfterLastReply::kStaySilent);
    platform::gPlatform.options.comDevice[0] = meter.device;
    StartWithBox();
    platform::gPlatform.injectedReceiveCounts = {true, 0, 0, 0, 0, 0};
    EXPECT_FALSE(RunTrapped([&] {
        platform::SerialPort port;
        platform::OpenSerialPort(1, port);
        platform::SerialWrite(port, "D\r");
        platform::gPlatform.injectedReceiveCounts.buf_overrun = 1;
        platform::SerialRead(port, 14, 3.0);
    }));
    platform::gPlatform.options.comDevice[0].clear();
    EXPECT_EQ(gProgram.app.errorCode, 69);
    EXPECT_NE(screen_test::RowText(Box(), 14).find("ERROR:  69"), std::string::npos)
        << screen_test::ScreenDump(Box());
}

// A failure that says why gets a second box with its reason, after the code's own box has
// closed; a reason too long for the box is cut, and one without a reason gets no second box.
TEST_F(ErrorTrap, AReasonFollowsInASecondBox) {
    struct Case {
        std::string reason;
        std::string shown; // "" when no second box comes
    };
    const std::string longReason(60, 'x');
    const Case cases[] = {
        {"ttyUSB0: permission denied; join group dialout",
         "ttyUSB0: permission denied; join group dialout"},
        {longReason, std::string(48, 'x')},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string error;
        ASSERT_TRUE(platform::StartHeadless(
            "snap first.png\nkey Enter\nwait 0.3\nsnap second.png\nkey Enter\nwait 0.3\n", error))
            << error;
        EnterGraphicsMode();
        EXPECT_FALSE(RunTrapped([&] { RaiseError(ErrorCode::kDeviceUnavailable, c.reason); }));
        platform::Surface first, second;
        ASSERT_TRUE(screen_test::LoadSnapshot("first.png", first));
        EXPECT_EQ(screen_test::BoxText(first), "ERROR: Cannot open COM-port!");
        if (c.shown.empty()) {
            // The trap was done after the first box: no poll came to take the second snapshot.
            EXPECT_FALSE(fs::exists("second.png"));
        } else {
            ASSERT_TRUE(screen_test::LoadSnapshot("second.png", second));
            EXPECT_EQ(screen_test::BoxText(second), c.shown) << screen_test::ScreenDump(second);
        }
        fs::remove("first.png");
        fs::remove("second.png");
    }
}

TEST_F(ErrorTrap, CompletedStepIsNotReported) {
    StartWithBox();
    gProgram.app.redrawMenu = 0;
    EXPECT_TRUE(RunTrapped([] {}));
    EXPECT_EQ(gProgram.app.redrawMenu, 0);
    EXPECT_FALSE(fs::exists("box.png")) << "a box was shown";
}

TEST_F(ErrorTrap, OutOfMemoryIsCodeSeven) {
    StartWithBox();
    EXPECT_FALSE(RunTrapped([] { throw std::bad_alloc(); }));
    EXPECT_EQ(gProgram.app.errorCode, 7);
    EXPECT_NE(screen_test::RowText(Box(), 14).find("ERROR: Not enough memory!"), std::string::npos);
}

TEST_F(ErrorTrap, FilesOfTheFailedActionAreClosedAndGone) {
    StartWithBox();
    EXPECT_FALSE(RunTrapped([] {
        OutputTextFile file;
        CreateOutputFile("M1.SAV", file);
        WriteLine(file, "half a measurement");
        RaiseError(ErrorCode::kDiskFull);
    }));
    EXPECT_EQ(gProgram.app.errorCode, 61);
    EXPECT_TRUE(FolderEmptyBut("box.png"));
}

TEST_F(ErrorTrap, CodeFiftyFiveShowsTheBoxThenEndsWithStatusZero) {
    StartWithBox();
    int status = -1;
    try {
        RunTrapped([] { RaiseError(ErrorCode::kFileAlreadyOpen); });
    } catch (const ProgramEnd& end) {
        status = end.exitStatus;
    }
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(gRuntime.screen.graphics) << "the text screen is back";
    EXPECT_NE(screen_test::RowText(Box(), 14).find("ERROR:  55"), std::string::npos);
    EXPECT_TRUE(FolderEmptyBut("box.png")) << "no settings file is written";
}

TEST_F(ErrorTrap, NoGraphicsSurfaceIsReportedOnTheTextScreen) {
    std::string error;
    ASSERT_TRUE(platform::StartHeadless("snap box.png\nkey Enter\n", error)) << error;
    gProgram.app.switchingToGraphics = 1;
    int status = -1;
    testing::internal::CaptureStdout();
    try {
        RunTrapped([] { RaiseError(ErrorCode::kIllegalFunctionCall); });
    } catch (const ProgramEnd& end) {
        status = end.exitStatus;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: This program requires VGA graphics!\n");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists("box.png")) << "no box is shown";
}

TEST_F(ErrorTrap, FailureWhileReportingEndsAtOnceWithStatusOne) {
    // On the text screen the error box cannot be drawn: its own failure strikes in the trap.
    std::string error;
    ASSERT_TRUE(platform::StartHeadless("key Enter\n", error)) << error;
    ASSERT_FALSE(gRuntime.screen.graphics);
    int status = -1;
    testing::internal::CaptureStderr();
    try {
        RunTrapped([] { RaiseError(ErrorCode::kFileNotFound); });
    } catch (const ProgramEnd& end) {
        status = end.exitStatus;
    }
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(report.rfind("tracelog: failure while reporting error 53", 0), 0u) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

} // namespace
