// The shared platform code over the seam: the key queue, the polls, the waits, the clocks and
// the mouse driver, the same for both faces. Each poll first brings in new input (window
// events, or the next lines of the script), and an idle one waits for input (a window blocks
// until an event, a signal or a descriptor wakes it; a headless run lets one quantum of virtual
// time pass), so no wait in the program ever spins a core; only a poll that follows a wait,
// which let time pass already, costs nothing.
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <poll.h>

namespace platform {

PlatformState gPlatform;

void ResetPlatform() {
    gPlatform.face->close();
    gPlatform = PlatformState{};
}

double SteadySeconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace {

// An idle poll waits until input comes: a window sleeps until an event, a signal or a
// descriptor wakes it (a deadline only while something is due), a headless run lets one
// quantum pass.
constexpr double kUntilInput = std::numeric_limits<double>::infinity();

// Program time for a number of seconds, in whole units of the given size.
Nanos ToProgramTime(double seconds, Nanos unit) {
    return static_cast<Nanos>(std::llround(seconds * 1e9 / static_cast<double>(unit))) * unit;
}

// New input: the window's events, or the script's lines that are due.
void BringInInput() {
    EndIfSignalled();
    gPlatform.face->pumpInput(0, nullptr);
}

// A poll that found nothing: let a little time pass (the window shows what was drawn first),
// unless the program has waited since the last poll of its kind. Then nothing is done: the
// program's next wait shows the surface (the live recording's while its meter answers), so the
// poll adds no time to a pass.
void IdleAfterPoll(bool& waitedSincePoll) {
    if (!waitedSincePoll) gPlatform.face->pumpInput(kUntilInput, nullptr);
    waitedSincePoll = false;
}

// A wait: the next key poll and mouse read need not rest (in a window they would block until
// input comes), and no screen pairs the last mouse read with the next.
void NoteWait() {
    gPlatform.waitedSinceKeyPoll = true;
    gPlatform.waitedSinceMouseRead = true;
    gPlatform.mouse.lastReadPairs = false;
}

// Program time is about to pass in a wait: the next polls need not rest.
void AdvanceProgramTime(Nanos duration) {
    if (duration <= 0) return;
    NoteWait();
    gPlatform.face->advance(duration);
}

// The pointer, and the place of a press still to be answered, within the driver's ranges.
void ClampPointer(MouseDriverState& m) {
    m.x = std::clamp(m.x, m.minX, m.maxX);
    m.y = std::clamp(m.y, m.minY, m.maxY);
    m.pressX = std::clamp(m.pressX, m.minX, m.maxX);
    m.pressY = std::clamp(m.pressY, m.minY, m.maxY);
}

// Moves the driver's pointer and keeps it within the driver's ranges.
void MovePointer(MouseDriverState& m, int x, int y) {
    m.x = static_cast<int16_t>(std::clamp(x, -32768, 32767));
    m.y = static_cast<int16_t>(std::clamp(y, -32768, 32767));
    ClampPointer(m);
}

// The click hold, all of it: a face that holds short clicks keeps a release that comes sooner
// than kShortestClick after its press until the click has lasted that long and three reads
// have answered the press (ApplyDueReleases, at every read). A press keeps the place where it
// was made, for AnswerNow; one let go before any read answered it is gone, as on the machine.
void ChangeButton(MouseDriverState& m, int16_t button, bool down) {
    const double now = gPlatform.face->now();
    if (down) {
        m.buttons = static_cast<int16_t>(m.buttons | button);
        m.pendingRelease = static_cast<int16_t>(m.pendingRelease & ~button);
        m.pressedAt = now;
        m.pressReads = 0;
        m.pressX = m.x, m.pressY = m.y;
        m.unansweredPress = static_cast<int16_t>(m.unansweredPress | button);
    } else if (gPlatform.face->holdsShortClicks && now < m.pressedAt + kShortestClick) {
        m.pendingRelease = static_cast<int16_t>(m.pendingRelease | button);
    } else {
        m.buttons = static_cast<int16_t>(m.buttons & ~button);
        m.unansweredPress = static_cast<int16_t>(m.unansweredPress & ~button);
    }
}

void ApplyDueReleases(MouseDriverState& m) {
    if (m.pendingRelease == 0 || m.pressReads < kReadsOfAClick ||
        gPlatform.face->now() < m.pressedAt + kShortestClick)
        return;
    m.buttons = static_cast<int16_t>(m.buttons & ~m.pendingRelease);
    m.pendingRelease = 0;
}

// What a function-3 read answers.
struct DriverAnswer {
    int16_t x, y, buttons;
    bool operator==(const DriverAnswer&) const = default;
};

// A press is judged where it was made. A screen may take the place from one read and the
// button from the next (the message box reads the place, then the button), so a new press is
// answered in two steps: first its place, with its button still up, then its button, at that
// place; the first step is left out when the last read answered that place already, or came
// before a wait (then no screen pairs it with the next). While a short click's release is held
// back, reads go on answering the press's place; otherwise they answer the pointer where it
// is, so that a button really held drags live.
DriverAnswer AnswerNow(const MouseDriverState& m) {
    if ((m.unansweredPress | m.pendingRelease) == 0) [[likely]]
        return {m.x, m.y, m.buttons};
    if (m.unansweredPress != 0) {
        const bool placeAnswered = !m.lastReadPairs || (m.readX == m.pressX && m.readY == m.pressY);
        const int16_t buttons =
            placeAnswered ? m.buttons : static_cast<int16_t>(m.buttons & ~m.unansweredPress);
        return {m.pressX, m.pressY, buttons};
    }
    return {m.pressX, m.pressY, m.buttons}; // a short click's release held back
}

DriverAnswer LastAnswer(const MouseDriverState& m) {
    return {m.readX, m.readY, m.readButtons};
}

void TakeAnswer(MouseDriverState& m, const DriverAnswer& answer) {
    m.readX = answer.x, m.readY = answer.y, m.readButtons = answer.buttons;
    m.lastReadPairs = true;
    m.unansweredPress = static_cast<int16_t>(m.unansweredPress & ~answer.buttons);
    if (answer.buttons != 0) ++m.pressReads;
}

} // namespace

void PushPointerMove(int x, int y) {
    MovePointer(gPlatform.mouse, x, y);
}

void PushButtonChange(int16_t button, bool down, int x, int y) {
    MouseDriverState& m = gPlatform.mouse;
    MovePointer(m, x, y);
    if (button != 0) ChangeButton(m, button, down);
}

void PushCloseRequest() {
    // In line with the keys, so that it reaches the screen it was made at, after the keys
    // typed before it and before those typed after; read once, it is gone.
    QueueKey(keys::kCloseRequest);
}

void PushButtonsLost() {
    MouseDriverState& m = gPlatform.mouse;
    m.buttons = 0, m.pendingRelease = 0, m.unansweredPress = 0;
}

PointerPlace DriverPointer() {
    const MouseDriverState& m = gPlatform.mouse;
    return {m.present && m.visible, m.x, m.y};
}

bool InputWaitingToBeRead() {
    const MouseDriverState& m = gPlatform.mouse;
    // A short click's release held back counts: the reads that let it go must come soon, and
    // no window event will wake them.
    return !gPlatform.keys.empty() ||
           (m.present && (AnswerNow(m) != LastAnswer(m) || m.pendingRelease != 0));
}

bool ButtonHeld() {
    const MouseDriverState& m = gPlatform.mouse;
    return m.present && m.buttons != 0;
}

void QueueKey(std::string_view key) {
    gPlatform.keys.emplace_back(key);
}

bool PollKey(std::string& key) {
    BringInInput();
    if (!gPlatform.keys.empty()) {
        key = gPlatform.keys.front();
        gPlatform.keys.pop_front();
        gPlatform.waitedSinceKeyPoll = false;
        gPlatform.answeringKey = true;
        return true;
    }
    gPlatform.answeringKey = false;
    if (gPlatform.script.active && ScriptUsedUp()) throw ScriptEnded{};
    IdleAfterPoll(gPlatform.waitedSinceKeyPoll);
    return false;
}

bool PollWaitSet(WaitSet& set, int timeoutMs) {
    pollfd fds[WaitSet::kMost];
    const int count = std::clamp(set.count, 0, WaitSet::kMost);
    for (int i = 0; i < count; ++i)
        fds[i] = {set.fds[i], set.events[i], 0};
    int ready = 0;
    do
        ready = poll(fds, static_cast<nfds_t>(count), timeoutMs);
    while (ready < 0 && errno == EINTR && timeoutMs == 0);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        set.ready[i] = ready > 0 ? fds[i].revents : 0;
        any |= set.ready[i] != 0;
    }
    return any;
}

bool WaitForInput(WaitSet& set, double seconds) {
    EndIfSignalled();
    for (short& ready : set.ready)
        ready = 0;
    gPlatform.face->pumpInput(std::max(seconds, 0.0), &set);
    // A wait that let time pass, as a sleep does: a loop that waits here (a streaming meter's
    // pacing wait) is not stretched by the polls that follow it.
    if (seconds > 0) NoteWait();
    for (int i = 0; i < std::clamp(set.count, 0, WaitSet::kMost); ++i)
        if (set.ready[i] != 0) return true;
    return false;
}

// A sleep, like the system's, counts whole microseconds: a rest below that passes no time
// (so a wait for "the rest" of an interval cannot hang on a remainder of a nanosecond).
void SleepSeconds(double seconds) {
    EndIfSignalled();
    if (!(seconds > 0)) return;
    AdvanceProgramTime(ToProgramTime(seconds, 1000));
}

// Time that the program's work takes, such as a serial exchange's line time (10 / 1200 s a
// character), counts to the nanosecond, so that a recording's times add up exactly.
void SpendProgramTime(double seconds) {
    EndIfSignalled();
    if (!(seconds > 0)) return;
    AdvanceProgramTime(ToProgramTime(seconds, 1));
}

double MonotonicSeconds() {
    return gPlatform.face->now();
}

WallMillis WallClockMillis() {
    return gPlatform.face->wallClockMillis();
}

LocalDateTime LocalDateTimeAt(WallMillis utcMillis) {
    const WallMillis millis = (utcMillis % 1000 + 1000) % 1000;
    const std::time_t seconds = static_cast<std::time_t>((utcMillis - millis) / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            std::min(local.tm_sec, 59),
            static_cast<int>(millis),
            static_cast<int>(local.tm_gmtoff)};
}

TimeOfDay LocalTimeOfDay() {
    const LocalDateTime now = LocalDateTimeAt(WallClockMillis());
    return {now.hours, now.minutes, now.seconds, now.millis / 10};
}

void CallMouseDriver(int16_t& a, int16_t& b, int16_t& c, int16_t& d) {
    MouseDriverState& m = gPlatform.mouse;
    if (!m.present) return; // no driver: nothing answers, every value stays as it was
    switch (a) {
    case 0: // 0: reset; answers a = -1 (driver installed), b = 3 (buttons); pointer hidden
        m.visible = false;
        m.minX = 0, m.maxX = kScreenWidth - 1, m.minY = 0, m.maxY = kScreenHeight - 1;
        a = -1, b = 3;
        break;
    case 1: // 1: show the pointer; answers nothing
        m.visible = true;
        break;
    case 2: // 2: hide the pointer; answers nothing
        m.visible = false;
        break;
    case 3: { // 3: read; answers b = button bits (1 left, 2 right, 4 middle), c = x, d = y
        BringInInput();
        ApplyDueReleases(m);
        if (gPlatform.script.active && m.buttons != 0 && ScriptUsedUp())
            throw ScriptEnded{}; // a held button that no line of the script can release
        DriverAnswer answer = AnswerNow(m);
        if (answer == LastAnswer(m)) {
            IdleAfterPoll(gPlatform.waitedSinceMouseRead);
            ApplyDueReleases(m);
            answer = AnswerNow(m); // a window's idle wait may have taken in events
        }
        gPlatform.waitedSinceMouseRead = false;
        TakeAnswer(m, answer);
        b = answer.buttons, c = answer.x, d = answer.y;
        break;
    }
    case 4: // 4: set the position to c, d (kept within the ranges); answers nothing
        MovePointer(m, c, d);
        break;
    case 7: // 7: horizontal range c..d (either order), the pointer moved into it; answers nothing
        m.minX = std::min(c, d), m.maxX = std::max(c, d);
        ClampPointer(m);
        break;
    case 8: // 8: vertical range c..d (either order), the pointer moved into it; answers nothing
        m.minY = std::min(c, d), m.maxY = std::max(c, d);
        ClampPointer(m);
        break;
    default: // other functions are not part of this driver: nothing changes
        break;
    }
}

void LookWithoutWaiting() {
    NoteWait();
}

void DiscardQueuedKeys() {
    BringInInput();
    gPlatform.keys.clear();
}

bool IsHeadless() {
    return gPlatform.face == &kHeadlessFace;
}

bool OpenDisplay() {
    DrawingPixels(); // the whole surface to be shown afresh
    return gPlatform.face->open();
}

void CloseDisplay() {
    gPlatform.face->close();
}

bool StartHeadless(std::string scriptText, std::string& error) {
    Script script;
    if (!ParseScript(std::move(scriptText), script, error)) return false;
    script.active = true;
    // What the command line set up stays: the options, the ports file, the system trees.
    Options options = gPlatform.options;
    PortsFile portsFile = gPlatform.portsFile;
    SystemRoots roots = gPlatform.systemRoots;
    ResetPlatform();
    gPlatform.options = options;
    gPlatform.portsFile = portsFile;
    gPlatform.systemRoots = roots;
    gPlatform.script = std::move(script);
    gPlatform.mouse.present = !options.noMouse;
    return true;
}

void WriteTextScreenLine(std::string_view cp437Text) {
    std::cout << Cp437ToUtf8(cp437Text) << '\n' << std::flush;
}

void Beep() {
    // The PC speaker's beep: the terminal bell, in a window only (a scripted run stays quiet).
    if (!IsHeadless()) std::cerr << '\a' << std::flush;
}

} // namespace platform
