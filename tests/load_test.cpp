// Loading a measurement as a user does it: in-process through LoadMeasurement with scripted
// keys, and through the whole program (menu, picker, viewer, error box) from snapshots.
#include "files/load.h"
#include "platform/script.h"
#include "platform/surface.h"
#include "runtime/error_codes.h"
#include "runtime/screen.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using screen_test::CellsText;

namespace {

const fs::path kDosFile = fs::path(TRACELOG_FIXTURES) / "M1.SAV";
const std::string kDosDescription = "Pr\x81"
                                    "fstand 3, R\x94hre \xab"
                                    "A, 20\xf8"
                                    "C";
const std::string kHeader = "short\r\n 6 \r\n 2 \r\n 1000 \r\nV\r\n 480 \r\n";

class LoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_.emplace("load");
        samples = std::make_unique<SampleBuffer>();
        times = std::make_unique<SampleTimes>();
        samples->fill(-9.0f);
    }
    void TearDown() override { folder_.reset(); }

    std::optional<run_program::InFreshFolder> folder_;

    void Start(const std::string& script) {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless(script, error)) << error;
        EnterGraphicsMode();
        SetTextColour(15);
    }

    // LoadMeasurement's failure, 0 when it returned.
    int16_t Load(int16_t savedCount) {
        try {
            LoadMeasurement("COM1", *samples, *times, savedCount);
        } catch (const RuntimeError& error) {
            return error.errorCode;
        }
        return 0;
    }

    std::unique_ptr<SampleBuffer> samples;
    std::unique_ptr<SampleTimes> times;
};

// Nothing saved yet: nothing drawn, no key taken, no file read.
TEST_F(LoadTest, NothingSavedDoesNothingAtAll) {
    fs::copy_file(kDosFile, "M1.SAV");
    Start("key x");
    const auto before = platform::CurrentSurface().pixels;
    EXPECT_EQ(Load(0), 0);
    EXPECT_TRUE(platform::CurrentSurface().pixels == before);
    EXPECT_EQ(ReadKey(), "x");
    EXPECT_EQ((*samples)[1], -9.0f);
}

// Cancelling the picker reads no file: the samples stay and "Loading." never shows.
TEST_F(LoadTest, CancelledPickerLoadsNothing) {
    fs::copy_file(kDosFile, "M1.SAV");
    for (const char* script : {"key Esc", "click 300 40 right"}) {
        SCOPED_TRACE(script);
        Start(script);
        EXPECT_EQ(Load(1), 0);
        EXPECT_EQ((*samples)[1], -9.0f);
        EXPECT_EQ(CellsText(30, 1, 12), "Select file.");
    }
}

// A DOS-era file: listed in the picker, loaded, shown by the viewer with its description in
// row 29 and its own time per page (the menu keeps its own: LoadProgramTest).
TEST_F(LoadTest, DosEraFileIsListedLoadedAndViewed) {
    fs::copy_file(kDosFile, "M1.SAV");
    Start("snap picker.png\nkey Enter\nwait 1\nsnap viewer.png\nkey Esc\nkey Enter");
    EXPECT_EQ(Load(1), 0);

    platform::Surface picker, viewer;
    ASSERT_TRUE(screen_test::LoadSnapshot("picker.png", picker));
    EXPECT_EQ(screen_test::CellsText(picker, 3, 9, 38), "\xFE " + kDosDescription + " ");
    ASSERT_TRUE(screen_test::LoadSnapshot("viewer.png", viewer));
    EXPECT_EQ(screen_test::CellsText(viewer, 29, 6, 33), kDosDescription + " ");
    EXPECT_EQ(screen_test::CellsText(viewer, 6, 70, 80), "Time: 20min");

    const std::vector<float> expected = {1250.0f, 0.125f, kOverflowValue, 2.5e-7f, -3.0f};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*samples)[i + 1], expected[i]);
    EXPECT_EQ((*samples)[6], -9.0f);
}

// Failures while loading: the status row shows how far it got; the viewer is not opened.
TEST_F(LoadTest, FailuresStopBeforeTheViewer) {
    struct Case {
        const char* what;
        std::string file;
        int16_t errorCode;
        std::string row30; // columns 1 to 12
        int slotsRead;
    };
    const std::vector<Case> cases = {
        {"ends inside the header", "short\r\n 6 \r\n 2 \r\n", 62, "Loading.    ", 0},
        {"a sample with a bad type mark", kHeader + " 1 \r\n 2 \r\n 3 \r\n 4.5%\r\n", 13,
         "Loading..   ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        samples->fill(-9.0f);
        run_program::WriteFile("M1.SAV", c.file);
        Start("key Enter");
        MoveTextCursor(30, 1);
        PrintText(std::string(80, 'X'));
        EXPECT_EQ(Load(1), c.errorCode);
        EXPECT_EQ(CellsText(30, 1, 12), c.row30);
        EXPECT_EQ(CellsText(30, 13, 80), std::string(68, ' '))
            << "Loading. and 72 blanks, and no key help of the viewer";
        for (int slot = 1; slot <= 4; ++slot)
            EXPECT_EQ((*samples)[slot], slot <= c.slotsRead ? float(slot) : -9.0f) << slot;
    }
}

// A file that ends among its samples loads without an error and keeps its sampleEnd: the
// viewer's statistics take in the slots that an earlier loading left.
TEST_F(LoadTest, FileEndingAmongItsSamplesIsViewed) {
    run_program::WriteFile("M1.SAV",
                           "short\r\n 6 \r\n 2000 \r\n 1 \r\nV\r\n 480 \r\n 1 \r\n 1.5 \r\n");
    (*samples)[3] = 1.75f; // left from before, within the announced five samples
    Start("key Enter\nwait 1\nsnap viewer.png\nkey Esc\nkey Enter");
    EXPECT_EQ(Load(1), 0);
    platform::Surface viewer;
    ASSERT_TRUE(screen_test::LoadSnapshot("viewer.png", viewer));
    EXPECT_EQ(screen_test::CellsText(viewer, 29, 6, 11), "short ");
    EXPECT_EQ(screen_test::CellsText(viewer, 28, 30, 45), "Max:   +1.750 V ");
    EXPECT_EQ((*samples)[2], 1.5f);
}

// A missing file among those the picker lists keeps its place with an empty description;
// loading it raises 53 and reads nothing.
TEST_F(LoadTest, MissingFileRaises53) {
    fs::copy_file(kDosFile, "M1.SAV");
    Start("key Down\nkey Enter");
    EXPECT_EQ(Load(2), 53);
    EXPECT_EQ(CellsText(4, 9, 20), "\xFE" + std::string(11, ' '));
    EXPECT_EQ((*samples)[1], -9.0f);
}

// The whole program: Tracelog.CFG announces the saved files, the menu's Load item (fourth
// item: Down three times) leads to the picker.
class LoadProgramTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = run_program::MakeTempDir("load_program"); }

    // Runs the program with savedCount files announced; the script starts at the menu.
    run_program::Result Run(int savedCount, const std::string& script) {
        run_program::WriteFile(dir + "/Tracelog.CFG",
                               " 1 \r\n 1 \r\n " + std::to_string(savedCount) + " \r\n");
        return run_program::RunScript(
            dir, "key Enter\nwait 1\nkey Down\nkey Down\nkey Down\nkey Enter\n" + script);
    }
    platform::Surface Snapshot(const std::string& name) {
        platform::Surface surface;
        EXPECT_TRUE(screen_test::LoadSnapshot(dir + "/" + name, surface)) << name;
        return surface;
    }
    static bool Shows(const platform::Surface& surface, const std::string& text) {
        for (int row = 1; row <= 30; ++row)
            if (screen_test::RowText(surface, row).find(text) != std::string::npos) return true;
        return false;
    }

    std::string dir;
};

TEST_F(LoadProgramTest, ViewerUsesTheFilesTimeAndTheMenuKeepsTheSetting) {
    fs::copy_file(kDosFile, dir + "/M1.SAV");
    run_program::Result r = Run(1, "wait 1\nkey Enter\nwait 1\nsnap viewer.png\nkey Esc\n"
                                   "key Enter\nwait 1\nsnap menu.png\n");
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    platform::Surface viewer = Snapshot("viewer.png"), menu = Snapshot("menu.png");
    EXPECT_EQ(CellsText(viewer, 29, 6, 32), kDosDescription) << screen_test::ScreenDump(viewer);
    EXPECT_EQ(CellsText(viewer, 6, 70, 80), "Time: 20min");
    EXPECT_TRUE(Shows(menu, "Time/page:  6min")) << screen_test::ScreenDump(menu);
    EXPECT_TRUE(Shows(menu, "Select function."));
}

TEST_F(LoadProgramTest, FailuresAreReportedAndTheMenuReturns) {
    struct Case {
        const char* what;
        int savedCount;
        std::string file1;
        std::string pickerKeys;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"a file that ends inside its header", 1, "short\r\n 6 \r\n", "wait 1\nkey Enter\n",
         "ERROR:  62"},
        {"a listed file that is missing", 2, "one\r\n 1 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n",
         "wait 1\nkey Down\nkey Enter\n", "ERROR: File does not exist!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run_program::WriteFile(dir + "/M1.SAV", c.file1);
        run_program::Result r =
            Run(c.savedCount,
                c.pickerKeys + "wait 1\nsnap box.png\nkey Enter\nwait 1\nsnap menu.png\n");
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        platform::Surface box = Snapshot("box.png"), menu = Snapshot("menu.png");
        EXPECT_TRUE(Shows(box, c.report)) << screen_test::ScreenDump(box);
        EXPECT_TRUE(Shows(menu, "Select function.")) << screen_test::ScreenDump(menu);
        EXPECT_TRUE(Shows(menu, "Load"));
        EXPECT_FALSE(Shows(menu, "ERROR:"));
    }
}

} // namespace
