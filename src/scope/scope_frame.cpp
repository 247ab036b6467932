// The fixed parts of the scope screen: the cleared area above the status rows, the graticule
// with one vertical line per minute of the page, the Cancel button and the header texts; and
// the four arrow buttons below the graticule that the viewer reacts to.
#include "scope/scope_frame.h"

#include "runtime/colours.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "scope/scope_layout.h"

int16_t ShownPageSeconds(int16_t timePerPage) {
    return RoundToInt(timePerPage / 60.0) >= 1 ? timePerPage : int16_t(60);
}

void DrawScopeFrame(const std::string& portName, int16_t timePerPage) {
    using namespace scope;
    FillBox(kFrameArea, colour::kBackground); // text rows 1-27; the status rows 28-30 stay

    // One vertical line per minute. A page of half a minute or less (only a damaged recording
    // file carries one) is drawn as a page of one minute rather than divided by zero.
    int16_t minutes = RoundToInt(timePerPage / 60.0);
    if (minutes < 1) minutes = 1;
    for (int i = 0; i <= minutes; ++i) {
        int16_t x = RoundToInt(plot::kLeft + i * 495.0 / minutes);
        DrawLine(x, plot::kTop, x, plot::kBottom, colour::kGraticule);
    }
    for (int i = 0; i <= 8; ++i) {
        int16_t y = static_cast<int16_t>(plot::kTop + 45 * i); // y 205 is the zero line
        DrawLine(plot::kLeft, y, plot::kRight, y, colour::kGraticule);
    }

    // Cancel button: two outlines with the ring between them filled; the inside stays black.
    DrawBox(kCancelOuter, colour::kOutline);
    DrawBox(kCancel.drawn, colour::kOutline);
    FloodFill(kCancelRingX, kCancelRingY, colour::kRing, colour::kOutline);

    SetTextColour(colour::kText);
    MoveTextCursor(kCancelCaptionAt);
    PrintLine("Cancel");
    MoveTextCursor(kPageLabelAt);
    PrintLine("Page:"); // the callers write the page number after it
    MoveTextCursor(kTitleAt);
    SetTextColour(colour::kTitle);
    PrintLine("Tracelog 1.0");
    SetTextColour(colour::kText);
    MoveTextCursor(kPortAt);
    PrintText("Port: ");
    PrintLine(portName);
    MoveTextCursor(kTimeAt);
    PrintText("Time: ");
    PrintText(TrimmedNumberText(minutes));
    PrintLine("min");
}

void DrawPageButtons() {
    for (const scope::PageButton& button : scope::kPageButtons) {
        DrawBox(button.box.drawn, colour::kOutline);
        for (int i = 0; i < button.strokeCount; ++i) {
            const scope::Stroke& s = button.strokes[i];
            DrawLine(s.x1, s.y1, s.x2, s.y2, colour::kArrow);
        }
    }
}
