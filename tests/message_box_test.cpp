// The message box as a user works it: answers by key and by click for the three kinds, its
// layout read back from snapshots taken while it is open, and the screen it leaves behind.
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/state.h"
#include "platform/surface.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "support/run_program.h"
#include "support/screen_text.h"
#include "ui/message_box.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using platform::CurrentSurface;
using platform::PixelAt;
using screen_test::CellColour;
using screen_test::CellsText;
using screen_test::Pixel;

namespace {

// The length is passed because each string starts with a NUL byte, where a plain C string would
// end. A key without a character arrives as two bytes, NUL and then a code, so these cannot be
// confused with the one-byte keys such as "\r".
const std::string kLeft("\0K", 2), kRight("\0M", 2), kF1("\0;", 2);

// Each case calls StartWithBusyScreen, opens the box and then compares the live screen with the
// copy in before. The start has to come first: it fills before, and ExpectScreenGivenBack reads
// through that pointer.
class MessageBoxTest : public ::testing::Test {
  protected:
    // A headless run with the script, then a busy screen under the box: stripes, slanted
    // lines across the box area, a text on the box's row and a status line.
    void StartWithBusyScreen(const std::string& script) {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless(script, error)) << error;
        EnterGraphicsMode();
        // The colour 1 + y % 14 stays within 1-14, so no stripe is drawn in 0, the black of the
        // box's background. Row 0 gets 1, row 27 gets 14 and row 42 is back at 1.
        for (int16_t y = 0; y < 480; y += 3)
            DrawLine(0, y, 639, y, static_cast<int16_t>(1 + y % 14));
        // These run from pixel row 180 to 300 and so cross the whole height of the box, rows 195
        // to 270. Background put back shifted sideways would show here, which level stripes alone
        // would not reveal.
        for (int16_t x = 0; x < 640; x += 7)
            DrawLine(x, 180, x + 20, 300, 10);
        SetTextColour(7);
        // Text row 14 is pixel rows 208-223, the row where the box prints its own message. The
        // text starts at column 1, left of the box's edge at x 120, so it is covered only in part.
        MoveTextCursor(14, 1);
        PrintText("Row fourteen text that the box covers and must give back.");
        MoveTextCursor(30, 1);
        PrintText("Select function.");
        MoveTextCursor(30, 75);
        PrintText("tail80");    // reaches column 80, which the box does not blank
        SetMouseXRange(10, 20); // a caller's confinement, gone afterwards
        SetMouseXRange(0, 639);
        // Copied last, when everything is drawn and the box is not yet open. A later start
        // replaces the copy, so each case is compared with its own screen.
        before = std::make_unique<platform::Surface>(CurrentSurface());
    }

    void ExpectScreenGivenBack(const std::string& what) {
        // All 640 x 480 pixels are compared, so damage outside the box fails too. The one
        // exception ends at x 632 because 79 columns of 8 pixels are 632 wide: at y 464, x 631
        // must be 0, while x 632 must match the copy.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Pixel row 464, the top of text row 30, keeps the blank of the 79 spaces.
                const uint8_t expected = (y == 464 && x < 632) ? 0 : Pixel(*before, x, y);
                ASSERT_EQ(PixelAt(x, y), expected) << what << " at " << x << "," << y;
            }
    }

    // Call this after any check of where the box left the pointer, because it moves the pointer
    // itself. Colour 15 is expected whatever colour the caller had set before the box.
    void ExpectPointerFreeAndTextColour15(const std::string& what) {
        EXPECT_EQ(gRuntime.screen.currentColour, 15) << what;
        EXPECT_TRUE(platform::gPlatform.mouse.visible) << what << ": the pointer is shown";
        int16_t x, y, buttons;
        // Both corners are needed: a leftover lower limit would stop the move to 0,0, and a
        // leftover upper limit the move to 639,479.
        for (int16_t corner : {0, 1}) {
            SetMousePosition(corner ? 639 : 0, corner ? 479 : 0);
            GetMouseState(x, y, buttons);
            EXPECT_EQ(x, corner ? 639 : 0) << what;
            EXPECT_EQ(y, corner ? 479 : 0) << what;
        }
    }

    // The screen as it was just before the box opened, owned by the fixture and replaced at every
    // start.
    std::unique_ptr<platform::Surface> before;
};

TEST_F(MessageBoxTest, KeysAnswerByKind) {
    struct Case {
        // Kind 0 has a single button; kinds 1 and 2 have two, the first answering true and the
        // second false. Esc answers false for all three, even where there is only one button.
        int16_t kind;
        std::vector<std::string> keys;
        bool answer;
    };
    // clang-format off
    const Case cases[] = {
        {0, {"\r"},                        true},
        {0, {"\x1B"},                      false},
        {0, {kRight, "\r"},                true},  // kind 0 ignores Left, Right and Tab
        {0, {"\t", "\r"},                  true},
        {0, {kLeft, "x", kF1, "\r"},       true},
        {1, {"\r"},                        true},
        {1, {kRight, "\r"},                false},
        {2, {kRight, "\r"},                false},
        {1, {"\t", "\t", "\r"},            true},
        {2, {"\t", "\t", "\r"},            true},
        {2, {"\t", "\r"},                  false},
        {1, {kLeft, "\r"},                 true},  // Left on the first button changes nothing
        {2, {kRight, kRight, kLeft, "\r"}, true},
        {1, {kRight, "y", kF1, "\r"},      false}, // other keys leave the focus
        {1, {"\x1B"},                      false},
        {2, {"\x1B"},                      false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string what =
            "kind " + std::to_string(c.kind) + ", " + std::to_string(c.keys.size()) + " keys";
        StartWithBusyScreen("");
        // A colour other than 15, so that the check for 15 afterwards cannot pass just because the
        // caller's colour was left alone.
        SetTextColour(12);
        // The keys are queued before the box opens, so the expected answers also depend on the box
        // not discarding input that is already waiting.
        for (const std::string& key : c.keys)
            platform::QueueKey(key);
        EXPECT_EQ(MessageBox("Do you really want to quit?", c.kind), c.answer) << what;
        ExpectScreenGivenBack(what);
        ExpectPointerFreeAndTextColour15(what);
    }
}

TEST_F(MessageBoxTest, ClicksAnswerOnlyStrictlyInsideAButton) {
    struct Case {
        int16_t kind;
        // Where a click must do nothing, a key ends the box, usually with the answer a hit would
        // not give: at 470,247 a hit on the second button would return false, but Enter on the
        // first returns true. The one-pass cases work alike: at 400,247 the click means false and
        // Enter true, so false shows that the click won.
        std::string script;
        bool answer;
    };
    // clang-format off
    const Case cases[] = {
        {0, "click 300 247",                           true},
        {0, "click 251 236",                           true},
        {0, "click 379 259",                           true},
        {0, "click 400 247\nkey Esc",                  false}, // right of OK: nothing
        {0, "click 250 247\nkey Esc",                  false}, // on the frame: nothing
        {0, "click 300 235\nkey Esc",                  false},
        {0, "click 200 247\nkey Esc",                  false}, // where kinds 1 and 2 have theirs
        {1, "click 200 247",                           true},
        {1, "click 400 247",                           false},
        {2, "click 469 236",                           false},
        {1, "click 320 247\nkey Enter",                true},  // between the buttons: nothing
        {2, "click 470 247\nkey Enter",                true},
        {1, "key Right\nclick 200 247 right\nkey Enter", false}, // the right button: nothing
        // In one pass a click overrides Enter, and Esc overrides both.
        {1, "mouse 400 247\ndown left\nkey Enter\nwait 0.1\nup left", false},
        {1, "mouse 200 247\ndown left\nkey Esc\nwait 0.1\nup left",   false},
        {1, "mouse 200 247\ndown left\nkey Enter\nwait 0.1\nup left", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string what = "kind " + std::to_string(c.kind) + ": " + c.script;
        // The added wait keeps the script going for a second after its last step, so that the box
        // can finish before the input runs out.
        StartWithBusyScreen(c.script + "\nwait 1\n");
        EXPECT_EQ(MessageBox("Save measurement ?", c.kind), c.answer) << what;
        ExpectScreenGivenBack(what);
        int16_t x, y, buttons;
        // Read before the pointer checks below. In the cases that hold the button for 0.1 s, a box
        // returning on the press would leave it down here.
        GetMouseState(x, y, buttons);
        EXPECT_EQ(buttons, 0) << what << ": the box waited for the release";
        ExpectPointerFreeAndTextColour15(what);
    }
}

TEST_F(MessageBoxTest, ThePointerCannotLeaveTheBoxWhileItIsOpen) {
    struct Case {
        std::string move;
        // The pointer is held to x 120-519 and y 195-269, one pixel short of the box's last column
        // 520 and last row 270. The third case shows that a point inside is left where it is.
        int16_t x, y;
    };
    // clang-format off
    const Case cases[] = {
        {"mouse 0 0",     120, 195},
        {"mouse 639 479", 519, 269},
        {"mouse 300 220", 300, 220},
    };
    // clang-format on
    for (const Case& c : cases) {
        StartWithBusyScreen(c.move + "\nkey Esc\n");
        ShowMouseCursor(0); // hidden by the caller: shown afterwards all the same
        EXPECT_FALSE(MessageBox("Measurement stoped.", 0));
        int16_t x, y, buttons;
        // Nothing has moved the pointer since the box closed, so this is still the place where the
        // box held it.
        GetMouseState(x, y, buttons);
        EXPECT_EQ(x, c.x) << c.move;
        EXPECT_EQ(y, c.y) << c.move;
        ExpectPointerFreeAndTextColour15(c.move);
    }
}

TEST_F(MessageBoxTest, LayoutOnTheScreenWhileOpen) {
    struct Case {
        int16_t kind;
        std::string text;
        // Text cells are counted from 1 across 80 columns. "Tracelog 1.0" has 12 characters, so
        // starting at 35 it ends at 46, with 34 columns free on either side.
        int textColumn;
        int markerColumn, firstColumn;
        std::string firstCaption, secondCaption;
        // Zero when there is no second button; the empty caption then keeps it from being used.
        int secondColumn;
        // Pixel positions of the first button's side lines, not text columns. Marker column 33
        // starts at x (33 - 1) * 8 = 256, just right of the line at 250.
        int firstLeft, firstRight;
    };
    // clang-format off
    const Case cases[] = {
        {0, "Tracelog 1.0",                             35, 33, 39, "OK",  "",       0,  250, 380},
        {0, "Measurement stoped.",                      32, 33, 39, "OK",  "",       0,  250, 380},
        {1, "Save measurement ?",                       32, 23, 29, "Yes", "No",     50, 170, 300},
        {2, "Select file to overwrite!",                28, 23, 29, "OK",  "Cancel", 48, 170, 300},
        {1, "Do you really want to quit?",              28, 23, 29, "Yes", "No",     50, 170, 300},
        {2, "Attention! Switch on your DMM!",           26, 23, 29, "OK",  "Cancel", 48, 170, 300},
        {1, "Do you really want to leave this screen?", 21, 23, 29, "Yes", "No",     50, 170, 300},
    };
    // clang-format on
    const std::string dir = run_program::MakeTempDir("message-box");
    for (const Case& c : cases) {
        const std::string shot = dir + "/open.png";
        // The script takes the picture while MessageBox is still waiting and only then sends Esc.
        // The open box can therefore be examined from the file after the call has returned.
        StartWithBusyScreen("snap " + shot + "\nkey Esc\n");
        // Must follow the start, which leaves colour 7. The message has to appear in this 10,
        // while the captions keep their own 7 and the marker its 15.
        SetTextColour(10);
        MessageBox(c.text, c.kind);
        platform::Surface open;
        ASSERT_TRUE(screen_test::LoadSnapshot(shot, open)) << c.text;
        const std::string dump = screen_test::ScreenDump(open);

        // The text, centred, in the colour the caller had; the rest inside the frames blank.
        std::string inside(48, ' ');
        // Column 17 is index 0 of the 48 cells. For "Tracelog 1.0" the text goes in at 35 - 17 =
        // 18, leaving 18 blanks before it and 18 after.
        inside.replace(c.textColumn - 17, c.text.size(), c.text);
        EXPECT_EQ(CellsText(open, 14, 17, 64), inside) << dump;
        EXPECT_EQ(CellColour(open, 14, c.textColumn), 10) << c.text;
        // Captions in light grey, the marker in white on the first button.
        EXPECT_EQ(
            CellsText(open, 16, c.firstColumn, c.firstColumn + int(c.firstCaption.size()) - 1),
            c.firstCaption)
            << dump;
        EXPECT_EQ(CellColour(open, 16, c.firstColumn), 7);
        EXPECT_EQ(CellsText(open, 16, c.markerColumn, c.markerColumn), "\xFE") << dump;
        EXPECT_EQ(CellColour(open, 16, c.markerColumn), 15);
        if (!c.secondCaption.empty()) {
            const int last = c.secondColumn + int(c.secondCaption.size()) - 1;
            EXPECT_EQ(CellsText(open, 16, c.secondColumn, last), c.secondCaption) << dump;
            EXPECT_EQ(CellColour(open, 16, c.secondColumn), 7);
            // Column 44 is the second button's marker place, blank because the box opens with the
            // focus on the first button.
            EXPECT_EQ(CellsText(open, 16, 44, 44), " ");
        }
        // Status row: columns 1-79 blank, column 80 as it was.
        EXPECT_EQ(CellsText(open, 30, 1, 79), std::string(79, ' ')) << dump;
        // The last character of "tail80", which shows that the blanking stops at column 79.
        EXPECT_EQ(CellsText(open, 30, 80, 80), "0");

        // Pixels: background, frames, band, button frames.
        struct Pixel {
            int x, y, colour;
        };
        // From the left edge inwards the rings are x 120 black, 121 white, 122-123 colour 9, 124
        // white, then black from 125. The right side mirrors this from 520 down to 516. Columns
        // 119 and 521 lie just outside and must still show the busy screen.
        std::vector<Pixel> pixels = {
            {120, 195, 0},
            {520, 270, 0},
            {520, 195, 0},
            {125, 200, 0}, // background
            {121, 196, 15},
            {519, 269, 15},
            {300, 196, 15},
            {121, 230, 15}, // outer frame
            {124, 199, 15},
            {516, 266, 15},
            {400, 266, 15},
            {516, 230, 15}, // inner frame
            {122, 197, 9},
            {123, 198, 9},
            {518, 268, 9},
            {122, 250, 9}, // band
            {300, 197, 9},
            {517, 230, 9},
            {122, 199, 9},
            {300, 268, 9},
            {119, 230, screen_test::Pixel(*before, 119, 230)},
            {521, 230, screen_test::Pixel(*before, 521, 230)},
            {c.firstLeft, 235, 15},
            {c.firstRight, 260, 15},
            {c.firstLeft, 247, 15},
            {c.firstRight, 247, 15},
            {c.firstLeft + 1, 236, 0},
            {c.firstLeft - 1, 247, 0},
        };
        if (!c.secondCaption.empty()) {
            pixels.push_back({340, 235, 15});
            pixels.push_back({470, 260, 15});
            pixels.push_back({320, 247, 0});
        } else {
            // With one button, these two points, which fall inside the buttons of kinds 1 and 2,
            // must be plain background.
            pixels.push_back({400, 247, 0});
            pixels.push_back({200, 247, 0});
        }
        // The local struct Pixel hides the function of that name, so the function needs its
        // namespace here.
        for (const Pixel& p : pixels)
            EXPECT_EQ(screen_test::Pixel(open, p.x, p.y), p.colour)
                << c.text << " at " << p.x << "," << p.y;
        ExpectScreenGivenBack(c.text);
    }
}

TEST_F(MessageBoxTest, FocusMarkerFollowsTheKeys) {
    struct Case {
        int16_t kind;
        std::string keys;
        // A move has to erase the old marker as well as draw the new one, so both cells are
        // compared: " \xFE" means focus on the second button only.
        std::string row16Markers; // columns 23 and 44
    };
    // clang-format off
    const Case cases[] = {
        {1, "key Right\nwait 0.01",    " \xFE"},
        {2, "key Tab\nkey Tab\nwait 0.01", "\xFE "},
        {2, "key Right\nkey Left\nwait 0.01", "\xFE "},
        {1, "key x\nwait 0.01",        "\xFE "},
    };
    // clang-format on
    const std::string dir = run_program::MakeTempDir("message-box-focus");
    for (const Case& c : cases) {
        const std::string shot = dir + "/focus.png";
        // The short wait at the end of the keys lets the box take them in and redraw before the
        // picture is taken. Esc then closes it wherever the focus is.
        StartWithBusyScreen(c.keys + "\nsnap " + shot + "\nkey Esc\n");
        MessageBox("Save measurement ?", c.kind);
        platform::Surface open;
        ASSERT_TRUE(screen_test::LoadSnapshot(shot, open));
        const std::string markers = CellsText(open, 16, 23, 23) + CellsText(open, 16, 44, 44);
        EXPECT_EQ(markers, c.row16Markers) << c.keys;
    }
}

TEST_F(MessageBoxTest, WorksFromTheKeyboardWithoutAMouseDriver) {
    // Set before the start, so that the run and the mouse calls in StartWithBusyScreen already go
    // without a driver.
    platform::gPlatform.options.noMouse = true;
    StartWithBusyScreen("key Right\nkey Enter\n");
    // Right moves to the second button and Enter takes it, hence false.
    EXPECT_FALSE(MessageBox("Do you really want to quit?", 1));
    ExpectScreenGivenBack("no driver");
    // Only the colour is checked here, since the shared helper would also set and read a pointer.
    EXPECT_EQ(gRuntime.screen.currentColour, 15);
}

} // namespace
