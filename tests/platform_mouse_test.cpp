// The mouse driver stand-in, function by function, and the driver that is not there; a press
// answered where it was made, in both faces' ways of pushing it, and the window's click hold.
#include "platform/backend.h"
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/state.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A screen reads the driver more than once a pass and may take the place from one read and the
// button from the next: the message box reads the place (GetMouseState), then the button
// (LeftButtonDown). A press that comes between the two reads must not be judged at the place
// the first read answered. Here the pointer rests at 320,240 (on a kind-0 box's OK button),
// and a click is made at 400,248 (beside it); in whichever read of the pass the click arrives
// (the idle reads before the loop shift it through all three), the pass that sees the button
// has read the place where the click was made. In the other order (the button, then the
// place) the place read after the button is the press's too.
TEST_F(MouseDriver, APressIsAnsweredWhereItWasMadeInEveryPhaseOfAPass) {
    for (int shift = 0; shift < 3; ++shift) {
        for (bool placeFirst : {true, false}) {
            SCOPED_TRACE("shift " + std::to_string(shift) + (placeFirst ? " place first" : ""));
            std::string error;
            ASSERT_TRUE(
                platform::StartHeadless("mouse 320 240\nwait 0.1\nclick 400 248\nwait 1\n", error));
            for (int i = 0; i < shift; ++i)
                Call({3, 0, 0, 0});
            Regs place{}, button{};
            for (int pass = 0; pass < 1000; ++pass) {
                Regs first = Call({3, 0, 0, 0});
                Regs second = Call({3, 0, 0, 0});
                place = placeFirst ? first : second;
                button = placeFirst ? second : first;
                if (button.b == 1) break;
            }
            ASSERT_EQ(button.b, 1) << "the click was never seen";
            EXPECT_EQ(place.c, 400);
            EXPECT_EQ(place.d, 248);
        }
    }
}

// The same through the program: the title box (kind 0, pointer on OK at 320,240) answers only
// a click inside OK (250 < x < 380), whatever keys came just before the click. The keys shift
// where in the box's pass the click arrives; a click at 400,248 beside OK leaves the box
// standing, one at 300,248 on OK closes it (the main menu comes next).
TEST(PressPosition, OnlyAClickInsideOkAnswersTheTitleBox) {
    const char* keys[] = {"", "key Right\n", "key Right\nkey Tab\n",
                          "key Right\nkey Tab\nkey Left\n"};
    for (const char* typed : keys) {
        for (const char* wait : {"0.2", "0.201", "0.202"}) {
            for (int x : {400, 300}) {
                SCOPED_TRACE(std::string(typed) + "wait " + wait + ", click at " +
                             std::to_string(x));
                const std::string dir = run_program::MakeTempDir("press-place");
                run_program::Result run = run_program::RunScript(
                    dir, std::string("wait 1\n") + typed + "wait " + wait + "\nclick " +
                             std::to_string(x) + " 248\nwait 0.3\nsnap after.png\n");
                ASSERT_EQ(run.exitStatus, 0) << run.err;
                const platform::Surface after = screen_test::SnapshotAt(dir + "/after.png");
                if (x == 400)
                    EXPECT_EQ(screen_test::BoxText(after), "Tracelog 1.0");
                else
                    EXPECT_TRUE(screen_test::IsMenu(after)) << screen_test::ScreenDump(after);
            }
        }
    }
}

// A face for the driver's own tests: its clock moves only when the test says (an idle wait
// costs a millisecond), and it holds short clicks as the window does.
double gFaceClock = 0;
const platform::Seam kHoldingFace = {
    .open = [] { return true; },
    .pumpInput = [](double waitSeconds,
                    platform::WaitSet*) { gFaceClock += waitSeconds > 0 ? 0.001 : 0; },
    .now = [] { return gFaceClock; },
    .advance = [](platform::Nanos d) { gFaceClock += static_cast<double>(d) / 1e9; },
    .wallClockMillis = [] { return platform::WallMillis{0}; },
    .close = [] {},
    .holdsShortClicks = true,
};

// One step of a scenario: a push as a face makes it, a read and its answer, the clock set, a
// wait of the program.
struct Step {
    enum { kRead, kMove, kDown, kUp, kLost, kAt, kSleep } what;
    int x = 0, y = 0;
    int16_t buttons = 0; // kRead: the answer's; kDown, kUp: the button
    double seconds = 0;  // kAt: the face's clock; kSleep: the program's wait
};

// The window's click hold and the press's place, as a face pushes the events: each read's
// answer in turn.
TEST_F(MouseDriver, ATapIsHeldAndAnsweredWhereItWasMadeWhileAHeldButtonDragsLive) {
    using S = Step;
    struct Scenario {
        const char* what;
        std::vector<Step> steps;
    };
    // clang-format off
    const Scenario scenarios[] = {
        {"a tap beside the resting pointer: its place, then its button there for three reads "
         "while the pointer moves on, then the release and the pointer where it is",
         {{S::kRead, 320, 240, 0}, {S::kAt, 0, 0, 0, 0.010},
          {S::kDown, 400, 248, 1}, {S::kMove, 410, 250}, {S::kUp, 410, 250, 1},
          {S::kRead, 400, 248, 0}, {S::kRead, 400, 248, 1}, {S::kRead, 400, 248, 1},
          {S::kRead, 400, 248, 1}, {S::kAt, 0, 0, 0, 0.070}, {S::kRead, 410, 250, 0}}},
        {"a tap is held for 50 ms, however many reads have seen it",
         {{S::kRead, 320, 240, 0}, {S::kDown, 320, 240, 1}, {S::kUp, 320, 240, 1},
          {S::kRead, 320, 240, 1}, {S::kRead, 320, 240, 1}, {S::kRead, 320, 240, 1},
          {S::kRead, 320, 240, 1}, {S::kAt, 0, 0, 0, 0.051}, {S::kRead, 320, 240, 0}}},
        {"a button really held: answered at once where the last read was, then live",
         {{S::kRead, 320, 240, 0}, {S::kDown, 320, 240, 1}, {S::kRead, 320, 240, 1},
          {S::kMove, 350, 260}, {S::kRead, 350, 260, 1}, {S::kAt, 0, 0, 0, 0.300},
          {S::kUp, 360, 262, 1}, {S::kRead, 360, 262, 0}}},
        {"after a wait no read is paired with the last one: the press at once, at its place",
         {{S::kRead, 320, 240, 0}, {S::kSleep, 0, 0, 0, 0.5}, {S::kDown, 400, 248, 1},
          {S::kMove, 420, 250}, {S::kRead, 400, 248, 1}, {S::kRead, 420, 250, 1}}},
        {"the right button joins a held left one beside it",
         {{S::kRead, 320, 240, 0}, {S::kDown, 320, 240, 1}, {S::kRead, 320, 240, 1},
          {S::kDown, 300, 200, 2}, {S::kRead, 300, 200, 1}, {S::kRead, 300, 200, 3}}},
        {"the focus lost with a tap held: nothing is held any more",
         {{S::kRead, 320, 240, 0}, {S::kDown, 400, 248, 1}, {S::kUp, 400, 248, 1},
          {S::kLost}, {S::kRead, 400, 248, 0}}},
    };
    // clang-format on
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        platform::ResetPlatform(); // no script, whose end a held button would mean
        platform::gPlatform.face = &kHoldingFace;
        gFaceClock = 0;
        Call({4, 0, 320, 240});
        int step = 0;
        for (const Step& s : scenario.steps) {
            ++step;
            switch (s.what) {
            case Step::kRead: {
                Regs r = Call({3, 0, 0, 0});
                EXPECT_EQ(r.c, s.x) << "read at step " << step;
                EXPECT_EQ(r.d, s.y) << "read at step " << step;
                EXPECT_EQ(r.b, s.buttons) << "read at step " << step;
                break;
            }
            case Step::kMove:
                platform::PushPointerMove(s.x, s.y);
                break;
            case Step::kDown:
            case Step::kUp:
                platform::PushButtonChange(s.buttons, s.what == Step::kDown, s.x, s.y);
                break;
            case Step::kLost:
                platform::PushButtonsLost();
                break;
            case Step::kAt:
                gFaceClock = s.seconds;
                break;
            case Step::kSleep:
                platform::SleepSeconds(s.seconds);
                break;
            }
        }
        platform::gPlatform.face = &platform::kHeadlessFace;
    }
}

} // namespace
