// The mouse driver stand-in, function by function, and the driver that is not there.
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/state.h"

#include <gtest/gtest.h>

namespace {

struct Regs {
    int16_t a, b, c, d;
};

Regs Call(Regs r) {
    platform::CallMouseDriver(r.a, r.b, r.c, r.d);
    return r;
}

class MouseDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless("", error)) << error;
    }
};

TEST_F(MouseDriver, ResetShowHide) {
    Regs r = Call({0, 0, 0, 0});
    EXPECT_EQ(r.a, -1); // installed
    EXPECT_EQ(r.b, 3);  // buttons
    EXPECT_FALSE(platform::gPlatform.mouse.visible);
    Call({1, 0, 0, 0});
    EXPECT_TRUE(platform::gPlatform.mouse.visible);
    Call({2, 0, 0, 0});
    EXPECT_FALSE(platform::gPlatform.mouse.visible);
    Call({1, 0, 0, 0});
    Call({0, 0, 0, 0});
    EXPECT_FALSE(platform::gPlatform.mouse.visible); // a reset hides the pointer
}

TEST_F(MouseDriver, PositionsAreKeptWithinTheRanges) {
    struct Step {
        Regs call;
        int16_t x, y; // function 3's answer afterwards
    };
    const Step steps[] = {
        {{4, 0, 123, 321}, 123, 321}, // set position
        {{4, 0, 700, -5}, 639, 0},    // the full screen clamps
        {{7, 0, 209, 429}, 429, 0},   // a new range moves the pointer into it at once
        {{8, 0, 342, 109}, 429, 109}, // bounds in either order
        {{4, 0, 100, 400}, 209, 342}, // and keeps it there afterwards
        {{7, 0, 250, 250}, 250, 342}, // one column
        {{4, 0, 0, 200}, 250, 200},   {{7, 0, 0, 639}, 250, 200}, // freed: it stays where it is
        {{8, 0, 0, 479}, 250, 200},   {{4, 0, 639, 479}, 639, 479},
    };
    for (const Step& s : steps) {
        Call(s.call);
        Regs r = Call({3, 0, 0, 0});
        EXPECT_EQ(r.c, s.x) << "after function " << s.call.a << " " << s.call.c << "," << s.call.d;
        EXPECT_EQ(r.d, s.y) << "after function " << s.call.a << " " << s.call.c << "," << s.call.d;
        EXPECT_EQ(r.b, 0);
    }
}

TEST_F(MouseDriver, ReadReportsButtonBitsAndScriptMovesAreClamped) {
    std::string error;
    ASSERT_TRUE(platform::StartHeadless("mouse 600 470\ndown right\nwait 1\n"
                                        "down middle\nwait 1\nup right\ndown left\nwait 1\n"
                                        "mouse -20 -20\nwait 1\n",
                                        error));
    Call({7, 0, 120, 519});
    Call({8, 0, 195, 269});
    struct Expect {
        int16_t buttons, x, y;
    };
    const Expect reads[] = {{2, 519, 269}, {6, 519, 269}, {5, 519, 269}, {5, 120, 195}};
    for (const Expect& e : reads) {
        Regs r = Call({3, 0, 0, 0});
        EXPECT_EQ(r.b, e.buttons);
        EXPECT_EQ(r.c, e.x);
        EXPECT_EQ(r.d, e.y);
        platform::SleepSeconds(1);
    }
}

TEST_F(MouseDriver, AbsentDriverLeavesEveryValueAsItWas) {
    platform::gPlatform.options.noMouse = true;
    std::string error;
    ASSERT_TRUE(platform::StartHeadless("mouse 50 60\ndown left\n", error));
    for (int16_t function : {0, 1, 2, 3, 4, 7, 8, 9}) {
        Regs r = Call({function, 11, 22, 33});
        EXPECT_EQ(r.a, function);
        EXPECT_EQ(r.b, 11);
        EXPECT_EQ(r.c, 22);
        EXPECT_EQ(r.d, 33);
    }
    Regs read = Call({3, 0, 0, 0}); // GetMouseState's call: 0, 0, no button
    EXPECT_EQ(read.a, 3);
    EXPECT_EQ(read.b, 0);
    EXPECT_EQ(read.c, 0);
    EXPECT_EQ(read.d, 0);
    EXPECT_FALSE(platform::gPlatform.mouse.visible);
}

TEST_F(MouseDriver, UnknownFunctionsChangeNothing) {
    Call({4, 0, 10, 20});
    Regs r = Call({5, 1, 2, 3});
    EXPECT_EQ(r.a, 5);
    EXPECT_EQ(r.b, 1);
    EXPECT_EQ(r.c, 2);
    EXPECT_EQ(r.d, 3);
    Regs read = Call({3, 0, 0, 0});
    EXPECT_EQ(read.c, 10);
    EXPECT_EQ(read.d, 20);
}

} // namespace
