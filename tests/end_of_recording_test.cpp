// The end of a recording: the range fit, and saving as a user goes through it in scripted runs
// (the next file, overwriting once 25 exist, the description) and with a failing disk.
#include "platform/script.h"
#include "platform/surface.h"
#include "recorder/record.h"
#include "runtime/error_codes.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "scope/recording.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace scripted;
using screen_test::CellsText;
using screen_test::SnapshotAt;

TEST(FitFullScale, HalvesWhileTheLargestReadingFitsAndTheRangeStaysWhole) {
    struct Case {
        float fullScale, maxValue;
        double unitFactor;
        float fitted;
    };
    // clang-format off
    const Case cases[] = {
        {2000, 0.3f,  1000, 500},  // 300 V: 2000, 1000, 500; 300 is not below 250
        {2000, 0.25f, 1000, 500},  // exactly half of 500 is not below it
        {2000, 0.249f, 1000, 250},
        {200,  0,     1000, 25},   // 12.5 is not whole: back to 25
        {2,    0,     1000, 1},    // 0.5 is not whole: back to 1
        {0.4f, 0,     1000, 1},    // not whole from the start: 0, then at least 1
        {0.2f, 0,     1000, 1},
        {4000, 0,     1000, 125},
        {20,   0.0011f, 1000, 5},  // 1.1 V in the 20 V range: 20, 10, 5; 1.1 is below 2.5 but 2.5 is not whole
        {2,    1e9f,  1000, 2},    // an overload keeps the range
        {200,  0.00015f, 1000000, 200}, // 150 mV is not below 100 mV
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(FitFullScale(c.fullScale, c.maxValue, c.unitFactor), c.fitted)
            << c.fullScale << " with the largest reading " << c.maxValue * c.unitFactor;
}

namespace {

// A settings file: COM1, the 3 1/2-digit meter and the given number of saved measurements.
void WriteSettingsFile(const std::string& dir, int savedCount) {
    run_program::WriteFile(dir + "/Tracelog.CFG", SettingsFor(savedCount));
}

// Saved measurements 1 to count, each with one sample and its own description.
void WriteMeasurementFiles(const std::string& dir, int count) {
    for (int n = 1; n <= count; ++n)
        run_program::WriteFile(dir + "/M" + std::to_string(n) + ".SAV",
                               "old " + std::to_string(n) +
                                   "\r\n 2 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n .001 \r\n");
}

// Records a few samples, stops with Esc and goes through the viewer to "Save measurement ?".
std::string RecordAndLeaveViewer() {
    return std::string("wait 3\nkey Esc\nwait 2\n") + ThroughViewer();
}

// Quits the program from the menu (Quit is five items below Start), so the settings are written.
constexpr const char* kQuit =
    "wait 1\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 0.5\nkey Enter\n";

int SavedCountIn(const std::string& dir) {
    std::vector<std::string> lines = FileLines(dir + "/Tracelog.CFG");
    return lines.size() == 3 ? std::stoi(lines[2]) : -1;
}

} // namespace

TEST(SaveMeasurement, TheTwentyFifthFileIsSavedWithoutAQuestionAndItsDescriptionCut) {
    std::string dir = run_program::MakeTempDir("save-25");
    WriteSettingsFile(dir, 24);
    const std::string typed(70, 'd');
    Record(dir, Replies("steady.txt"),
           RecordAndLeaveViewer() + "key Enter\nwait 0.5\nsnap prompt.png\ntype " + typed +
               "\nkey Enter\nwait 2\n" + kQuit);
    platform::Surface prompt = SnapshotAt(dir + "/prompt.png");
    EXPECT_EQ(CellsText(prompt, 29, 1, 26), "Enter a short description:")
        << screen_test::ScreenDump(prompt);
    EXPECT_EQ(screen_test::CellColour(prompt, 29, 1), 14);
    EXPECT_EQ(CellsText(prompt, 1, 34, 45), "Tracelog 1.0") << "asked over the recording";

    std::vector<std::string> lines = FileLines(dir + "/M25.SAV");
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], typed.substr(0, 63));
    EXPECT_EQ(lines[4], "V");
    EXPECT_EQ(lines[5], " 360 ");
    EXPECT_EQ(lines.size(), 6u + std::stoi(lines[1]) - 1) << "one line a sample";
    EXPECT_EQ(SavedCountIn(dir), 25);
}

TEST(SaveMeasurement, WithTwentyFiveSavedCancellingSavesNothing) {
    struct Case {
        const char* what;
        const char* keys; // from the box "Select file to overwrite!" on
    };
    const Case cases[] = {
        {"Cancel in the box", "key Right\nkey Enter\n"},
        {"Esc in the box", "key Esc\n"},
        {"Esc in the picker", "key Enter\nwait 0.5\nsnap picker.png\nkey Esc\n"},
        {"right button in the picker", "key Enter\nwait 0.5\nclick 300 200 right\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = run_program::MakeTempDir("save-cancel");
        WriteSettingsFile(dir, 25);
        WriteMeasurementFiles(dir, 25);
        std::string before = run_program::ReadFile(dir + "/M1.SAV");
        Record(dir, Replies("steady.txt"),
               RecordAndLeaveViewer() + "key Enter\nwait 0.5\nsnap overwrite.png\n" + c.keys +
                   "wait 1\nsnap menu.png\n" + kQuit);
        EXPECT_EQ(CellsText(SnapshotAt(dir + "/overwrite.png"), 14, 28, 52),
                  "Select file to overwrite!");
        if (std::filesystem::exists(dir + "/picker.png")) {
            EXPECT_EQ(CellsText(SnapshotAt(dir + "/picker.png"), 30, 1, 12), "Select file.");
        }
        platform::Surface menu = SnapshotAt(dir + "/menu.png");
        EXPECT_EQ(CellsText(menu, 30, 1, 16), "Select function.") << screen_test::ScreenDump(menu);
        EXPECT_FALSE(std::filesystem::exists(dir + "/M26.SAV"));
        for (int n = 1; n <= 25; ++n)
            EXPECT_EQ(FileLines(dir + "/M" + std::to_string(n) + ".SAV")[0],
                      "old " + std::to_string(n));
        EXPECT_EQ(run_program::ReadFile(dir + "/M1.SAV"), before);
        EXPECT_EQ(SavedCountIn(dir), 25);
    }
}

TEST(SaveMeasurement, WithTwentyFiveSavedThePickedFileIsReplaced) {
    std::string dir = run_program::MakeTempDir("save-overwrite");
    WriteSettingsFile(dir, 25);
    WriteMeasurementFiles(dir, 25);
    Record(dir, Replies("steady.txt"),
           RecordAndLeaveViewer() +
               "key Enter\nwait 0.5\nkey Enter\nwait 0.5\nkey Down\nkey Down\nkey Enter\n"
               "wait 0.5\nsnap prompt.png\ntype new three\nkey Enter\nwait 2\n" +
               kQuit);
    // The description is asked over an empty scope frame.
    platform::Surface prompt = SnapshotAt(dir + "/prompt.png");
    EXPECT_EQ(CellsText(prompt, 29, 1, 26), "Enter a short description:");
    EXPECT_EQ(CellsText(prompt, 1, 11, 15), "Page:");
    EXPECT_EQ(CellsText(prompt, 26, 30, 40), std::string(11, ' ')) << "no read-out any more";
    EXPECT_EQ(FileLines(dir + "/M3.SAV")[0], "new three");
    EXPECT_EQ(FileLines(dir + "/M2.SAV")[0], "old 2");
    EXPECT_FALSE(std::filesystem::exists(dir + "/M26.SAV"));
    EXPECT_EQ(SavedCountIn(dir), 25);
}

// The count names files that exist: it rises only once the file is complete. A failed write
// shows its error box and asks "Save measurement ?" again; No there gives the recording up.
TEST(SaveMeasurement, AFailedWriteIsReportedAndAskedAgainAndLeavesTheSavedCount) {
    struct Case {
        int OutputFaults::*fault;
        int err;
        int16_t code; // 0: the write succeeds
        int16_t savedCountAfter;
        const char* box; // the error box
    };
    const Case cases[] = {
        {&OutputFaults::failWriteWith, 0, 0, 4, ""},
        {&OutputFaults::failWriteWith, ENOSPC, ErrorCode::kDiskFull, 3, "ERROR: Disk full!"},
        {&OutputFaults::failCreateWith, EROFS, ErrorCode::kPermissionDenied, 3,
         "ERROR: Disk is writeprotected!"},
        {&OutputFaults::failRenameWith, EIO, ErrorCode::kDeviceIoError, 3, "ERROR:  57"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::string dir = run_program::MakeTempDir("save-fault");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::string error;
        // Yes to "Save measurement ?", then the description; OK to the error box and No to the
        // question that follows it.
        ASSERT_TRUE(platform::StartHeadless("key Enter\nwait 0.5\ntype d\nkey Enter\nwait 1\n"
                                            "snap box.png\nkey Enter\nwait 0.5\nsnap again.png\n"
                                            "key Esc\n",
                                            error))
            << error;
        EnterGraphicsMode();
        SampleBuffer samples{};
        samples[1] = 0.001f;
        samples[2] = 0.002f;
        Recording recording;
        recording.sampleEnd = 3;
        recording.fullScale = 2;
        recording.unitFactor = 1000;
        recording.unitText = "V";
        recording.timePerPage = 360;
        int16_t savedCount = 3, timePerPage = 360;
        gRuntime.outputFaults.*c.fault = c.err;
        int16_t raised = 0;
        try {
            SaveMeasurement(recording, samples, kNoSampleTimes, savedCount, "COM1", timePerPage);
        } catch (const RuntimeError& failure) {
            raised = failure.errorCode;
        }
        gRuntime.outputFaults.*c.fault = 0;
        EXPECT_EQ(raised, 0) << "a failed save is no failure of the program";
        EXPECT_EQ(savedCount, c.savedCountAfter);
        if (c.code != 0) {
            EXPECT_NE(screen_test::RowText(SnapshotAt(dir + "/box.png"), 14).find(c.box),
                      std::string::npos);
            EXPECT_NE(
                screen_test::RowText(SnapshotAt(dir + "/again.png"), 14).find("Save measurement ?"),
                std::string::npos);
        }
        std::string status = screen_test::RowText(30);
        EXPECT_EQ(status.substr(0, 8), "Writing.") << status;
        EXPECT_EQ(screen_test::CellColour(platform::CurrentSurface(), 30, 1), 15);
        // The dots of a short recording all fall on column 9; "ok." follows the last one.
        if (c.code == 0) {
            EXPECT_EQ(status, "Writing..ok." + std::string(68, ' '));
        }
        EXPECT_EQ(std::filesystem::exists("M4.SAV"), c.code == 0);
        ASSERT_EQ(chdir(cwd), 0);
    }
}

// What is saved after the stop: the last range evaluation undone when it adopted another
// quantity, then the range fitted to the largest reading.
TEST(EndOfRecording, UnitCheckAndRangeFitShapeTheSavedRecording) {
    struct Case {
        const char* replies;
        const char* fullScale;
        const char* unitText;
    };
    const Case cases[] = {
        // Volts in the 2 V range, then a reply in amperes in the 20 A range (and another mode).
        {"mode_change_unit.txt", " 2 ", "V"},
        // 0.300 V in the 2 V range fits the range 1.
        {"low_reading.txt", " 1 ", "V"},
        // Steady 1.234 V keeps the 2 V range.
        {"mode_change.txt", " 2 ", "V"},
        // Millivolts, then volts in another mode: the same quantity, so the volts stay.
        {"prefix_change_at_stop.txt", " 2 ", "V"},
        // A reading without a unit in the 0.2 range, then volts in the 2 V range: an empty unit
        // and a non-empty one differ, so the range without a unit comes back (and fits to 1).
        {"unit_from_none_at_stop.txt", " 1 ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies);
        std::string dir = run_program::MakeTempDir("end-fit");
        Record(dir, Replies(c.replies),
               std::string("wait 15\n") + ThroughViewer() +
                   "key Enter\nwait 0.5\ntype fit\nkey Enter\nwait 2\n");
        std::vector<std::string> lines = FileLines(dir + "/M1.SAV");
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[2], c.fullScale);
        EXPECT_EQ(lines[3], " 1000 ");
        EXPECT_EQ(lines[4], c.unitText);
    }
}
