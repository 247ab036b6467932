// The main menu: the title, a white-framed grey panel with six black item boxes, the item
// texts in column 32 and the marker in column 30, the status line "Select function." on row
// 30. Arrow keys move the marker, Enter or a click inside an item box chooses.
#include "app/menu_items.h"
#include "app/menu_layout.h"
#include "app/shell.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "runtime/colours.h"
#include "runtime/screen.h"
#include "ui/mouse.h"

#include <string>

namespace {

using namespace menu;

namespace keys = platform::keys;

void DrawMenuScreen() {
    ClearScreen();
    SetTextColour(colour::kTitle);
    MoveTextCursor(kTitleAt);
    PrintText("Tracelog 1.0");
    DrawBox(kPanel.drawn, colour::kOutline);
    for (const MenuRow& row : kMenuRows)
        DrawBox(ItemBox(row.textRow).drawn, colour::kOutline);
    // The panel between the item boxes; their insides stay black.
    FloodFill(kPanelFillX, kPanelFillY, colour::kRing, colour::kOutline);
    SetTextColour(colour::kHighlight);
    MoveTextCursor(kStatusAt);
    PrintText("Select function.");
}

void DrawItemTexts(const int16_t& timePerPage) {
    SetTextColour(colour::kText);
    for (const MenuRow& row : kMenuRows) {
        MoveTextCursor(row.textRow, kItemColumn);
        PrintLine(MenuText(row, gProgram.settings, timePerPage));
    }
}

void DrawMarker() {
    ShowMouseCursor(0);
    for (const MenuRow& row : kMenuRows) {
        MoveTextCursor(row.textRow, kMarkerColumn);
        PrintLine(" ");
    }
    MoveTextCursor(kMenuRows[gProgram.app.menuSelection].textRow, kMarkerColumn);
    PrintLine("\xFE"); // the marker glyph
    ShowMouseCursor(1);
}

// The index of the item whose box strictly contains the point, or -1.
int16_t ItemAt(int16_t x, int16_t y) {
    for (const MenuRow& row : kMenuRows)
        if (Inside(ItemBox(row.textRow).hit, x, y)) return static_cast<int16_t>(row.item);
    return -1;
}

} // namespace

MenuItem MainMenu(const int16_t& redrawMenu, const int16_t& timePerPage) {
    ShowMouseCursor(0);
    if (redrawMenu == 1) DrawMenuScreen();
    DrawItemTexts(timePerPage);
    SetTextColour(colour::kHighlight);
    ConfineMouse(kPanel.confined); // the pointer stays on the panel
    ShowMouseCursor(1);

    constexpr auto kLastItem = static_cast<int16_t>(kMenuRows.size() - 1);
    bool confirmed = false;
    bool closeRequested = false;
    while (!confirmed) {
        DrawMarker();
        // Poll without pause until Enter, Up, Down, a click or the close button; other keys are
        // read and dropped.
        std::string key;
        int16_t click = 0, x = 0, y = 0, buttons = 0;
        for (;;) {
            key = ReadKey();
            click = LeftButtonDown();
            GetMouseState(x, y, buttons);
            closeRequested = key == keys::kCloseRequest;
            const bool menuKey = key == keys::kEnter || key == keys::kUp || key == keys::kDown;
            if (menuKey || click != 0 || closeRequested) break;
        }
        if (click != 0) {
            int16_t item = ItemAt(x, y);
            if (item >= 0) {
                gProgram.app.menuSelection = item;
                confirmed = true;
            }
        }
        if (key == keys::kDown && gProgram.app.menuSelection < kLastItem)
            ++gProgram.app.menuSelection;
        if (key == keys::kUp && gProgram.app.menuSelection > 0) --gProgram.app.menuSelection;
        if (key == keys::kEnter) confirmed = true;
        if (closeRequested) {
            // The window's close button chooses Quit, which asks the quit question as usual,
            // with the marker left where the user had it; the question waits for keys pressed
            // after it appeared.
            confirmed = true;
            platform::DiscardQueuedKeys();
        }
    }
    WaitLeftRelease();
    return closeRequested ? MenuItem::kQuit : kMenuRows[gProgram.app.menuSelection].item;
}
