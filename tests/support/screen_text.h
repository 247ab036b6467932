#pragma once
// Reading the screen back as a user sees it: the text of the 80 x 30 cells (each 8 x 16 cell
// matched against the glyph table) and the colours of pixels, from the live surface or from a
// PNG snapshot.
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <string>

namespace screen_test {

// The 80 characters of text row 1-30 (CP437 bytes). A blank cell reads as ' '; a cell that
// matches no glyph (a line drawn across it, say) reads as '?'.
std::string RowText(const platform::Surface& surface, int row);
inline std::string RowText(int row) {
    return RowText(platform::CurrentSurface(), row);
}

// The text of columns first..last (1-based, inclusive) of a row.
std::string CellsText(const platform::Surface& surface, int row, int first, int last);
inline std::string CellsText(int row, int first, int last) {
    return CellsText(platform::CurrentSurface(), row, first, last);
}

// The colour of the glyph pixels in a cell (-1 for a blank cell).
int CellColour(const platform::Surface& surface, int row, int column);

// Reads a snapshot written by the platform (palette PNG) back into a surface.
bool LoadSnapshot(const std::string& path, platform::Surface& surface);

// The snapshot at path; a test failure and an all-black surface when it cannot be read.
platform::Surface SnapshotAt(const std::string& path);

// All 30 rows joined with '\n', as UTF-8, for failure messages.
std::string ScreenDump(const platform::Surface& surface);

constexpr int kTrace = 10;  // light green: the recorded trace
constexpr int kCursor = 15; // white: the viewer's cursor line

// The colour of the pixel at x, y.
inline int Pixel(const platform::Surface& s, int x, int y) {
    return s.pixels[y * platform::kScreenWidth + x];
}

// Whether a text stands anywhere in a row.
bool RowHas(const platform::Surface& s, int row, const std::string& text);

// The text of a message box (row 14 inside the frame), blanks around it taken away.
std::string BoxText(const platform::Surface& s);

// Whether a message box is open: its outer frame's sides at x 121 and 519.
bool HasBox(const platform::Surface& s);

// The main menu drawn in full (its grey panel, its status line), with no box over it (the
// box's outer frame would cross x 121 left of the panel).
bool IsMenu(const platform::Surface& s);

// The viewer: its key help on row 30.
bool IsViewer(const platform::Surface& s);

// The page number after "Page:" (row 1, from column 17), without blanks.
std::string PageNumber(const platform::Surface& s);

// The x of the white cursor line across the graticule (white at y 30, 200 and 380, where no
// other white is drawn), or -1 when none stands there.
int CursorX(const platform::Surface& s);

// The y of the trace in a pixel column of the graticule (the topmost trace pixel), or -1.
int TraceY(const platform::Surface& s, int x);

// The number of a read-out such as "  +1.116 V" (row 26 from column 30; 0 and a failure when
// there is none).
double ReadOutValue(const platform::Surface& s);

// Whether two screens are the same in the rectangle x0..x1, y0..y1 (inclusive); the first
// differing pixel in the message.
::testing::AssertionResult SameIn(const platform::Surface& a, const platform::Surface& b, int x0,
                                  int y0, int x1, int y1);

} // namespace screen_test
