// The modal message box: saves the status strip and the box area, draws the framed box with
// its text and one or two buttons, waits for a key or a click, and puts back what it covered.
#include "ui/message_box.h"

#include "platform/keys.h"
#include "runtime/colours.h"
#include "runtime/error_text.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "ui/message_box_layout.h"
#include "ui/mouse.h"

#include <optional>
#include <string>

namespace {

namespace keys = platform::keys;

const std::string kMarker = "\xFE"; // the focus marker "■"

// clang-format off
struct BoxKind {
    int16_t offset;             // moves the first button 80 pixels right (kind 0)
    const char* firstCaption;
    const char* secondCaption;  // nullptr: one button only
    int16_t secondColumn;
};
const BoxKind kKinds[] = {
    {80, "OK",  nullptr,  0},
    {0,  "Yes", "No",     50},
    {0,  "OK",  "Cancel", 48},
};
// clang-format on

void PrintAt(int16_t row, int16_t column, const std::string& text) {
    MoveTextCursor(row, column);
    PrintText(text);
}

} // namespace

bool MessageBox(std::string_view text, int16_t kind) {
    using namespace message_box;
    const BoxKind& k = kKinds[kind >= 1 && kind <= 2 ? kind : 0];
    const bool twoButtons = k.secondCaption != nullptr;

    // 1-3: save the status strip and blank columns 1-79 of row 30, then save the box area.
    Block statusStrip, boxArea;
    ShowMouseCursor(0);
    SaveBlock(kStatusStrip, statusStrip);
    PrintAt(30, 1, std::string(79, ' '));
    SaveBlock(kBox.drawn, boxArea);

    // 4: background, the two frames and the band between them.
    FillBox(kBox.drawn, colour::kBackground);
    DrawBox(kOuterFrame, colour::kOutline);
    DrawBox(kInnerFrame, colour::kOutline);
    FloodFill(kBandX, kBandY, colour::kBoxFrame, colour::kOutline);

    // 5: the text, centred, in the colour the caller left.
    MoveTextCursor(kTextRow, RoundToInt(40.0f - static_cast<float>(text.size()) / 2.0f + 1.0f));
    PrintLine(text);

    // 6: captions, the focus marker on the first button, the button frames.
    const Control first = {Shifted(kFirstButton.drawn, k.offset), kFirstButton.confined,
                           Shifted(kFirstButton.hit, k.offset)};
    SetTextColour(colour::kText);
    PrintAt(kButtonRow, static_cast<int16_t>(k.offset / 8 + 29), k.firstCaption);
    SetTextColour(colour::kHighlight);
    PrintAt(kButtonRow, twoButtons ? kFirstMarkerColumn : kOkMarkerColumn, kMarker);
    DrawBox(first.drawn, colour::kOutline);
    if (twoButtons) {
        SetTextColour(colour::kText);
        PrintAt(kButtonRow, k.secondColumn, k.secondCaption);
        DrawBox(kSecondButton.drawn, colour::kOutline);
    }

    // 7: the pointer is shown and kept inside the box.
    SetTextColour(colour::kHighlight);
    ShowMouseCursor(1);
    ConfineMouse(kBox.confined);

    // The answer loop: each pass reads one key and the mouse (the polls), then Enter, a click
    // and Esc in that order, so a click overrides Enter and Esc overrides both.
    bool firstFocused = true; // the focus on the first button (OK, Yes)
    std::optional<bool> answer;
    while (!answer) {
        const std::string key = ReadKey();
        int16_t x, y, buttons;
        GetMouseState(x, y, buttons);
        if (twoButtons) {
            if (key == keys::kLeft && !firstFocused)
                firstFocused = true;
            else if (key == keys::kRight && firstFocused)
                firstFocused = false;
            else if (key == keys::kTab)
                firstFocused = !firstFocused;
            if (!key.empty()) {
                MoveTextCursor(kButtonRow, kFirstMarkerColumn);
                PrintLine(firstFocused ? kMarker : " ");
                MoveTextCursor(kButtonRow, kSecondMarkerColumn);
                PrintLine(firstFocused ? " " : kMarker);
            }
        }
        if (key == keys::kEnter) answer = firstFocused;
        if (LeftButtonDown() != 0) {
            if (Inside(first.hit, x, y))
                answer = true;
            else if (twoButtons && Inside(kSecondButton.hit, x, y))
                answer = false;
        }
        if (key == keys::kEsc) answer = false;
    }

    // Closing: wait for the button to be let go, put back what the box covered.
    WaitLeftRelease();
    ShowMouseCursor(0);
    RestoreBlock(kBox.drawn.left, kBox.drawn.top, boxArea);
    RestoreBlock(kStatusStrip.left, kStatusStrip.top, statusStrip);
    ShowMouseCursor(1);
    ConfineMouse(kWholeScreen);
    return *answer;
}

void ShowErrorBoxes(int16_t code, int16_t readingSettings, std::string_view reason) {
    MessageBox("ERROR: " + ErrorMessageText(code, readingSettings), 0);
    if (!reason.empty()) MessageBox(reason.substr(0, kReasonLength), 0);
}
