// The main menu: the title, a white-framed grey panel with six black item boxes, the item
// texts in column 32 and the marker in column 30, the status line "Select function." on row
// 30. Arrow keys move the marker, Enter or a click inside an item box chooses.
#include "app/menu_layout.h"
#include "app/shell.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "runtime/colours.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "ui/mouse.h"

#include <string>

namespace {

using namespace menu;

constexpr int16_t kQuitItem = 5;

// "3½   " and "3 3/4" are both five characters, so either overwrites the other.
std::string MeterText(int16_t meterType) {
    if (meterType == 1) return "3\xAB   "; // 0xAB: the one-half glyph
    if (meterType == 2) return "3 3/4";
    return "";
}

void DrawMenuScreen() {
    ClearScreen();
    SetTextColour(colour::kTitle);
    MoveTextCursor(kTitleAt);
    PrintText("Tracelog 1.0");
    DrawBox(kPanel.drawn, colour::kOutline);
    for (int16_t item = 0; item < kItemCount; ++item)
        DrawBox(Item(item).drawn, colour::kOutline);
    // The panel between the item boxes; their insides stay black.
    FloodFill(kPanelFillX, kPanelFillY, colour::kRing, colour::kOutline);
    SetTextColour(colour::kHighlight);
    MoveTextCursor(kStatusAt);
    PrintText("Select function.");
}

void DrawItemTexts(const int16_t& timePerPage) {
    SetTextColour(colour::kText);
    MoveTextCursor(ItemRow(0), kItemColumn);
    PrintLine("Start");
    MoveTextCursor(ItemRow(1), kItemColumn);
    PrintText("Port: ");
    PrintLine(gProgram.settings.portName);
    MoveTextCursor(ItemRow(2), kItemColumn);
    PrintText("DMM: ");
    PrintLine(MeterText(gProgram.settings.meterType));
    MoveTextCursor(ItemRow(3), kItemColumn);
    PrintLine("Load");
    MoveTextCursor(ItemRow(4), kItemColumn);
    PrintText("Time/page: ");
    PrintText(PictureText("##", static_cast<float>(timePerPage) / 60.0f));
    PrintLine("min");
    MoveTextCursor(ItemRow(5), kItemColumn);
    PrintLine("Quit");
}

void DrawMarker() {
    ShowMouseCursor(0);
    for (int16_t item = 0; item < kItemCount; ++item) {
        MoveTextCursor(ItemRow(item), kMarkerColumn);
        PrintLine(" ");
    }
    MoveTextCursor(ItemRow(gProgram.app.menuSelection), kMarkerColumn);
    PrintLine("\xFE"); // the marker glyph
    ShowMouseCursor(1);
}

// The item whose box strictly contains the point, or -1.
int16_t ItemAt(int16_t x, int16_t y) {
    for (int16_t item = 0; item < kItemCount; ++item)
        if (Inside(Item(item).hit, x, y)) return item;
    return -1;
}

} // namespace

float MainMenu(const int16_t& redrawMenu, const int16_t& timePerPage) {
    ShowMouseCursor(0);
    if (redrawMenu == 1) DrawMenuScreen();
    DrawItemTexts(timePerPage);
    SetTextColour(colour::kHighlight);
    ConfineMouse(kPanel.confined); // the pointer stays on the panel
    ShowMouseCursor(1);

    namespace keys = platform::keys;
    bool confirmed = false;
    while (!confirmed) {
        DrawMarker();
        // Poll without pause until Enter, Up, Down or a click; other keys are read and dropped.
        std::string key;
        int16_t click = 0, x = 0, y = 0, buttons = 0;
        bool closeRequested = false;
        for (;;) {
            key = ReadKey();
            click = LeftButtonDown();
            GetMouseState(x, y, buttons);
            closeRequested = platform::TakeCloseRequest();
            if (key == keys::kEnter || key == keys::kUp || key == keys::kDown || click != 0 ||
                closeRequested)
                break;
        }
        if (click != 0) {
            int16_t item = ItemAt(x, y);
            if (item >= 0) {
                gProgram.app.menuSelection = item;
                confirmed = true;
            }
        }
        if (key == keys::kDown && gProgram.app.menuSelection < kItemCount - 1)
            ++gProgram.app.menuSelection;
        if (key == keys::kUp && gProgram.app.menuSelection > 0) --gProgram.app.menuSelection;
        if (key == keys::kEnter) confirmed = true;
        if (closeRequested) {
            // The window's close button chooses Quit, which asks the quit question as usual;
            // the question waits for keys pressed after it appeared.
            gProgram.app.menuSelection = kQuitItem;
            confirmed = true;
            platform::DiscardQueuedKeys();
        }
    }
    WaitLeftRelease();
    return static_cast<float>(gProgram.app.menuSelection);
}
