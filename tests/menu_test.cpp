// The main menu as a user works it, in-process over a scripted headless run: the screen it
// draws read back cell by cell and pixel by pixel, the keys and clicks that choose an item.
#include "app/program_state.h"
#include "app/shell.h"
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/state.h"
#include "platform/surface.h"
#include "runtime/numbers.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "support/screen_text.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::CurrentSurface;
using platform::PixelAt;
using screen_test::CellColour;
using screen_test::CellsText;
using screen_test::RowText;

namespace {

class MenuScreen : public ::testing::Test {};

// A fresh run on the graphics surface with the menu's settings; the script drives the input.
void StartMenuRun(const std::string& script, int16_t meterType = 1,
                  const std::string& portName = "COM1") {
    FreshProgram();
    std::string error;
    ASSERT_TRUE(platform::StartHeadless(script, error)) << error;
    gProgram.settings.portNumber = 1;
    gProgram.settings.meterType = meterType;
    gProgram.settings.portName = portName;
    gProgram.settings.timePerPage = 360;
    EnterGraphicsMode();
}

// One key a line, each given time to be taken in before the next.
std::string Keys(const std::vector<std::string>& names) {
    std::string script;
    for (const std::string& name : names)
        script += "key " + name + "\nwait 0.01\n";
    return script;
}

int Choose(int16_t redraw = 1, int16_t timePerPage = 360) {
    return static_cast<int>(MainMenu(redraw, timePerPage));
}

// The cells of item rows 10-20 from the marker column 30 to column 51, inside the item boxes.
std::string ItemCells(int item) {
    return CellsText(10 + 2 * item, 30, 51);
}

// The item rows whose marker column 30 shows the marker.
std::vector<int> MarkerRows() {
    std::vector<int> rows;
    for (int row = 10; row <= 20; row += 2)
        if (CellsText(row, 30, 30) == "\xFE") rows.push_back(row);
    return rows;
}

std::string Padded(std::string text) {
    text.resize(22, ' ');
    return text;
}

TEST_F(MenuScreen, FullDrawingShowsTitlePanelItemsAndStatusLine) {
    StartMenuRun(Keys({"Enter"}));
    ASSERT_EQ(Choose(), 0);

    EXPECT_EQ(CellsText(1, 34, 45), "Tracelog 1.0");
    EXPECT_EQ(CellColour(CurrentSurface(), 1, 34), 10);
    EXPECT_EQ(RowText(30), Padded("Select function.") + std::string(58, ' '));
    EXPECT_EQ(CellColour(CurrentSurface(), 30, 1), 15);

    const std::string items[] = {"  Start", "  Port: COM1",       "  DMM: 3\xAB",
                                 "  Load",  "  Time/page:  6min", "  Quit"};
    for (int i = 0; i < 6; ++i) {
        std::string expected = Padded(items[i]);
        if (i == 0) expected[0] = '\xFE'; // the marker on Start
        EXPECT_EQ(ItemCells(i), expected) << "item " << i;
        EXPECT_EQ(CellColour(CurrentSurface(), 10 + 2 * i, 32), 7) << "item " << i;
    }
    EXPECT_EQ(CellColour(CurrentSurface(), 10, 30), 15);

    // clang-format off
    struct Pixel { int x, y, colour; const char* what; };
    const Pixel pixels[] = {
        {210, 110, 15, "panel top left"},     {430, 343, 15, "panel bottom right"},
        {210, 250, 15, "panel left side"},    {430, 250, 15, "panel right side"},
        {320, 110, 15, "panel top side"},     {320, 343, 15, "panel bottom side"},
        {209, 250,  0, "left of the panel"},  {431, 250,  0, "right of the panel"},
        {320, 109,  0, "above the panel"},    {320, 344,  0, "below the panel"},
        {215, 111,  7, "fill start"},         {429, 342,  7, "fill far corner"},
        {320, 137,  7, "above Start's box"},  {320, 167,  7, "between Start and Port"},
        {224, 200,  7, "left of the boxes"},  {416, 200,  7, "right of the boxes"},
        {320, 325,  7, "below Quit's box"},
        {225, 138, 15, "Start box corner"},   {415, 164, 15, "Start box corner"},
        {300, 138, 15, "Start box top"},      {300, 164, 15, "Start box bottom"},
        {225, 298, 15, "Quit box corner"},    {415, 324, 15, "Quit box corner"},
        {226, 139,  0, "inside Start"},       {414, 163,  0, "inside Start"},
        {226, 299,  0, "inside Quit"},        {414, 323,  0, "inside Quit"},
        {400, 205,  0, "inside Load"},
    };
    // clang-format on
    for (const Pixel& p : pixels)
        EXPECT_EQ(PixelAt(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

TEST_F(MenuScreen, ItemTextsFollowTheSettings) {
    struct Case {
        int16_t meterType;
        const char* portName;
        int16_t timePerPage;
        const char *port, *dmm, *time;
    };
    // clang-format off
    const Case cases[] = {
        {1, "COM1",  360, "Port: COM1", "DMM: 3\xAB   ", "Time/page:  6min"},
        {2, "COM2",  480, "Port: COM2", "DMM: 3 3/4",    "Time/page:  8min"},
        {3, "COM5", 3600, "Port: COM5", "DMM: ",         "Time/page: 60min"},
        {0, "COM1", 3480, "Port: COM1", "DMM: ",         "Time/page: 58min"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        StartMenuRun(Keys({"Enter"}), c.meterType, c.portName);
        ASSERT_EQ(Choose(1, c.timePerPage), 0);
        EXPECT_EQ(ItemCells(1), Padded(std::string("  ") + c.port));
        EXPECT_EQ(ItemCells(2), Padded(std::string("  ") + c.dmm));
        EXPECT_EQ(ItemCells(4), Padded(std::string("  ") + c.time));
    }
}

TEST_F(MenuScreen, TextsOnlyRedrawLeavesEveryOtherPixel) {
    StartMenuRun(Keys({"Down", "Enter"}), 2, "COM2");
    // Stripes of colour 4 everywhere: the menu's own drawing would cover them.
    for (int16_t y = 0; y < 480; y += 2)
        DrawLine(0, y, 639, y, 4);
    const auto before = CurrentSurface().pixels;
    ASSERT_EQ(Choose(0), 1);

    // Only the cells of the six texts and of the marker column may change.
    const int textLength[] = {5, 10, 10, 4, 16, 4};
    auto inPaintedCell = [&](int x, int y) {
        int row = y / 16 + 1, column = x / 8 + 1;
        if (row < 10 || row > 20 || row % 2 != 0) return false;
        int item = (row - 10) / 2;
        return column == 30 || (column >= 32 && column < 32 + textLength[item]);
    };
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (inPaintedCell(x, y)) continue;
            ASSERT_EQ(PixelAt(x, y), before[y * 640 + x]) << "at " << x << "," << y;
        }
    }
    EXPECT_EQ(CellsText(12, 30, 30), "\xFE");
    EXPECT_EQ(CellsText(12, 32, 41), "Port: COM2");
    EXPECT_EQ(CellsText(14, 32, 41), "DMM: 3 3/4");
    EXPECT_EQ(CellsText(10, 30, 30), " ");
    EXPECT_EQ(CellsText(10, 32, 36), "Start");
}

TEST_F(MenuScreen, KeysMoveTheMarkerWithoutWrapping) {
    struct Case {
        std::vector<std::string> keys;
        int choice;
    };
    // clang-format off
    const Case cases[] = {
        {{"Enter"},                                       0},
        {{"Up", "Enter"},                                 0},  // Up on Start
        {{"Down", "Down", "Up", "Enter"},                 1},
        {{"Down", "Down", "Down", "Down", "Down", "Enter"}, 5},
        {{"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Enter"}, 5}, // Down on Quit
        {{"Esc", "a", "F1", "Left", "Tab", "Down", "Enter"}, 1}, // other keys ignored
    };
    // clang-format on
    for (const Case& c : cases) {
        StartMenuRun(Keys(c.keys));
        EXPECT_EQ(Choose(), c.choice);
        for (int item = 0; item < 6; ++item)
            EXPECT_EQ(CellsText(10 + 2 * item, 30, 30), item == c.choice ? "\xFE" : " ");
    }
}

TEST_F(MenuScreen, EscapeAndOtherKeysNeverLeaveTheMenu) {
    StartMenuRun(Keys({"Esc", "x", "F10", "Space", "Right"}));
    EXPECT_THROW(Choose(), platform::ScriptEnded);
}

TEST_F(MenuScreen, SelectionIsKeptFromOneMenuToTheNext) {
    StartMenuRun(Keys({"Down", "Down", "Down", "Enter", "Enter", "Up", "Enter"}));
    EXPECT_EQ(Choose(), 3);
    EXPECT_EQ(Choose(0), 3);
    EXPECT_EQ(CellsText(16, 30, 30), "\xFE");
    EXPECT_EQ(Choose(1), 2);
    EXPECT_EQ(CellsText(14, 30, 30), "\xFE");
    EXPECT_EQ(CellsText(16, 30, 30), " ");
}

TEST_F(MenuScreen, ClickStrictlyInsideAnItemChoosesItAtOnce) {
    struct Case {
        int x, y;
        int choice;
    };
    // clang-format off
    const Case cases[] = {
        {320, 150, 0}, {226, 139, 0}, {414, 163, 0},
        {320, 171, 1}, {320, 195, 1},
        {300, 210, 2}, {300, 240, 3}, {300, 280, 4},
        {226, 299, 5}, {414, 323, 5},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        StartMenuRun("click " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n");
        EXPECT_EQ(Choose(), c.choice);
        // The click returns at once: the marker still stands on Start, and only the next
        // menu draws it on the chosen item.
        EXPECT_EQ(MarkerRows(), std::vector<int>{10});
        platform::QueueKey("\r");
        EXPECT_EQ(Choose(0), c.choice);
        EXPECT_EQ(MarkerRows(), std::vector<int>{10 + 2 * c.choice});
    }
}

TEST_F(MenuScreen, ClickOnFrameLinesOrPanelChoosesNothing) {
    struct Case {
        int x, y;
        const char* what;
    };
    // clang-format off
    const Case cases[] = {
        {320, 138, "Start's top line"},   {320, 164, "Start's bottom line"},
        {225, 150, "Start's left line"},  {415, 150, "Start's right line"},
        {220, 150, "grey panel left"},    {320, 167, "grey panel between"},
        {320, 330, "grey panel bottom"},  {100, 400, "outside: kept on the panel edge"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartMenuRun("key Down\nwait 0.01\nclick " + std::to_string(c.x) + " " +
                     std::to_string(c.y) + "\nwait 0.01\n" + Keys({"Enter"}));
        EXPECT_EQ(Choose(), 1); // the Enter after the click chose the marked item
    }
}

TEST_F(MenuScreen, PointerIsKeptOnThePanelWhileTheMenuWaits) {
    StartMenuRun("mouse 0 0\nwait 0.01\nmouse 639 479\nwait 0.01\n" + Keys({"Enter"}));
    ASSERT_EQ(Choose(), 0);
    // The menu's last read of the pointer found it held at the panel's far corner.
    const platform::MouseDriverState& m = platform::gPlatform.mouse;
    EXPECT_EQ(m.readX, 429);
    EXPECT_EQ(m.readY, 342);
}

TEST_F(MenuScreen, HeldButtonKeepsTheMenuUntilReleasedThenFreesThePointer) {
    StartMenuRun("mouse 320 250\ndown left\nwait 2\nup left\n");
    EXPECT_EQ(Choose(), 3);
    EXPECT_GE(platform::MonotonicSeconds(), 2.0) << "returned before the release";
    int16_t x, y, buttons;
    SetMousePosition(639, 479);
    GetMouseState(x, y, buttons);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
}

TEST_F(MenuScreen, HeldButtonOnTheFrameRedrawsUntilReleasedAndChoosesNothing) {
    StartMenuRun("mouse 320 164\ndown left\nwait 1\nup left\nwait 0.01\n" +
                 Keys({"Down", "Enter"}));
    EXPECT_EQ(Choose(), 1);
    EXPECT_GE(platform::MonotonicSeconds(), 1.0);
}

// The close button chooses Quit, and the marker stays where the user left it.
TEST_F(MenuScreen, WindowCloseButtonChoosesQuit) {
    StartMenuRun("wait 0.1\nclose\n");
    gProgram.app.menuSelection = 2;
    EXPECT_EQ(Choose(), 5);
    EXPECT_EQ(gProgram.app.menuSelection, 2);
}

} // namespace
