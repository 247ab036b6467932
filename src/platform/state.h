#pragma once
// The platform's whole state, one plain struct with one reset: the chosen face, the options
// with the ports file and the system trees they are read from, the surface, the key queue, the
// virtual clock, the mouse driver, the script, the end signals' step, the serial port's open
// failure and test hook, and the HID ports' test hooks. The window face keeps its own state in
// sdl_window.cpp, given up by the face's close, which the reset calls.
#include "platform/options.h"
#include "platform/platform.h"
#include "platform/ports.h"
#include "platform/script.h"
#include "platform/surface.h"
#include "platform/test_hooks.h"

#include <cstdint>
#include <deque>
#include <string>

namespace platform {

// What the INT 33h driver keeps: the pointer, its visibility, its confinement, the buttons.
struct MouseDriverState {
    bool present = true;
    bool visible = false;
    int16_t x = 0, y = 0;
    int16_t buttons = 0; // bit 0 left, bit 1 right, bit 2 middle
    int16_t minX = 0, maxX = kScreenWidth - 1, minY = 0, maxY = kScreenHeight - 1;
    // The answer of the last function-3 read: a read that finds the same is an idle one.
    int16_t readX = 0, readY = 0, readButtons = 0;
    // The last read came after the last wait: a screen may take its place together with the
    // buttons of the next read (a read made before a wait is paired with none).
    bool lastReadPairs = false;
    // The last press: where it was made, and the buttons of it that no read has answered yet.
    // A press is answered where it was made (platform.cpp, AnswerNow).
    int16_t pressX = 0, pressY = 0;
    int16_t unansweredPress = 0;
    // A face that holds short clicks (the window): a click quicker than the program's polls (a
    // touchpad tap) would go unseen, so a release that comes sooner than kShortestClick after
    // its press waits until then. Such a release also waits until the press has been answered
    // to three reads, since a screen reads the driver up to three times a pass and may look
    // for the press in any one.
    int16_t pendingRelease = 0;
    double pressedAt = 0; // seconds of the face's clock
    int pressReads = 0;   // function-3 reads that have answered the press
};

struct PlatformState {
    const Seam* face = &kHeadlessFace; // also for plain unit tests
    Options options;
    PortsFile portsFile;
    SystemRoots systemRoots; // tests lay a fake tree under a folder
    Surface surface;
    std::deque<std::string> keys;
    Nanos programTime = 0; // headless program time since the start of the run
    MouseDriverState mouse;
    Script script;
    // Set by every wait that let time pass (a sleep, the program's own work, a serial slice);
    // taken by the next key poll and the next mouse read. A poll that follows such a wait does
    // not rest: a loop that waits anyway (the live recording's pacing) is not stretched by its
    // polls, while a loop that only polls rests at every poll.
    bool waitedSinceKeyPoll = false;
    bool waitedSinceMouseRead = false;
    // From a key poll that takes a key to the next that finds none: the pass that answers the
    // key. Its reads (a screen reads the mouse after the keyboard) do not block in a window,
    // however long the program took to come to the key.
    bool answeringKey = false;
    // The end signals (signals.cpp): the step that runs before the end, and whether it has begun
    // (a second end, the display lost while the step runs, ends at once).
    void (*endStep)() = nullptr;
    bool ending = false;
    int serialOpenFailure = 0; // the errno of the port's open step that failed last (serial.cpp)
    InjectedReceiveCounts injectedReceiveCounts; // a test hook of the serial port
    HidTestHooks hidTestHooks;                   // the test hooks of the HID ports
};
extern PlatformState gPlatform;

// The platform as at program start: the face's display given up, everything else afresh.
void ResetPlatform();

} // namespace platform
