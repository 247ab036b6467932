// Snapshots of the surface: an 8-bit palette PNG whose 16 palette entries are the VGA colours,
// so that each pixel's value is its colour index. The pointer is never in it: the pointer is
// drawn over the window, not into the surface.
#include "platform/snapshot.h"

#include "platform/surface.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace platform {

namespace {

struct PngWriter {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// libpng reports a failure by jumping back here; nothing with a destructor lives in between.
bool WritePng(PngWriter& w, const std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, w.file);
    png_set_compression_level(w.png, 1); // snapshots are many and small; speed over size
    png_set_IHDR(w.png, w.info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i].red = static_cast<png_byte>(kPalette[i] >> 16);
        palette[i].green = static_cast<png_byte>(kPalette[i] >> 8);
        palette[i].blue = static_cast<png_byte>(kPalette[i]);
    }
    png_set_PLTE(w.png, w.info, palette, 16);
    png_write_info(w.png, w.info);
    png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
    png_write_end(w.png, nullptr);
    return true;
}

} // namespace

bool WriteSnapshotPng(const std::string& path) {
    // Colour indexes above 15 would point past the palette: keep the low four bits, as the
    // VGA adapter's four planes would.
    const Surface& surface = CurrentSurface();
    std::vector<png_byte> pixels(surface.pixels.begin(), surface.pixels.end());
    for (png_byte& p : pixels)
        p &= 0x0F;
    std::vector<png_bytep> rows(kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        rows[y] = pixels.data() + y * kScreenWidth;

    PngWriter w;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) return false;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w.png) return false;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return false;
    bool ok = WritePng(w, rows);
    if (ok) ok = std::fflush(w.file) == 0 && !std::ferror(w.file);
    return ok;
}

} // namespace platform
