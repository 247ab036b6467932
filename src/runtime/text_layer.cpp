// The 80 x 30 text layer over the surface: opaque character cells, the cursor with its wrap at
// column 81, the scroll of rows 1-29 (row 30 never scrolls), the control characters, and the
// 80 x 25 text screen before and after the graphics surface, handed to the platform by lines.
#include "runtime/text_cells.h"

#include "platform/glyphs.h"
#include "platform/machine.h"
#include "platform/surface.h"
#include "runtime/error_codes.h"
#include "runtime/runtime_state.h"

#include <algorithm>
#include <cstring>

using platform::kScreenWidth;

namespace text_cells {

void PaintCell(int row, int column, uint8_t code) {
    const int left = kCellWidth * (column - 1), top = kCellHeight * (row - 1);
    const uint8_t colour = static_cast<uint8_t>(gRuntime.screen.currentColour);
    uint8_t* pixels = platform::DrawingRows(top, top + kCellHeight);
    for (int r = 0; r < kCellHeight; ++r) {
        const uint8_t bits = platform::kGlyphs[code][r];
        uint8_t* line = &pixels[(top + r) * kScreenWidth + left];
        for (int b = 0; b < kCellWidth; ++b)
            line[b] = (bits & (0x80 >> b)) ? colour : 0;
    }
}

// The glyph combined with the cell by exclusive or in currentColour (the entry's cursor mark).
void XorCell(int row, int column, uint8_t code) {
    if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) return;
    const int left = kCellWidth * (column - 1), top = kCellHeight * (row - 1);
    const uint8_t colour = static_cast<uint8_t>(gRuntime.screen.currentColour);
    uint8_t* pixels = platform::DrawingRows(top, top + kCellHeight);
    for (int r = 0; r < kCellHeight; ++r) {
        const uint8_t bits = platform::kGlyphs[code][r];
        uint8_t* line = &pixels[(top + r) * kScreenWidth + left];
        for (int b = 0; b < kCellWidth; ++b)
            if (bits & (0x80 >> b)) line[b] ^= colour;
    }
}

// Rows 1-29 move up one text row; row 29 becomes colour 0; row 30 stays.
void ScrollTextRows() {
    uint8_t* pixels = platform::DrawingPixels();
    const size_t rowBytes = static_cast<size_t>(kScreenWidth) * kCellHeight;
    std::memmove(pixels, pixels + rowBytes, rowBytes * (kScrollRows - 1));
    std::memset(pixels + rowBytes * (kScrollRows - 1), 0, rowBytes);
}

} // namespace text_cells

namespace {

using namespace text_cells;

void TextScreenLineEnd() {
    platform::WriteTextScreenLine(gRuntime.screen.textScreenLine);
    gRuntime.screen.textScreenLine.clear();
    gRuntime.screen.cursorColumn = 1;
    if (gRuntime.screen.cursorRow < kTextScreenRows) ++gRuntime.screen.cursorRow;
}

// One character drawn at textCursor: wrap first when the row is full, then paint and advance.
void PutGlyph(uint8_t code) {
    if (gRuntime.screen.cursorColumn > kTextColumns) LineEnd();
    if (gRuntime.screen.graphics)
        PaintCell(gRuntime.screen.cursorRow, gRuntime.screen.cursorColumn, code);
    else
        gRuntime.screen.textScreenLine.push_back(static_cast<char>(code));
    ++gRuntime.screen.cursorColumn;
}

void PutCharacter(uint8_t code) {
    switch (code) {
    case 7:
        platform::Beep();
        break;
    case 9: // spaces up to the next tab column: 9, 17, 25, ...
        do
            PutGlyph(' ');
        while ((gRuntime.screen.cursorColumn - 1) % 8 != 0);
        break;
    case 10:
    case 13:
        LineEnd();
        break;
    case 11:
        gRuntime.screen.cursorRow = gRuntime.screen.cursorColumn = 1;
        break;
    case 12:
        if (gRuntime.screen.graphics) {
            std::memset(platform::DrawingPixels(), 0,
                        static_cast<size_t>(kScreenWidth) * kCellHeight * kScrollRows);
        }
        gRuntime.screen.cursorRow = gRuntime.screen.cursorColumn = 1;
        break;
    case 28:
        gRuntime.screen.cursorColumn =
            std::min<int16_t>(gRuntime.screen.cursorColumn + 1, kTextColumns + 1);
        break;
    case 29:
        gRuntime.screen.cursorColumn = std::max<int16_t>(gRuntime.screen.cursorColumn - 1, 1);
        break;
    case 30:
        gRuntime.screen.cursorRow = std::max<int16_t>(gRuntime.screen.cursorRow - 1, 1);
        break;
    case 31:
        gRuntime.screen.cursorRow = std::min<int16_t>(
            gRuntime.screen.cursorRow + 1, gRuntime.screen.graphics ? kTextRows : kTextScreenRows);
        break;
    default:
        PutGlyph(code);
        break;
    }
}

} // namespace

namespace text_cells {

void LineEnd() {
    if (!gRuntime.screen.graphics) {
        TextScreenLineEnd();
        return;
    }
    if (gRuntime.screen.cursorRow >= kScrollRows) {
        ScrollTextRows();
        gRuntime.screen.cursorRow = kScrollRows;
    } else {
        ++gRuntime.screen.cursorRow;
    }
    gRuntime.screen.cursorColumn = 1;
}

} // namespace text_cells

using namespace text_cells;

void SetTextColour(int16_t colour) {
    if (colour < 0 || colour > 15) RaiseError(ErrorCode::kIllegalFunctionCall);
    gRuntime.screen.currentColour = colour;
}

void MoveTextCursor(int16_t row, int16_t column) {
    const int rows = gRuntime.screen.graphics ? kTextRows : kTextScreenRows;
    if (row < 1 || row > rows || column < 1 || column > kTextColumns)
        RaiseError(ErrorCode::kIllegalFunctionCall);
    gRuntime.screen.cursorRow = row;
    gRuntime.screen.cursorColumn = column;
}

void PrintText(std::string_view text) {
    // A text that does not fit in what is left of the row starts on a new row.
    const size_t columnsLeft = static_cast<size_t>(kTextColumns + 1 - gRuntime.screen.cursorColumn);
    if (text.size() > columnsLeft && gRuntime.screen.cursorColumn != 1) LineEnd();
    for (char c : text)
        PutCharacter(static_cast<uint8_t>(c));
}

void PrintLine(std::string_view text) {
    PrintText(text);
    LineEnd();
}
