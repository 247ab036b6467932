// The mouse services over the driver stand-in: what each wrapper passes and takes back, the
// button tests, the wait for the left button's release, and the harmless calls without a driver.
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/state.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts with no script and the pointer at rest, and leaves it so.
class Mouse : public ::testing::Test {
  protected:
    static void Start(const std::string& script) {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless(script, error)) << error;
    }
};

struct PointerState {
    int16_t x, y, buttons;
};

PointerState ReadPointer() {
    PointerState p{};
    GetMouseState(p.x, p.y, p.buttons);
    return p;
}

TEST_F(Mouse, DriverCallHandsBackTheFirstValue) {
    int16_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(CallMouseDriver(a, b, c, d), -1); // reset: a driver answers
    EXPECT_EQ(a, -1);
    a = 4, b = 0, c = 123, d = 321; // set position
    CallMouseDriver(a, b, c, d);
    a = 3, b = 7, c = 0, d = 0; // read
    EXPECT_EQ(CallMouseDriver(a, b, c, d), 3);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 123);
    EXPECT_EQ(d, 321);
    EXPECT_EQ(InitMouse(), -1);
}

TEST_F(Mouse, PositionAndRangesGoToTheDriver) {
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

TEST_F(Mouse, WaitLeftReleaseWithNoButtonHeldFreesTheRanges) {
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

TEST_F(Mouse, ButtonTestsNeedTheButtonAlone) {
    struct Case {
        const char* script;
        int16_t buttons, left, right;
    };
    // clang-format off
    const Case cases[] = {
        {"",                                0, 0,  0},
        {"down left",                       1, -1, 0},
        {"down right",                      2, 0,  -1},
        {"down left\ndown right",           3, 0,  0},
        {"down middle\ndown left",          5, 0,  0},
        {"down middle",                     4, 0,  0},
        {"down left\ndown right\nup right", 1, -1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Start(std::string(c.script) + "\nwait 10\n");
        EXPECT_EQ(ReadPointer().buttons, c.buttons) << c.script;
        EXPECT_EQ(LeftButtonDown(), c.left) << c.script;
        EXPECT_EQ(RightButtonDown(), c.right) << c.script;
    }
}

TEST_F(Mouse, WaitLeftReleaseFreezesThePointerUntilTheButtonIsLetGo) {
    // The pointer tries to move while the button is held, then again after the release.
    Start("mouse 300 200\ndown left\nwait 0.5\nmouse 500 400\nwait 0.5\nup left\nwait 10\n");
    SetMouseXRange(250, 350); // the caller's confinement
    SetMouseYRange(150, 250);
    ASSERT_EQ(LeftButtonDown(), -1);
    const double start = platform::MonotonicSeconds();
    WaitLeftRelease();
    EXPECT_GE(platform::MonotonicSeconds() - start, 1.0) << "returned before the release";
    PointerState p = ReadPointer();
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);
    EXPECT_EQ(p.buttons, 0);
    SetMousePosition(639, 479); // the whole screen again, the caller's limits gone
    p = ReadPointer();
    EXPECT_EQ(p.x, 639);
    EXPECT_EQ(p.y, 479);
}

TEST_F(Mouse, WaitLeftReleaseEndsWhenTheRightButtonJoins) {
    Start("mouse 100 100\ndown left\nwait 0.5\ndown right\nwait 10\n");
    ASSERT_EQ(LeftButtonDown(), -1);
    const double start = platform::MonotonicSeconds();
    WaitLeftRelease();
    const double waited = platform::MonotonicSeconds() - start;
    EXPECT_GE(waited, 0.5);
    EXPECT_LT(waited, 1.0);
    EXPECT_EQ(ReadPointer().buttons, 3);
}

TEST_F(Mouse, WithoutADriverEveryCallIsHarmless) {
    platform::gPlatform.options.noMouse = true;
    Start("mouse 300 200\ndown left\nwait 10\n");
    EXPECT_EQ(InitMouse(), 0);
    ShowMouseCursor(1);
    SetMousePosition(100, 100);
    SetMouseXRange(10, 20);
    SetMouseYRange(10, 20);
    PointerState p = ReadPointer();
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.buttons, 0);
    EXPECT_EQ(LeftButtonDown(), 0);
    EXPECT_EQ(RightButtonDown(), 0);
    WaitLeftRelease();
    ShowMouseCursor(0);
    int16_t a = 3, b = 7, c = 8, d = 9; // nothing answers: the values stay as passed
    EXPECT_EQ(CallMouseDriver(a, b, c, d), 3);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(c, 8);
    EXPECT_EQ(d, 9);
}

} // namespace
