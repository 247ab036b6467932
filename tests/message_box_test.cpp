// The message box as a user works it: answers by key and by click for the three kinds, its
// layout read back from the screen while it is open, and the screen it leaves behind.
#include "platform/platform.h"
#include "support/screen_text.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::gSurface;
using platform::PixelAt;

namespace {

const std::string kLeft("\0K", 2), kRight("\0M", 2), kF1("\0;", 2);

// A busy screen under the box: stripes over the box area, texts, and a status line.
void DrawBusyScreen() {
    EnterGraphicsMode();
    for (int16_t y = 0; y < 480; y += 3)
        DrawLine(0, y, 639, y, static_cast<int16_t>(1 + y % 14));
    for (int16_t x = 0; x < 640; x += 7)
        DrawLine(x, 180, x + 20, 300, 10);
    SetTextColour(7);
    MoveTextCursor(14, 1);
    PrintText("Row fourteen text that the box covers and must give back.");
    MoveTextCursor(30, 1);
    PrintText("Select function.");
    MoveTextCursor(30, 75);
    PrintText("tail80"); // reaches column 80, which the box does not blank
}

void ExpectScreenGivenBack(const std::array<uint8_t, 640 * 480>& before, const char* what) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Pixel row 464, the top of text row 30, keeps the blank of the 79 spaces.
            const uint8_t expected = (y == 464 && x < 632) ? 0 : before[y * 640 + x];
            ASSERT_EQ(PixelAt(x, y), expected) << what << " at " << x << "," << y;
        }
}

void ExpectPointerFree() {
    int16_t x, y, buttons;
    SetMousePosition(639, 479);
    GetMouseState(x, y, buttons);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    SetMousePosition(0, 0);
    GetMouseState(x, y, buttons);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(MessageBox, KeysAnswerByKind) {
    struct Case {
        int16_t kind;
        std::vector<std::string> keys;
        float answer;
    };
    // clang-format off
    const Case cases[] = {
        {0, {"\r"},                      -1},
        {0, {"\x1B"},                    0},
        {0, {kRight, "\r"},              -1},   // kind 0 ignores Left, Right and Tab
        {0, {"\t", "\r"},                -1},
        {0, {kLeft, "x", kF1, "\r"},     -1},
        {1, {"\r"},                      -1},
        {1, {kRight, "\r"},              0},
        {2, {kRight, "\r"},              0},
        {1, {"\t", "\t", "\r"},          -1},
        {2, {"\t", "\t", "\r"},          -1},
        {2, {"\t", "\r"},                0},
        {1, {kLeft, "\r"},               -1},   // Left on the first button changes nothing
        {2, {kRight, kRight, kLeft, "\r"}, -1},
        {1, {kRight, "y", kF1, "\r"},    0},    // other keys leave the focus
        {1, {"\x1B"},                    0},
        {2, {"\x1B"},                    0},
    };
    // clang-format on
    for (const Case& c : cases) {
        DrawBusyScreen();
        SetTextColour(12);
        const auto before = gSurface.pixels;
        for (const std::string& key : c.keys)
            platform::QueueKey(key);
        EXPECT_EQ(MessageBox("Do you really want to quit?", c.kind), c.answer)
            << c.kind << " " << c.keys.size();
        EXPECT_EQ(ReadKey(), "") << "every key is read, one a pass";
        ExpectScreenGivenBack(before, "after a key");
        EXPECT_EQ(gScreen.currentColour, 15);
        ExpectPointerFree();
    }
}

} // namespace
