#pragma once
// The pieces the screens' layout tables are made of: pixel boxes, one row per control with
// where it is drawn, where it keeps the pointer and where a press counts, and text places.
#include "runtime/screen.h"

#include <cstdint>

// A pixel rectangle, both corners included.
struct PixelBox {
    int16_t left, top, right, bottom;
    friend constexpr bool operator==(const PixelBox&, const PixelBox&) = default;
};

// A control of a screen. The three boxes are often alike but not always the same; the tables
// say why where they differ.
struct Control {
    PixelBox drawn;    // the outline as it is drawn
    PixelBox confined; // the pointer's range while the screen waits on it
    PixelBox hit;      // a left press counts here, edges included
};

constexpr PixelBox kWholeScreen = {0, 0, 639, 479}; // the pointer's range when it is free
constexpr PixelBox kNoBox = {0, 0, -1, -1};         // holds no point: nothing to press

constexpr bool Inside(const PixelBox& box, int16_t x, int16_t y) {
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// The pixels strictly inside an outline.
constexpr PixelBox Interior(const PixelBox& box) {
    return {int16_t(box.left + 1), int16_t(box.top + 1), int16_t(box.right - 1),
            int16_t(box.bottom - 1)};
}

constexpr PixelBox Shifted(const PixelBox& box, int16_t dx) {
    return {int16_t(box.left + dx), box.top, int16_t(box.right + dx), box.bottom};
}

inline void DrawBox(const PixelBox& box, int16_t colour) {
    DrawBox(box.left, box.top, box.right, box.bottom, colour);
}

inline void FillBox(const PixelBox& box, int16_t colour) {
    FillBox(box.left, box.top, box.right, box.bottom, colour);
}

inline void SaveBlock(const PixelBox& box, Block& block) {
    SaveBlock(box.left, box.top, box.right, box.bottom, block);
}

// A text cell: row 1 to 30, column 1 to 80.
struct TextPlace {
    int16_t row, column;
};

inline void MoveTextCursor(const TextPlace& place) {
    MoveTextCursor(place.row, place.column);
}
