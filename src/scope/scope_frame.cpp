// The fixed parts of the scope screen: the cleared area above the status rows, the graticule
// with one vertical line per minute of the page, the Cancel button and the header texts; and
// the four arrow buttons below the graticule that the viewer reacts to.
#include "scope/scope_frame.h"

#include "runtime/numbers.h"
#include "runtime/program_types.h"
#include "runtime/screen.h"

#include <array>

namespace {

struct Stroke {
    int16_t x1, y1, x2, y2;
};

struct PageButton {
    int16_t left, top, right, bottom; // the outline, colour 15
    std::array<Stroke, 4> strokes;    // the arrow, colour 7
    int strokeCount;
};

// clang-format off
const std::array<PageButton, 4> kPageButtons = {{
    // double arrow left: previous page
    {40, 400, 60, 420,   {{{42, 410, 48, 404}, {42, 410, 48, 416}, {47, 410, 53, 404}, {47, 410, 53, 416}}}, 4},
    // double arrow right: next page
    {515, 400, 535, 420, {{{533, 410, 527, 404}, {533, 410, 527, 416}, {528, 410, 522, 404}, {528, 410, 522, 416}}}, 4},
    // arrow left: cursor one step left
    {63, 400, 83, 420,   {{{65, 410, 71, 404}, {65, 410, 71, 416}, {65, 410, 81, 410}, {}}}, 3},
    // arrow right: cursor one step right
    {492, 400, 512, 420, {{{510, 410, 504, 404}, {510, 410, 504, 416}, {494, 410, 510, 410}, {}}}, 3},
}};
// clang-format on

constexpr int16_t kGraticuleColour = 8;
constexpr int16_t kOutlineColour = 15;
constexpr int16_t kTextColour = 7;
constexpr int16_t kTitleColour = 10;

} // namespace

int16_t ShownPageSeconds(int16_t timePerPage) {
    return RoundToInt(timePerPage / 60.0) >= 1 ? timePerPage : int16_t(60);
}

void DrawScopeFrame(int16_t timePerPage) {
    FillBox(0, 0, 639, 431, 0); // text rows 1-27; the status rows 28-30 stay

    // One vertical line per minute. A page of half a minute or less (only a damaged recording
    // file carries one) is drawn as a page of one minute rather than divided by zero.
    int16_t minutes = RoundToInt(timePerPage / 60.0);
    if (minutes < 1) minutes = 1;
    for (int i = 0; i <= minutes; ++i) {
        int16_t x = RoundToInt(plot::kLeft + i * 495.0 / minutes);
        DrawLine(x, plot::kTop, x, plot::kBottom, kGraticuleColour);
    }
    for (int i = 0; i <= 8; ++i) {
        int16_t y = static_cast<int16_t>(plot::kTop + 45 * i); // y 205 is the zero line
        DrawLine(plot::kLeft, y, plot::kRight, y, kGraticuleColour);
    }

    // Cancel button: two outlines with the ring between them filled; the inside stays black.
    DrawBox(571, 408, 639, 438, kOutlineColour);
    DrawBox(575, 413, 635, 433, kOutlineColour);
    FloodFill(572, 409, kTextColour, kOutlineColour);

    SetTextColour(kTextColour);
    MoveTextCursor(27, 74);
    PrintLine("Cancel");
    MoveTextCursor(1, 11);
    PrintLine("Page:"); // the callers write the page number at column 17
    MoveTextCursor(1, 34);
    SetTextColour(kTitleColour);
    PrintLine("Tracelog 1.0");
    SetTextColour(kTextColour);
    MoveTextCursor(4, 70);
    PrintText("Port: ");
    PrintLine(gSettings.portName);
    MoveTextCursor(6, 70);
    PrintText("Time: ");
    PrintText(TrimmedNumberText(minutes));
    PrintLine("min");
}

void DrawPageButtons() {
    for (const PageButton& button : kPageButtons) {
        DrawBox(button.left, button.top, button.right, button.bottom, kOutlineColour);
        for (int i = 0; i < button.strokeCount; ++i) {
            const Stroke& s = button.strokes[i];
            DrawLine(s.x1, s.y1, s.x2, s.y2, kTextColour);
        }
    }
}
