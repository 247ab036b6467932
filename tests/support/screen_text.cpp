// Reading the surface back as text: each 8 x 16 cell's lit pixels matched against the glyphs.
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/glyphs.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace screen_test {

namespace {

// Turns a drawn surface back into text and facts that tests can compare. CellCharacter reduces a
// cell to a bit mask and looks for the glyph with the same mask; CellsText and RowText string such
// cells together, and the checks for menu, viewer, box text and page number build on those. Other
// helpers look at single pixels, for the cursor, the trace or a box's edges. LoadSnapshot fills a
// surface from a PNG file, so saved pictures go through the same readers. Rows and columns of
// cells count from 1, pixels from 0.
constexpr int kCellWidth = 8, kCellHeight = 16;

using CellMask = std::array<uint8_t, kCellHeight>;

CellMask MaskOf(const platform::Surface& surface, int row, int column) {
    CellMask mask{};
    // Row 2, column 3 starts at pixel x 16, y 16.
    const int left = kCellWidth * (column - 1), top = kCellHeight * (row - 1);
    for (int r = 0; r < kCellHeight; ++r)
        for (int b = 0; b < kCellWidth; ++b)
            if (surface.pixels[(top + r) * platform::kScreenWidth + left + b] != 0)
                mask[r] |= static_cast<uint8_t>(0x80 >> b);
    return mask;
}

// Glyphs tried in this order, so that a shape two codes share reads as the plain one.
std::vector<int> SearchOrder() {
    std::vector<int> order;
    for (int c = 33; c < 127; ++c)
        order.push_back(c);
    for (int c = 128; c < 256; ++c)
        order.push_back(c);
    for (int c = 1; c < 32; ++c)
        order.push_back(c);
    order.push_back(127);
    return order;
}

char CellCharacter(const platform::Surface& surface, int row, int column) {
    static const std::vector<int> order = SearchOrder();
    const CellMask mask = MaskOf(surface, row, column);
    bool blank = true;
    for (uint8_t bits : mask)
        blank = blank && bits == 0;
    // Blank cells are settled before the search, whose list leaves out codes 0 and 32.
    if (blank) return ' ';
    for (int code : order) {
        bool same = true;
        for (int r = 0; r < kCellHeight && same; ++r)
            same = platform::kGlyphs[code][r] == mask[r];
        if (same) return static_cast<char>(code);
    }
    // An unknown shape reads as '?', the same as a real question mark.
    return '?';
}

} // namespace

std::string RowText(const platform::Surface& surface, int row) {
    return CellsText(surface, row, 1, 80);
}

std::string CellsText(const platform::Surface& surface, int row, int first, int last) {
    // One byte per cell, so index i of the result is column first + i.
    std::string text;
    for (int column = first; column <= last; ++column)
        text.push_back(CellCharacter(surface, row, column));
    return text;
}

// Gives the first nonzero colour found, scanning from the top left, or -1 for a blank cell; 0 is
// never returned.
int CellColour(const platform::Surface& surface, int row, int column) {
    const int left = kCellWidth * (column - 1), top = kCellHeight * (row - 1);
    for (int r = 0; r < kCellHeight; ++r)
        for (int b = 0; b < kCellWidth; ++b) {
            uint8_t colour = surface.pixels[(top + r) * platform::kScreenWidth + left + b];
            if (colour != 0) return colour;
        }
    return -1;
}

bool LoadSnapshot(const std::string& path, platform::Surface& surface) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    if (image.width != platform::kScreenWidth || image.height != platform::kScreenHeight) {
        // Releases what the begin call allocated, since png_image_finish_read, which would do so,
        // is not reached.
        png_image_free(&image);
        return false;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    // Each pixel's colour must be one of the palette's exactly.
    auto loaded = std::make_unique<platform::Surface>();
    for (size_t i = 0; i < loaded->pixels.size(); ++i) {
        // Packs three bytes as 0xRRGGBB: 0x55, 0xFF, 0x00 become 0x55FF00.
        const uint32_t colour = static_cast<uint32_t>(rgb[3 * i]) << 16 |
                                static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        int index = -1;
        for (int c = 0; c < 16 && index < 0; ++c)
            if (platform::kPalette[c] == colour) index = c;
        if (index < 0) return false;
        loaded->pixels[i] = static_cast<uint8_t>(index);
    }
    // Copied only once every pixel has matched, so a failed load leaves the caller's surface as it
    // was.
    surface = *loaded;
    return true;
}

std::string ScreenDump(const platform::Surface& surface) {
    std::string dump;
    for (int row = 1; row <= 30; ++row) {
        if (row > 1) dump += '\n';
        // Converted last, because a character may take several bytes in UTF-8 and cell positions
        // would no longer match.
        dump += platform::Cp437ToUtf8(RowText(surface, row));
    }
    return dump;
}

platform::Surface SnapshotAt(const std::string& path) {
    platform::Surface surface;
    // When loading fails the test goes on with this blank surface, after the failure is recorded.
    surface.pixels.fill(0);
    EXPECT_TRUE(LoadSnapshot(path, surface)) << "no snapshot " << path;
    return surface;
}

bool RowHas(const platform::Surface& s, int row, const std::string& text) {
    return RowText(s, row).find(text) != std::string::npos;
}

std::string BoxText(const platform::Surface& s) {
    std::string row = RowText(s, 14);
    // Indices 16 to 63 are columns 17 to 64. Spaces at both ends are cut, and a blank stretch
    // gives an empty string.
    size_t first = row.find_first_not_of(' ', 16), last = row.find_last_not_of(' ', 63);
    return first == std::string::npos || first > 63 ? "" : row.substr(first, last - first + 1);
}

bool HasBox(const platform::Surface& s) {
    return Pixel(s, 121, 230) == 15 && Pixel(s, 519, 230) == 15;
}

bool IsMenu(const platform::Surface& s) {
    return CellsText(s, 1, 34, 45) == "Tracelog 1.0" &&
           CellsText(s, 30, 1, 16) == "Select function." && CellsText(s, 10, 32, 36) == "Start" &&
           Pixel(s, 215, 111) == 7 && !HasBox(s);
}

bool IsViewer(const platform::Surface& s) {
    // Codes 27 and 26 are the left and right arrows of code page 437, read back as those bytes.
    return CellsText(s, 30, 1, 20) == "\x1b,\x1a=select page   CT";
}

std::string PageNumber(const platform::Surface& s) {
    std::string cells = CellsText(s, 1, 17, 20);
    cells.erase(std::remove(cells.begin(), cells.end(), ' '), cells.end());
    return cells;
}

int CursorX(const platform::Surface& s) {
    // Three heights must all show the cursor's colour, so one stray pixel does not count. The
    // leftmost such x is returned, or -1.
    for (int x = 40; x <= 560; ++x)
        if (Pixel(s, x, 30) == kCursor && Pixel(s, x, 380) == kCursor &&
            Pixel(s, x, 200) == kCursor)
            return x;
    return -1;
}

int TraceY(const platform::Surface& s, int x) {
    // y grows downwards, so this is the topmost trace pixel in the column.
    for (int y = 25; y <= 385; ++y)
        if (Pixel(s, x, y) == kTrace) return y;
    return -1;
}

double ReadOutValue(const platform::Surface& s) {
    std::string cells = CellsText(s, 26, 30, 40);
    try {
        // stod skips leading spaces and stops after the number, so "  12.5 V" gives 12.5. It
        // throws when no number is there.
        return std::stod(cells);
    } catch (const std::exception&) {
        ADD_FAILURE() << "no read-out in \"" << cells << "\"";
        return 0;
    }
}

::testing::AssertionResult SameIn(const platform::Surface& a, const platform::Surface& b, int x0,
                                  int y0, int x1, int y1) {
    // Both corners belong to the area: x0 = 0 and x1 = 7 compare eight columns. The search goes
    // row by row and stops at the first difference.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (Pixel(a, x, y) != Pixel(b, x, y))
                return ::testing::AssertionFailure()
                       << "first difference at x " << x << ", y " << y << ": " << Pixel(a, x, y)
                       << " against " << Pixel(b, x, y);
    return ::testing::AssertionSuccess();
}

} // namespace screen_test
