// Numbers drawn from straight strokes, like a seven-segment display scaled by a size factor,
// so that labels sit at exact pixel places between the text cells; and the value-axis labels
// with the unit in the top left corner.
#include "scope/stroke_digits.h"

#include "runtime/numbers.h"
#include "runtime/screen.h"

#include <cmath>

namespace {

// The six corner points of a digit cell, in floating point until drawn.
struct Cell {
    double left, right, top, middle, bottom;
};

struct Point {
    double x, y;
};

// Every coordinate is rounded to the nearest pixel, ties to even, only when drawn.
int16_t Px(double v) {
    return RoundToInt(v);
}

void Line(const Point& a, const Point& b) {
    DrawLine(Px(a.x), Px(a.y), Px(b.x), Px(b.y), kCurrentColour);
}

void Box(const Point& a, const Point& b) {
    DrawBox(Px(a.x), Px(a.y), Px(b.x), Px(b.y), kCurrentColour);
}

void Path(std::initializer_list<Point> points) {
    for (const Point* p = points.begin(); p + 1 < points.end(); ++p)
        Line(p[0], p[1]);
}

// The strokes of each digit, in the corner points of its cell: a box is an outline from the
// top left to the bottom right corner, every other stroke a polyline.
void DrawDigit(char digit, const Cell& c) {
    const Point TL{c.left, c.top}, TR{c.right, c.top}, ML{c.left, c.middle};
    const Point MR{c.right, c.middle}, BL{c.left, c.bottom}, BR{c.right, c.bottom};
    // clang-format off
    switch (digit) {
    case '0': Box(TL, BR);                                   break;
    case '1': Path({TR, BR});                                break;
    case '2': Path({TL, TR, MR, ML, BL, BR});                break;
    case '3': Path({TL, TR, BR, BL});    Path({ML, MR});     break;
    case '4': Path({TL, ML, MR});        Path({TR, BR});     break;
    case '5': Path({TL, TR});            Path({TL, ML, MR, BR, BL}); break;
    case '6': Path({TR, TL, BL, BR, MR, ML});                break;
    case '7': Path({TL, TR, BR});                            break;
    case '8': Box(TL, BR);               Path({ML, MR});     break;
    case '9': Path({TL, TR, BR, BL});    Path({TL, ML, MR}); break;
    default:                                                 break; // sign, point, exponent
    }
    // clang-format on
}

} // namespace

void DrawStrokeNumber(float number, int16_t x, int16_t y, float size) {
    const std::string text = NumberText(number);
    // Cells are 5 x 10 units with an advance of 8 units; only a leading "-" is drawn.
    if (!text.empty() && text[0] == '-')
        Line({x + 0.0, y + 5.0 * size}, {x + 5.0 * size, y + 5.0 * size});
    for (size_t i = 0; i < text.size(); ++i) {
        const double left = RoundToInt(x + i * 8.0 * size);
        const Cell cell{left, left + 5.0 * size, double(y), y + 5.0 * size, y + 10.0 * size};
        DrawDigit(text[i], cell);
    }
}

void DrawValueAxis(float fullScale, const std::string& unitText) {
    MoveTextCursor(1, 2);
    PrintText(unitText);
    PrintLine("   ");
    // +fullScale, +fullScale/2, 0, -fullScale/2, -fullScale from the top edge down, each only
    // where it is a whole number.
    for (int k = -10; k <= 10; k += 5) {
        const double v = -k * double(fullScale) / 10;
        if (std::isfinite(v) && v == FloorToInt(v))
            DrawStrokeNumber(float(v), 5, RoundToInt(k * 17.5 + 200), 0.8f);
    }
}
