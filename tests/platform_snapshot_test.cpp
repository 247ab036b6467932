// Snapshots: a palette PNG with the 16 VGA colours, each pixel its colour index.
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/snapshot.h"
#include "platform/surface.h"
#include "support/run_program.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// What ReadPng found in a file: ok turns true only after the whole image has been read, so a test
// checks it before the other fields.
struct PngRead {
    bool ok = false;
    int width = 0, height = 0, colourType = -1, bitDepth = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;
};

PngRead ReadPng(const std::string& path) {
    PngRead r;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given above, libpng reports a failure by jumping back here, so a
    // damaged file frees the reader, closes the file and returns ok false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        r.ok = false;
        return r;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    r.width = static_cast<int>(png_get_image_width(png, info));
    r.height = static_cast<int>(png_get_image_height(png, info));
    r.colourType = png_get_color_type(png, info);
    r.bitDepth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    // The palette belongs to libpng and goes with the read struct, so the entries are copied out
    // before that is destroyed.
    if (png_get_PLTE(png, info, &palette, &entries)) r.palette.assign(palette, palette + entries);
    // Unpacks depths below 8 bits to one byte per pixel, which the buffer of width * height bytes
    // relies on; bitDepth was read before and keeps the file's own depth.
    png_set_packing(png);
    png_read_update_info(png, info);
    r.pixels.resize(static_cast<size_t>(r.width) * r.height);
    // libpng writes through row pointers into the one buffer: at width 640, row 2 starts at byte
    // 1280.
    std::vector<png_bytep> rows(r.height);
    for (int y = 0; y < r.height; ++y)
        rows[y] = r.pixels.data() + static_cast<size_t>(y) * r.width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    r.ok = true;
    return r;
}

class Snapshot : public ::testing::Test {};

// The pattern gives (1,0) colour 3 and (0,1) colour 7, so swapped axes differ; x / 16 makes (16,0)
// colour 1 where (0,0) has 0.
TEST_F(Snapshot, PaletteAndPixelsAreExact) {
    std::string error;
    ASSERT_TRUE(platform::StartHeadless("", error));
    // A pattern in which a swapped coordinate, a shifted row or a lost colour shows.
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            platform::SetPixel(x, y, static_cast<uint8_t>((x * 3 + y * 7 + x / 16) % 16));
    int16_t a = 1, b = 0, c = 0, d = 0; // a pointer shown over the surface is not in the picture
    platform::CallMouseDriver(a, b, c, d);
    std::string path = run_program::MakeTempDir("snapshot") + "/shot.png";
    ASSERT_TRUE(platform::WriteSnapshotPng(path));

    PngRead png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // Packs the channels as 0xRRGGBB, so 0x55, 0x55, 0xFF becomes 0x5555FF.
        uint32_t rgb =
            (png.palette[i].red << 16) | (png.palette[i].green << 8) | png.palette[i].blue;
        EXPECT_EQ(rgb, platform::kPalette[i]) << "palette entry " << i;
    }
    EXPECT_EQ(platform::kPalette[9], 0x5555FFu);  // light blue, the message box frame
    EXPECT_EQ(platform::kPalette[14], 0xFFFF55u); // yellow, the description entry
    // Equal sizes must hold before the loop indexes both buffers.
    ASSERT_EQ(png.pixels.size(), platform::CurrentSurface().pixels.size());
    // Counting mismatches gives one failure instead of one per wrong pixel.
    int wrong = 0;
    for (size_t i = 0; i < png.pixels.size(); ++i)
        wrong += png.pixels[i] != platform::CurrentSurface().pixels[i];
    EXPECT_EQ(wrong, 0);
}

TEST_F(Snapshot, UnwritablePathFails) {
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(platform::WriteSnapshotPng("/nonexistent-folder/shot.png"));
}

} // namespace
