#pragma once
// Reading the screen back as a user sees it: the text of the 80 x 30 cells (each 8 x 16 cell
// matched against the glyph table) and the colours of pixels, from the live surface or from a
// PNG snapshot.
#include "platform/surface.h"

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

} // namespace screen_test
