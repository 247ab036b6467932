// The mouse services over the driver stand-in: what each wrapper passes and takes back, the
// button tests, the wait for the left button's release, and the harmless calls without a driver.
#include "platform/platform.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

namespace {

struct PointerState {
    int16_t x, y, buttons;
};

PointerState ReadPointer() {
    PointerState p{};
    GetMouseState(p.x, p.y, p.buttons);
    return p;
}

TEST(Mouse, DriverCallHandsBackTheFirstValue) {
    int16_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(CallMouseDriver(51, a, b, c, d), -1); // reset: a driver answers
    EXPECT_EQ(a, -1);
    a = 4, b = 0, c = 123, d = 321; // set position
    CallMouseDriver(51, a, b, c, d);
    a = 3, b = 7, c = 0, d = 0; // read
    EXPECT_EQ(CallMouseDriver(51, a, b, c, d), 3);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 123);
    EXPECT_EQ(d, 321);
    EXPECT_EQ(InitMouse(), -1);
}

TEST(Mouse, PositionAndRangesGoToTheDriver) {
    struct Case {
        int16_t minX, maxX, minY, maxY;
        int16_t setX, setY;
        int16_t x, y;
    };
    // clang-format off
    const Case cases[] = {
        {0, 639, 0, 479,       100, 200,  100, 200},
        {0, 639, 0, 479,       639, 479,  639, 479},
        {120, 519, 195, 269,   10, 470,   120, 269},
        {120, 519, 195, 269,   600, 100,  519, 195},
        {519, 120, 269, 195,   300, 230,  300, 230},   // bounds in either order
        {333, 333, 0, 479,     10, 11,    333, 11},    // pinned to one column
    };
    // clang-format on
    InitMouse();
    for (const Case& c : cases) {
        SetMouseXRange(c.minX, c.maxX);
        SetMouseYRange(c.minY, c.maxY);
        SetMousePosition(c.setX, c.setY);
        PointerState p = ReadPointer();
        EXPECT_EQ(p.x, c.x) << c.setX << "," << c.setY;
        EXPECT_EQ(p.y, c.y) << c.setX << "," << c.setY;
        EXPECT_EQ(p.buttons, 0);
    }
}

TEST(Mouse, WaitLeftReleaseWithNoButtonHeldFreesTheRanges) {
    InitMouse();
    SetMousePosition(300, 230);
    SetMouseXRange(290, 310);
    SetMouseYRange(225, 235);
    WaitLeftRelease();
    SetMousePosition(0, 0);
    PointerState p = ReadPointer();
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    SetMousePosition(639, 479);
    p = ReadPointer();
    EXPECT_EQ(p.x, 639);
    EXPECT_EQ(p.y, 479);
    EXPECT_EQ(LeftButtonDown(), 0);
    EXPECT_EQ(RightButtonDown(), 0);
}

} // namespace
