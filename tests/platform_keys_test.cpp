// The window's key table: what each key press puts into the key queue (characters come from
// text input, so a character key gives nothing here).
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/test_hooks.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowKeys, EveryKeyTheProgramReadsHasItsCode) {
    struct Case {
        const char* key; // SDL's key name
        bool shift, ctrl, numLock;
        std::string expected;
    };
    const std::string none;
    const Case cases[] = {
        {"Return", false, false, false, "\r"},
        {"Keypad Enter", false, false, false, "\r"},
        {"Escape", false, false, false, "\x1B"},
        {"Tab", false, false, false, "\t"},
        {"Backspace", false, false, false, "\b"},
        {"Up", false, false, false, {'\0', 72}},
        {"Down", false, false, false, {'\0', 80}},
        {"Left", false, false, false, {'\0', 75}},
        {"Right", false, false, false, {'\0', 77}},
        {"Left", false, true, false, {'\0', 115}},
        {"Right", false, true, false, {'\0', 116}},
        {"Home", false, false, false, {'\0', 71}},
        {"PageUp", false, false, false, {'\0', 73}},
        {"End", false, false, false, {'\0', 79}},
        {"PageDown", false, false, false, {'\0', 81}},
        {"Insert", false, false, false, {'\0', 82}},
        {"Delete", false, false, false, {'\0', 83}},
        {"End", false, true, false, {'\0', 117}},
        {"PageDown", false, true, false, {'\0', 118}},
        {"Home", false, true, false, {'\0', 119}},
        {"F1", false, false, false, {'\0', 59}},
        {"F2", false, false, false, {'\0', 60}},
        {"F9", false, false, false, {'\0', 67}},
        {"F10", false, false, false, {'\0', 68}},
        {"Up", true, false, false, {'\0', 72}}, // Shift does not change the cursor keys
        // The numeric pad without Num Lock: the cursor keys; with it the digits come as text.
        {"Keypad 8", false, false, false, {'\0', 72}},
        {"Keypad 2", false, false, false, {'\0', 80}},
        {"Keypad 4", false, false, false, {'\0', 75}},
        {"Keypad 6", false, false, false, {'\0', 77}},
        {"Keypad 4", false, true, false, {'\0', 115}},
        {"Keypad 6", false, true, false, {'\0', 116}},
        {"Keypad 7", false, false, false, {'\0', 71}},
        {"Keypad 9", false, false, false, {'\0', 73}},
        {"Keypad 1", false, false, false, {'\0', 79}},
        {"Keypad 3", false, false, false, {'\0', 81}},
        {"Keypad 0", false, false, false, {'\0', 82}},
        {"Keypad .", false, false, false, {'\0', 83}},
        {"Keypad 1", false, true, false, {'\0', 117}},
        {"Keypad 8", false, false, true, none},
        // Ctrl with a letter: the control character.
        {"A", false, true, false, "\x01"},
        {"C", false, true, false, "\x03"},
        {"Z", true, true, false, "\x1A"},
        // Character keys arrive as text input: "+" is Shift+"=" on a US layout.
        {"A", false, false, false, none},
        {"=", true, false, false, none},
        {"Keypad +", false, false, false, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::WindowKeyFor(c.key, c.shift, c.ctrl, c.numLock), c.expected)
            << c.key << (c.shift ? " shift" : "") << (c.ctrl ? " ctrl" : "")
            << (c.numLock ? " numlock" : "");
    }
}

// A key that both the script and the window name comes out the same from each: the two
// tables are written with the names of keys.h, and a row that names the wrong one shows here.
TEST(WindowKeys, TheScriptAndTheWindowGiveTheSameKeys) {
    struct Case {
        const char* scriptName;
        const char* sdlName;
        bool ctrl;
        std::string_view key;
    };
    namespace k = platform::keys;
    const Case cases[] = {
        {"Enter", "Return", false, k::kEnter},
        {"Esc", "Escape", false, k::kEsc},
        {"Tab", "Tab", false, k::kTab},
        {"Backspace", "Backspace", false, k::kBackspace},
        {"Up", "Up", false, k::kUp},
        {"Down", "Down", false, k::kDown},
        {"Left", "Left", false, k::kLeft},
        {"Right", "Right", false, k::kRight},
        {"Home", "Home", false, k::kHome},
        {"End", "End", false, k::kEnd},
        {"PgUp", "PageUp", false, k::kPgUp},
        {"PgDn", "PageDown", false, k::kPgDn},
        {"Ins", "Insert", false, k::kIns},
        {"Del", "Delete", false, k::kDel},
        {"Ctrl+Left", "Left", true, k::kCtrlLeft},
        {"Ctrl+Right", "Right", true, k::kCtrlRight},
        {"Ctrl+End", "End", true, k::kCtrlEnd},
        {"Ctrl+PgDn", "PageDown", true, k::kCtrlPgDn},
        {"Ctrl+Home", "Home", true, k::kCtrlHome},
        {"F1", "F1", false, k::kF1},
        {"F2", "F2", false, k::kF2},
        {"F3", "F3", false, k::kF3},
        {"F4", "F4", false, k::kF4},
        {"F5", "F5", false, k::kF5},
        {"F6", "F6", false, k::kF6},
        {"F7", "F7", false, k::kF7},
        {"F8", "F8", false, k::kF8},
        {"F9", "F9", false, k::kF9},
        {"F10", "F10", false, k::kF10},
    };
    std::string script;
    for (const Case& c : cases)
        script += std::string("key ") + c.scriptName + "\n";
    std::string error;
    ASSERT_TRUE(platform::StartHeadless(script, error)) << error;
    for (const Case& c : cases) {
        std::string fromScript;
        while (!platform::PollKey(fromScript)) {
        }
        EXPECT_EQ(fromScript, c.key) << c.scriptName;
        EXPECT_EQ(platform::WindowKeyFor(c.sdlName, false, c.ctrl, false), c.key) << c.sdlName;
    }
}

TEST(WindowKeys, TextInputOutsideCodePage437IsDropped) {
    EXPECT_EQ(platform::Utf8ToCp437("+ä€½"), "+\x84\xAB");
}

} // namespace
