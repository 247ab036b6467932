#pragma once
// The cells of the 80 x 30 text layer, shared by the text layer and the line entry only.
#include <cstdint>

namespace text_cells {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 30;
constexpr int kScrollRows = 29; // rows 1-29 scroll; row 30 never does
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kTextScreenRows = 25; // the text screen before and after the surface

// The glyph painted whole in currentColour on colour 0.
void PaintCell(int row, int column, uint8_t code);
// The glyph combined with the cell by exclusive or in currentColour (the entry's cursor mark);
// a cell off the layer is left alone.
void XorCell(int row, int column, uint8_t code);
// Rows 1-29 move up one text row; row 29 becomes colour 0; row 30 stays.
void ScrollTextRows();
// The cursor to column 1 of the next row, scrolling from row 29 or 30; on the text screen the
// line printed so far is handed on whole.
void LineEnd();

} // namespace text_cells
