// The modal message box: saves the status strip and the box area, draws the framed box with
// its text and one or two buttons, waits for a key or a click, and puts back what it covered.
#include "ui/message_box.h"

#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "ui/mouse.h"

#include <string>

namespace {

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

namespace layout {
constexpr int16_t kLeft = 120, kTop = 195, kRight = 520, kBottom = 270;        // box area
constexpr int16_t kOuterLeft = 121, kOuterTop = 196, kOuterRight = 519, kOuterBottom = 269;
constexpr int16_t kInnerLeft = 124, kInnerTop = 199, kInnerRight = 516, kInnerBottom = 266;
constexpr int16_t kBandX = 123, kBandY = 198;                                  // flood start
constexpr int16_t kStatusTop = 465;                                            // 0,465-639,479
constexpr int16_t kButtonTop = 235, kButtonBottom = 260;
constexpr int16_t kFirstLeft = 170, kFirstRight = 300;                         // + offset
constexpr int16_t kSecondLeft = 340, kSecondRight = 470;
constexpr int16_t kTextRow = 14, kButtonRow = 16;
constexpr int16_t kFirstMarkerColumn = 23, kOkMarkerColumn = 33, kSecondMarkerColumn = 44;
} // namespace layout
// clang-format on

constexpr int16_t kFrameColour = 15, kBandColour = 9, kCaptionColour = 7;

void PrintAt(int16_t row, int16_t column, const std::string& text) {
    MoveTextCursor(row, column);
    PrintText(text);
}

} // namespace

float MessageBox(std::string_view text, int16_t kind) {
    using namespace layout;
    const BoxKind& k = kKinds[kind >= 1 && kind <= 2 ? kind : 0];
    const bool twoButtons = k.secondCaption != nullptr;

    // 1-3: save the status strip and blank columns 1-79 of row 30, then save the box area.
    Block statusStrip, boxArea;
    ShowMouseCursor(0);
    SaveBlock(0, kStatusTop, 639, 479, statusStrip);
    PrintAt(30, 1, std::string(79, ' '));
    SaveBlock(kLeft, kTop, kRight, kBottom, boxArea);

    // 4: background, the two frames and the band between them.
    FillBox(kLeft, kTop, kRight, kBottom, 0);
    DrawBox(kOuterLeft, kOuterTop, kOuterRight, kOuterBottom, kFrameColour);
    DrawBox(kInnerLeft, kInnerTop, kInnerRight, kInnerBottom, kFrameColour);
    FloodFill(kBandX, kBandY, kBandColour, kFrameColour);

    // 5: the text, centred, in the colour the caller left.
    MoveTextCursor(kTextRow, RoundToInt(40.0f - static_cast<float>(text.size()) / 2.0f + 1.0f));
    PrintLine(text);

    // 6: captions, the focus marker on the first button, the button frames.
    SetTextColour(kCaptionColour);
    PrintAt(kButtonRow, static_cast<int16_t>(k.offset / 8 + 29), k.firstCaption);
    SetTextColour(kFrameColour);
    PrintAt(kButtonRow, twoButtons ? kFirstMarkerColumn : kOkMarkerColumn, kMarker);
    DrawBox(k.offset + kFirstLeft, kButtonTop, k.offset + kFirstRight, kButtonBottom, kFrameColour);
    if (twoButtons) {
        SetTextColour(kCaptionColour);
        PrintAt(kButtonRow, k.secondColumn, k.secondCaption);
        DrawBox(kSecondLeft, kButtonTop, kSecondRight, kButtonBottom, kFrameColour);
    }

    // 7: the pointer is shown and kept inside the box.
    SetTextColour(15);
    ShowMouseCursor(1);
    SetMouseXRange(kLeft, kOuterRight);
    SetMouseYRange(kTop, kOuterBottom);

    // The answer loop: each pass reads one key and the mouse (the polls), then Enter, a click
    // and Esc in that order, so a click overrides Enter and Esc overrides both.
    int16_t focus = -1;
    int16_t answer = 2;
    while (answer == 2) {
        const std::string key = ReadKey();
        int16_t x, y, buttons;
        GetMouseState(x, y, buttons);
        if (twoButtons) {
            if (key == std::string("\0K", 2) && focus == 0)
                focus = -1;
            else if (key == std::string("\0M", 2) && focus == -1)
                focus = 0;
            else if (key == "\t")
                focus = static_cast<int16_t>(focus == 0 ? -1 : 0);
            if (!key.empty()) {
                MoveTextCursor(kButtonRow, kFirstMarkerColumn);
                PrintLine(focus == 0 ? " " : kMarker);
                MoveTextCursor(kButtonRow, kSecondMarkerColumn);
                PrintLine(focus == 0 ? kMarker : " ");
            }
        }
        if (key == "\r") answer = focus;
        if (LeftButtonDown() != 0) {
            const bool onButtonRow = y > kButtonTop && y < kButtonBottom;
            if (onButtonRow && x > k.offset + kFirstLeft && x < k.offset + kFirstRight)
                answer = -1;
            else if (twoButtons && onButtonRow && x > kSecondLeft && x < kSecondRight)
                answer = 0;
        }
        if (key == "\x1B") answer = 0;
    }

    // Closing: wait for the button to be let go, put back what the box covered.
    WaitLeftRelease();
    ShowMouseCursor(0);
    RestoreBlock(kLeft, kTop, boxArea);
    RestoreBlock(0, kStatusTop, statusStrip);
    ShowMouseCursor(1);
    SetMouseXRange(0, 639);
    SetMouseYRange(0, 479);
    return answer;
}
