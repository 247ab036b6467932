// The measurement picker as a user works it: scripted keys and clicks, the list, frame,
// prompt and marker read back from the screen, and files that are missing or never read.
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
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using platform::PixelAt;
using screen_test::CellsText;

namespace {

const char kMarker = '\xFE';

// A measurement file with the given first line and one sample.
void SaveFile(int number, const std::string& description) {
    run_program::WriteFile("M" + std::to_string(number) + ".SAV",
                           description + "\r\n 2 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n 1 \r\n");
}

// The text row on which the marker stands (0 when it is nowhere in column 9).
int MarkerRow() {
    int row = 0;
    for (int r = 1; r <= 30; ++r)
        if (CellsText(r, 9, 9)[0] == kMarker) {
            EXPECT_EQ(row, 0) << "a second marker on row " << r;
            row = r;
        }
    return row;
}

// Each test in its own folder; the screen starts busy so that what the picker clears shows.
class PickerTest : public ::testing::Test {
  protected:
    void SetUp() override { folder_.emplace("picker"); }
    void TearDown() override { folder_.reset(); }

    std::optional<run_program::InFreshFolder> folder_;

    void Start(const std::string& script) {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless(script, error)) << error;
        EnterGraphicsMode();
        for (int16_t y = 0; y < 480; y += 2)
            DrawLine(0, y, 639, y, 4);
        MoveTextCursor(30, 1);
        PrintText(std::string(80, 'X'));
        SetTextColour(14);
    }
};

TEST_F(PickerTest, KeysAndClicksChooseAnEntry) {
    struct Case {
        const char* what;
        int16_t count;
        std::string script;
        float result;
        int markerRow; // where the marker is left
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"one file: Down and Up do nothing", 1, "key Down\nkey Up\nkey Enter",  1, 3},
        {"Down three times",                 5, "key Down\nkey Down\nkey Down\nkey Enter", 4, 6},
        {"Down stops at the last entry",     3, "key Down\nkey Down\nkey Down\nkey Down\nkey Enter", 3, 5},
        {"Up stops at the first entry",      3, "key Up\nkey Enter",                 1, 3},
        {"Down, Down, Up",                   3, "key Down\nkey Down\nkey Up\nkey Enter", 2, 4},
        {"other keys are ignored",           3, "key Right\nkey x\nkey Tab\nkey Down\nkey Enter", 2, 4},
        {"Esc after moving",                 5, "key Down\nkey Down\nkey Esc",       0, 5},
        {"entry 4, upper half of its row",   5, "click 100 80",                      4, 3},
        {"entry 4, lower half of its row",   5, "click 300 95",                      4, 3},
        {"entry 1 at the left edge",         5, "click 60 32",                       1, 3},
        {"entry 2 at the right edge",        5, "click 580 63",                      2, 3},
        {"the band above the first entry",   5, "click 100 20",                      0, 3},
        {"an empty row below the list",      5, "click 100 300",                     5, 3},
        {"the bottom edge of the outline",  25, "click 100 450",                    25, 3},
        {"left of the inner outline",        5, "click 59 80\nkey Enter",            1, 3},
        {"right of the inner outline",       5, "click 581 80\nkey Down\nkey Enter", 2, 4},
        {"above the inner outline",          5, "click 100 19\nkey Enter",           1, 3},
        {"below the inner outline",          5, "click 100 451\nkey Enter",          1, 3},
        {"right click on an entry",          5, "key Down\nclick 100 80 right",      0, 4},
        {"right click outside the frame",    5, "click 620 470 right",               0, 3},
        {"middle click is ignored",          5, "click 100 80 middle\nkey Enter",    1, 3},
    };
    // clang-format on
    for (int n = 1; n <= 25; ++n)
        SaveFile(n, "Entry " + std::to_string(n));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.script);
        EXPECT_EQ(PickMeasurement(c.count), c.result);
        EXPECT_EQ(MarkerRow(), c.markerRow);
    }
}

TEST_F(PickerTest, DrawsFrameListPromptAndMarker) {
    const std::string longText(60, 'L');
    SaveFile(1, "Bench supply, \"A\"");
    SaveFile(2, longText.substr(0, 54) + "56789");
    SaveFile(3, "");
    SaveFile(4, "not listed with count 3");
    Start("key Enter");
    ASSERT_EQ(PickMeasurement(3), 1);

    // The list at column 11, cut to 55 characters, in the caller's colour; rows past the
    // count empty.
    EXPECT_EQ(CellsText(3, 9, 70),
              std::string(1, kMarker) + " Bench supply, \"A\"" + std::string(43, ' '));
    EXPECT_EQ(CellsText(4, 11, 66), longText.substr(0, 54) + "5 ");
    EXPECT_EQ(CellsText(5, 9, 70), std::string(62, ' '));
    for (int row = 6; row <= 27; ++row)
        EXPECT_EQ(CellsText(row, 9, 70), std::string(62, ' '));
    EXPECT_EQ(screen_test::CellColour(platform::CurrentSurface(), 3, 11), 14);
    EXPECT_EQ(screen_test::CellColour(platform::CurrentSurface(), 3, 9), 14);

    // The prompt clears 20 columns of row 30 and leaves the rest.
    EXPECT_EQ(screen_test::RowText(30), "Select file.        " + std::string(60, 'X'));

    // Frame: outlines white, the band grey, the inside cleared, outside untouched.
    struct Pixel {
        int x, y, colour;
    };
    // clang-format off
    const Pixel pixels[] = {
        {50, 10, 15}, {590, 10, 15}, {50, 460, 15}, {590, 460, 15}, {320, 10, 15}, {50, 235, 15},
        {60, 20, 15}, {580, 20, 15}, {60, 450, 15}, {580, 450, 15}, {320, 450, 15}, {580, 235, 15},
        {51, 11, 7},  {55, 15, 7},   {589, 459, 7}, {320, 455, 7},  {585, 235, 7},
        {61, 21, 0},  {579, 449, 0}, {70, 300, 0},  {320, 448, 0},
        {49, 10, 4},  {591, 10, 4},  {320, 8, 4},   {320, 462, 4},  {49, 11, 0},
    };
    // clang-format on
    for (const Pixel& p : pixels)
        EXPECT_EQ(PixelAt(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

TEST_F(PickerTest, DosEraDescriptionIsListed) {
    fs::copy_file(fs::path(TRACELOG_FIXTURES) / "M1.SAV", "M1.SAV");
    Start("key Enter");
    ASSERT_EQ(PickMeasurement(1), 1);
    EXPECT_EQ(CellsText(3, 11, 38), "Pr\x81"
                                    "fstand 3, R\x94hre \xab"
                                    "A, 20\xf8"
                                    "C ");
}

// A file among 1 to count that is missing, empty, a folder, a FIFO or a device keeps its place
// in the list with an empty description, and can still be chosen (to overwrite it). The
// entries after it are listed as they stand.
TEST_F(PickerTest, MissingOrUnreadableFilesAreListedEmptyInTheirPlace) {
    SaveFile(1, "one");
    run_program::WriteFile("M3.SAV", ""); // no first line at all
    fs::create_directory("M4.SAV");
    ASSERT_EQ(mkfifo("M5.SAV", 0644), 0);
    fs::create_symlink("/dev/zero", "M6.SAV");
    SaveFile(7, "seven");
    Start("key Down\nkey Enter");
    EXPECT_EQ(PickMeasurement(7), 2) << "the missing file is chosen";
    EXPECT_EQ(CellsText(3, 11, 14), "one ");
    for (int row = 4; row <= 8; ++row)
        EXPECT_EQ(CellsText(row, 11, 30), std::string(20, ' ')) << "entry " << row - 2;
    EXPECT_EQ(CellsText(9, 11, 16), "seven ");
    EXPECT_EQ(CellsText(30, 1, 12), "Select file.");
}

// Files numbered above count are never opened: here M3.SAV is a folder, which no reader
// could take.
TEST_F(PickerTest, FilesBeyondCountAreNotRead) {
    SaveFile(1, "one");
    SaveFile(2, "two");
    fs::create_directory("M3.SAV");
    Start("key Down\nkey Enter");
    EXPECT_EQ(PickMeasurement(2), 2);
    EXPECT_EQ(CellsText(5, 11, 20), std::string(10, ' '));
}

} // namespace
