// The program's screen over the platform surface: the drawing operations with their rule for
// the last point, block save and restore, the 80 x 30 text layer with its cursor, wrap and
// scroll, the prompted line entry, the key read and the clock.
#include "ui/screen.h"

#include "platform/glyphs.h"
#include "platform/platform.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

ScreenState gScreen;

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

constexpr int kTextColumns = 80;
constexpr int kTextRows = 30;
constexpr int kScrollRows = 29; // rows 1-29 scroll; row 30 never does
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kTextScreenRows = 25; // the text screen before and after the surface

// The line being printed on the text screen, handed on whole at each line end.
std::string gTextScreenLine;

bool OnSurface(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

// A drawing colour: 0-15, or -1 for currentColour. Anything else raises 5.
uint8_t DrawingColour(int16_t colour) {
    if (colour == kCurrentColour) return static_cast<uint8_t>(gScreen.currentColour);
    if (colour < 0 || colour > 15) RaiseError(ErrorCode::kIllegalFunctionCall);
    return static_cast<uint8_t>(colour);
}

void TakePoint(int16_t x, int16_t y) {
    gScreen.lastX = x;
    gScreen.lastY = y;
}

// The smallest i in [lo, hi] for which the monotone test (false ... true) holds; hi + 1 if none.
template <typename Test>
long long FirstWhere(long long lo, long long hi, Test test) {
    while (lo <= hi) {
        long long mid = lo + (hi - lo) / 2;
        if (test(mid))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return lo;
}

// The counts k for which start + step * k (step 1 or -1) lies within 0 .. limit - 1.
void CountsWithin(long long start, int step, long long limit, long long& lo, long long& hi) {
    lo = step > 0 ? -start : start - (limit - 1);
    hi = step > 0 ? limit - 1 - start : start;
}

// A solid line from (x1, y1) to (x2, y2), both ends included. Step i along the major axis puts
// the minor coordinate at the nearest whole offset i * dMinor / n (halves away from the start),
// the pixels Bresenham's method gives. Only the steps that land on the surface are walked, so
// far-off end points cost nothing, and each drawn pixel lies where the unclipped line has it.
void DrawSegment(int x1, int y1, int x2, int y2, uint8_t colour) {
    platform::gSurface.changed = true;
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const long long n = std::max(adx, ady);
    if (n == 0) {
        if (OnSurface(x1, y1)) platform::PixelAt(x1, y1) = colour;
        return;
    }
    const bool xMajor = adx >= ady;
    const long long majorStart = xMajor ? x1 : y1, minorStart = xMajor ? y1 : x1;
    const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const long long minorDelta = xMajor ? ady : adx;
    const long long majorLimit = xMajor ? kScreenWidth : kScreenHeight;
    const long long minorLimit = xMajor ? kScreenHeight : kScreenWidth;
    auto offset = [&](long long i) { return (2 * i * minorDelta + n) / (2 * n); };

    // Steps whose major coordinate lies on the surface.
    long long lo, hi;
    CountsWithin(majorStart, majorStep, majorLimit, lo, hi);
    lo = std::max(lo, 0LL);
    hi = std::min(hi, n);
    if (lo > hi) return;
    // Offsets (non-decreasing in i) whose minor coordinate lies on the surface.
    long long offLo, offHi;
    CountsWithin(minorStart, minorStep, minorLimit, offLo, offHi);
    const long long first = FirstWhere(lo, hi, [&](long long i) { return offset(i) >= offLo; });
    const long long last = FirstWhere(lo, hi, [&](long long i) { return offset(i) > offHi; }) - 1;
    for (long long i = first; i <= last; ++i) {
        long long major = majorStart + majorStep * i;
        long long minor = minorStart + minorStep * offset(i);
        int x = static_cast<int>(xMajor ? major : minor);
        int y = static_cast<int>(xMajor ? minor : major);
        if (OnSurface(x, y)) platform::PixelAt(x, y) = colour;
    }
}

// ---- Text layer ----

void PaintCell(int row, int column, uint8_t code) {
    const int left = kCellWidth * (column - 1), top = kCellHeight * (row - 1);
    const uint8_t colour = static_cast<uint8_t>(gScreen.currentColour);
    for (int r = 0; r < kCellHeight; ++r) {
        const uint8_t bits = platform::kGlyphs[code][r];
        uint8_t* line = &platform::PixelAt(left, top + r);
        for (int b = 0; b < kCellWidth; ++b)
            line[b] = (bits & (0x80 >> b)) ? colour : 0;
    }
    platform::gSurface.changed = true;
}

// The glyph combined with the cell by exclusive or in currentColour (the entry's cursor mark).
void XorCell(int row, int column, uint8_t code) {
    if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) return;
    const int left = kCellWidth * (column - 1), top = kCellHeight * (row - 1);
    const uint8_t colour = static_cast<uint8_t>(gScreen.currentColour);
    for (int r = 0; r < kCellHeight; ++r) {
        const uint8_t bits = platform::kGlyphs[code][r];
        uint8_t* line = &platform::PixelAt(left, top + r);
        for (int b = 0; b < kCellWidth; ++b)
            if (bits & (0x80 >> b)) line[b] ^= colour;
    }
    platform::gSurface.changed = true;
}

// Rows 1-29 move up one text row; row 29 becomes colour 0; row 30 stays.
void ScrollTextRows() {
    uint8_t* pixels = platform::gSurface.pixels.data();
    const size_t rowBytes = static_cast<size_t>(kScreenWidth) * kCellHeight;
    std::memmove(pixels, pixels + rowBytes, rowBytes * (kScrollRows - 1));
    std::memset(pixels + rowBytes * (kScrollRows - 1), 0, rowBytes);
    platform::gSurface.changed = true;
}

void TextScreenLineEnd() {
    platform::WriteTextScreenLine(gTextScreenLine);
    gTextScreenLine.clear();
    gScreen.cursorColumn = 1;
    if (gScreen.cursorRow < kTextScreenRows) ++gScreen.cursorRow;
}

void LineEnd() {
    if (!gScreen.graphics) {
        TextScreenLineEnd();
        return;
    }
    if (gScreen.cursorRow >= kScrollRows) {
        ScrollTextRows();
        gScreen.cursorRow = kScrollRows;
    } else {
        ++gScreen.cursorRow;
    }
    gScreen.cursorColumn = 1;
}

// One character drawn at textCursor: wrap first when the row is full, then paint and advance.
void PutGlyph(uint8_t code) {
    if (gScreen.cursorColumn > kTextColumns) LineEnd();
    if (gScreen.graphics)
        PaintCell(gScreen.cursorRow, gScreen.cursorColumn, code);
    else
        gTextScreenLine.push_back(static_cast<char>(code));
    ++gScreen.cursorColumn;
}

void PutCharacter(uint8_t code) {
    switch (code) {
    case 7:
        platform::Beep();
        break;
    case 9: // spaces up to the next tab column: 9, 17, 25, ...
        do
            PutGlyph(' ');
        while ((gScreen.cursorColumn - 1) % 8 != 0);
        break;
    case 10:
    case 13:
        LineEnd();
        break;
    case 11:
        gScreen.cursorRow = gScreen.cursorColumn = 1;
        break;
    case 12:
        if (gScreen.graphics) {
            std::memset(platform::gSurface.pixels.data(), 0,
                        static_cast<size_t>(kScreenWidth) * kCellHeight * kScrollRows);
            platform::gSurface.changed = true;
        }
        gScreen.cursorRow = gScreen.cursorColumn = 1;
        break;
    case 28:
        gScreen.cursorColumn = std::min<int16_t>(gScreen.cursorColumn + 1, kTextColumns + 1);
        break;
    case 29:
        gScreen.cursorColumn = std::max<int16_t>(gScreen.cursorColumn - 1, 1);
        break;
    case 30:
        gScreen.cursorRow = std::max<int16_t>(gScreen.cursorRow - 1, 1);
        break;
    case 31:
        gScreen.cursorRow = std::min<int16_t>(gScreen.cursorRow + 1,
                                              gScreen.graphics ? kTextRows : kTextScreenRows);
        break;
    default:
        PutGlyph(code);
        break;
    }
}

} // namespace

void EnterGraphicsMode() {
    if (!platform::OpenDisplay()) RaiseError(ErrorCode::kIllegalFunctionCall);
    gTextScreenLine.clear();
    gScreen.graphics = true;
    ClearScreen();
    gScreen.currentColour = 15;
    gScreen.lastX = gScreen.lastY = 0;
}

void LeaveGraphicsMode() {
    platform::CloseDisplay();
    gScreen.graphics = false;
    gTextScreenLine.clear();
    gScreen.cursorRow = gScreen.cursorColumn = 1;
}

void ClearScreen() {
    platform::gSurface.pixels.fill(0);
    platform::gSurface.changed = true;
    gScreen.cursorRow = gScreen.cursorColumn = 1;
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const uint8_t c = DrawingColour(colour);
    TakePoint(x1, y1);
    TakePoint(x2, y2);
    DrawSegment(x1, y1, x2, y2, c);
}

void DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const uint8_t c = DrawingColour(colour);
    TakePoint(x1, y1);
    TakePoint(x2, y2);
    DrawSegment(x1, y1, x2, y1, c); // top (or bottom) side
    DrawSegment(x1, y2, x2, y2, c);
    DrawSegment(x1, y1, x1, y2, c); // left (or right) side
    DrawSegment(x2, y1, x2, y2, c);
}

void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const uint8_t c = DrawingColour(colour);
    TakePoint(x1, y1);
    TakePoint(x2, y2);
    const int left = std::max<int>(std::min(x1, x2), 0);
    const int right = std::min<int>(std::max(x1, x2), kScreenWidth - 1);
    const int top = std::max<int>(std::min(y1, y2), 0);
    const int bottom = std::min<int>(std::max(y1, y2), kScreenHeight - 1);
    platform::gSurface.changed = true;
    if (left > right || top > bottom) return;
    for (int y = top; y <= bottom; ++y)
        std::memset(&platform::PixelAt(left, y), c, static_cast<size_t>(right - left + 1));
}

void LineTo(int16_t x, int16_t y, int16_t colour) {
    DrawLine(gScreen.lastX, gScreen.lastY, x, y, colour);
}

void PlotPoint(int16_t x, int16_t y) {
    TakePoint(x, y);
    platform::gSurface.changed = true;
    if (OnSurface(x, y)) platform::PixelAt(x, y) = static_cast<uint8_t>(gScreen.currentColour);
}

// Every pixel reachable from the start by steps left, right, up and down without stepping onto
// the border colour takes the fill colour. An explicit stack of pixel indexes, no recursion.
void FloodFill(int16_t x, int16_t y, int16_t fillColour, int16_t borderColour) {
    const uint8_t fill = DrawingColour(fillColour);
    const uint8_t border = borderColour == kCurrentColour ? fill : DrawingColour(borderColour);
    TakePoint(x, y);
    if (!OnSurface(x, y) || platform::PixelAt(x, y) == border) return;
    platform::gSurface.changed = true;
    std::vector<bool> seen(static_cast<size_t>(kScreenWidth) * kScreenHeight, false);
    std::vector<int> stack{y * kScreenWidth + x};
    seen[static_cast<size_t>(stack.back())] = true;
    auto visit = [&](int px, int py) {
        const int index = py * kScreenWidth + px;
        if (seen[static_cast<size_t>(index)] || platform::gSurface.pixels[index] == border) return;
        seen[static_cast<size_t>(index)] = true;
        stack.push_back(index);
    };
    while (!stack.empty()) {
        const int index = stack.back();
        stack.pop_back();
        platform::gSurface.pixels[index] = fill;
        const int px = index % kScreenWidth, py = index / kScreenWidth;
        if (px > 0) visit(px - 1, py);
        if (px < kScreenWidth - 1) visit(px + 1, py);
        if (py > 0) visit(px, py - 1);
        if (py < kScreenHeight - 1) visit(px, py + 1);
    }
}

// The block is sized from the rectangle; a rectangle reaching off the surface raises 5.
void SaveBlock(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Block& block) {
    TakePoint(x1, y1);
    TakePoint(x2, y2);
    if (!OnSurface(x1, y1) || !OnSurface(x2, y2)) RaiseError(ErrorCode::kIllegalFunctionCall);
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    block.width = static_cast<int16_t>(std::abs(x2 - x1) + 1);
    block.height = static_cast<int16_t>(std::abs(y2 - y1) + 1);
    block.pixels.resize(static_cast<size_t>(block.width) * block.height);
    for (int r = 0; r < block.height; ++r)
        std::memcpy(&block.pixels[static_cast<size_t>(r) * block.width],
                    &platform::PixelAt(left, top + r), static_cast<size_t>(block.width));
}

void RestoreBlock(int16_t x, int16_t y, const Block& block) {
    TakePoint(x, y);
    const size_t size = static_cast<size_t>(std::max<int16_t>(block.width, 0)) *
                        static_cast<size_t>(std::max<int16_t>(block.height, 0));
    if (block.width < 1 || block.height < 1 || block.pixels.size() != size || x < 0 || y < 0 ||
        x + block.width > kScreenWidth || y + block.height > kScreenHeight)
        RaiseError(ErrorCode::kIllegalFunctionCall);
    for (int r = 0; r < block.height; ++r)
        std::memcpy(&platform::PixelAt(x, y + r),
                    &block.pixels[static_cast<size_t>(r) * block.width],
                    static_cast<size_t>(block.width));
    platform::gSurface.changed = true;
}

void SetTextColour(int16_t colour) {
    if (colour < 0 || colour > 15) RaiseError(ErrorCode::kIllegalFunctionCall);
    gScreen.currentColour = colour;
}

void MoveTextCursor(int16_t row, int16_t column) {
    const int rows = gScreen.graphics ? kTextRows : kTextScreenRows;
    if (row < 1 || row > rows || column < 1 || column > kTextColumns)
        RaiseError(ErrorCode::kIllegalFunctionCall);
    gScreen.cursorRow = row;
    gScreen.cursorColumn = column;
}

void PrintText(std::string_view text) {
    // A text that does not fit in what is left of the row starts on a new row.
    const size_t columnsLeft = static_cast<size_t>(kTextColumns + 1 - gScreen.cursorColumn);
    if (text.size() > columnsLeft && gScreen.cursorColumn != 1) LineEnd();
    for (char c : text)
        PutCharacter(static_cast<uint8_t>(c));
}

void PrintLine(std::string_view text) {
    PrintText(text);
    LineEnd();
}

std::string ReadKey() {
    std::string key;
    if (!platform::PollKey(key)) key.clear();
    return key;
}

float Clock() {
    const platform::TimeOfDay t = platform::LocalTimeOfDay();
    const long double seconds =
        (t.hours * 60.0L + t.minutes) * 60.0L + t.seconds + t.hundredths / 100.0L;
    return static_cast<float>(seconds);
}

std::string TimeOfDayText() {
    const platform::TimeOfDay t = platform::LocalTimeOfDay();
    // Rounded to the nearest second; the last half second of the day shows 00:00:00.
    long total = (t.hours * 60L + t.minutes) * 60L + t.seconds + (t.hundredths >= 50 ? 1 : 0);
    total %= 24L * 3600;
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

// ---- Line entry ----

namespace {

// clang-format off
namespace Scan {
constexpr uint8_t kF1 = 59, kF10 = 68;
constexpr uint8_t kHome = 71, kLeft = 75, kRight = 77, kEnd = 79, kIns = 82, kDel = 83;
constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117;
} // namespace Scan
// clang-format on

constexpr size_t kMaxEntry = 255;
constexpr uint8_t kFullBlock = 219, kLowerHalfBlock = 220;

bool IsWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the entry lies on the text layer. The entry fills the cells after the prompt row by
// row; each row it reaches is a segment, and a line end from row 29 or 30 scrolls rows 1-29
// (so the rows of earlier segments move up).
struct EntryLayout {
    std::vector<int> segmentRow; // the row of each segment; below 1 once scrolled away
    int startColumn = 1;         // column of segment 0; 81 when the prompt filled its row

    int SegmentCells(size_t segment) const {
        return segment == 0 ? kTextColumns + 1 - startColumn : kTextColumns;
    }

    // Entry position k lies on a row the entry has reached.
    bool Reached(size_t k) const {
        size_t cells = 0;
        for (size_t segment = 0; segment < segmentRow.size(); ++segment)
            cells += static_cast<size_t>(SegmentCells(segment));
        return k < cells;
    }

    // The cell of entry position k, making line ends (and scrolling) when k lies past the rows
    // reached so far.
    void CellOf(size_t k, int& row, int& column) {
        size_t segment = 0;
        size_t first = 0; // entry position of the segment's first cell
        while (k >= first + static_cast<size_t>(SegmentCells(segment))) {
            first += static_cast<size_t>(SegmentCells(segment));
            ++segment;
            if (segment == segmentRow.size()) {
                const int previous = segmentRow.back();
                if (previous >= kScrollRows) {
                    ScrollTextRows();
                    for (int& r : segmentRow)
                        if (r <= kScrollRows) --r;
                    segmentRow.push_back(kScrollRows);
                } else {
                    segmentRow.push_back(previous + 1);
                }
            }
        }
        row = segmentRow[segment];
        column = (segment == 0 ? startColumn : 1) + static_cast<int>(k - first);
    }
};

struct Entry {
    std::string text;
    size_t position = 0;
    bool insertMode = false;
    size_t shown = 0; // cells that show characters of the entry
    EntryLayout layout;
    bool markShown = false;
    size_t markPosition = 0;
    uint8_t markGlyph = kFullBlock;
};

// The mark alone makes no line end: at the place after column 80 of the last row reached (a
// text that fills the row exactly) it is not shown, so such a text does not scroll the screen.
void ToggleMark(Entry& e) {
    if (!e.layout.Reached(e.markPosition)) return;
    int row, column;
    e.layout.CellOf(e.markPosition, row, column);
    XorCell(row, column, e.markGlyph);
}

void HideMark(Entry& e) {
    if (!e.markShown) return;
    ToggleMark(e);
    e.markShown = false;
}

void ShowEntry(Entry& e) {
    HideMark(e);
    const size_t cells = std::max(e.shown, e.text.size());
    for (size_t k = 0; k < cells; ++k) {
        int row, column;
        e.layout.CellOf(k, row, column);
        if (row >= 1)
            PaintCell(row, column, k < e.text.size() ? static_cast<uint8_t>(e.text[k]) : ' ');
    }
    e.shown = e.text.size();
    e.markPosition = e.position;
    e.markGlyph = e.insertMode ? kLowerHalfBlock : kFullBlock;
    ToggleMark(e);
    e.markShown = true;
}

// A character entered at the position: replacing (overwrite) or pushing the rest (insert).
void EnterCharacter(Entry& e, char c) {
    const bool grows = e.insertMode || e.position == e.text.size();
    if (grows && e.text.size() >= kMaxEntry) {
        platform::Beep();
        return;
    }
    if (grows)
        e.text.insert(e.position, 1, c);
    else
        e.text[e.position] = c;
    ++e.position;
}

// One extended key (NUL + scan code). Returns false when the key has no function here.
bool ExtendedKey(Entry& e, uint8_t scan) {
    switch (scan) {
    case Scan::kLeft:
        e.insertMode = false;
        if (e.position > 0) --e.position;
        return true;
    case Scan::kRight:
        e.insertMode = false;
        if (e.position < e.text.size())
            ++e.position;
        else
            EnterCharacter(e, ' '); // Right at the end enters a space
        return true;
    case Scan::kHome:
        e.insertMode = false;
        e.position = 0;
        return true;
    case Scan::kEnd:
        e.insertMode = false;
        e.position = e.text.size();
        return true;
    case Scan::kCtrlLeft: // to the start of the previous word
        e.insertMode = false;
        while (e.position > 0 && !IsWordCharacter(e.text[e.position - 1]))
            --e.position;
        while (e.position > 0 && IsWordCharacter(e.text[e.position - 1]))
            --e.position;
        return true;
    case Scan::kCtrlRight: // to the start of the next word
        e.insertMode = false;
        while (e.position < e.text.size() && IsWordCharacter(e.text[e.position]))
            ++e.position;
        while (e.position < e.text.size() && !IsWordCharacter(e.text[e.position]))
            ++e.position;
        return true;
    case Scan::kCtrlEnd:
        e.insertMode = false;
        e.text.erase(e.position);
        return true;
    case Scan::kDel:
        if (e.position < e.text.size()) e.text.erase(e.position, 1);
        return true;
    case Scan::kIns:
        e.insertMode = !e.insertMode;
        return true;
    default:
        return scan >= Scan::kF1 && scan <= Scan::kF10; // ignored without the beep
    }
}

} // namespace

std::string InputLine(std::string_view prompt) {
    PrintText(prompt);
    Entry e;
    e.layout.segmentRow.push_back(gScreen.cursorRow);
    e.layout.startColumn = gScreen.cursorColumn;
    ShowEntry(e);
    for (;;) {
        const std::string key = ReadKey();
        if (key.empty()) continue; // an idle poll lets the platform wait
        if (key.size() == 2 && key[0] == '\0') {
            if (!ExtendedKey(e, static_cast<uint8_t>(key[1]))) platform::Beep();
        } else if (key.size() == 1) {
            switch (key[0]) {
            case 13: { // Enter: the cursor stays at the cell of the position, no line end
                e.insertMode = false;
                HideMark(e);
                int row = e.layout.segmentRow.back(), column = kTextColumns + 1;
                if (e.layout.Reached(e.position)) e.layout.CellOf(e.position, row, column);
                gScreen.cursorRow = static_cast<int16_t>(std::max(row, 1));
                gScreen.cursorColumn = static_cast<int16_t>(column);
                return e.text;
            }
            case 8: // Backspace; at the start it deletes the character at the position
                if (e.position > 0) {
                    --e.position;
                    e.text.erase(e.position, 1);
                } else if (!e.text.empty()) {
                    e.text.erase(0, 1);
                }
                break;
            case 27:
                e.insertMode = false;
                e.text.clear();
                e.position = 0;
                break;
            case 9: // spaces up to the next position that is a multiple of 8
                do {
                    const size_t before = e.position;
                    EnterCharacter(e, ' ');
                    if (e.position == before) break; // the text is full
                } while (e.position % 8 != 0);
                break;
            default:
                EnterCharacter(e, key[0]);
                break;
            }
        } else {
            platform::Beep();
        }
        ShowEntry(e);
    }
}
