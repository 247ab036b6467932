// The seam itself: the key queue, the polls, the waits, the clocks and the mouse driver, the
// same for both faces. Each poll first brings in new input (window events, or the next lines
// of the script), and an idle one costs a little time (a short wait on window events, or one
// quantum of virtual time), so no wait in the program ever spins a core.
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/signals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <thread>

namespace platform {

PlatformState gPlatform;

namespace {

// A window event ends either wait at once, so longer waits cost no reaction time; they only
// spare wake-ups while nothing happens.
constexpr double kIdleWaitSeconds = 0.05;   // an idle poll in a window waits this long at most
constexpr double kSleepSliceSeconds = 0.25; // SleepSeconds pumps events at least this often

// Program time for a number of seconds, in whole units of the given size.
Nanos ToProgramTime(double seconds, Nanos unit) {
    return static_cast<Nanos>(std::llround(seconds * 1e9 / static_cast<double>(unit))) * unit;
}

// New input: the window's events, or the script's lines that are due.
void BringInInput(double waitSeconds) {
    EndIfSignalled();
    if (gPlatform.windowed) {
        PumpWindowEvents(waitSeconds);
    } else {
        PumpScript();
    }
}

// A poll that found nothing: show what was drawn, then let a little time pass.
void IdleAfterPoll() {
    if (gPlatform.windowed) {
        PresentWindow();
        PumpWindowEvents(kIdleWaitSeconds);
        PresentWindow();
    } else {
        gPlatform.programTime += kIdleQuantum;
    }
}

void ClampPointer(MouseDriverState& m) {
    m.x = std::clamp(m.x, m.minX, m.maxX);
    m.y = std::clamp(m.y, m.minY, m.maxY);
}

// The releases of short clicks, once the click has been held long enough (window only).
void ApplyDueReleases(MouseDriverState& m) {
    if (m.pendingRelease == 0 || m.pressReads < kReadsOfAClick ||
        SteadySeconds() < m.pressedAt + kShortestClick)
        return;
    m.buttons = static_cast<int16_t>(m.buttons & ~m.pendingRelease);
    m.pendingRelease = 0;
}

// Sleeps in slices, so the window repaints and its events are taken in during the wait.
void WindowSleep(double seconds) {
    double end = SteadySeconds() + seconds;
    for (double now = SteadySeconds(); now < end; now = SteadySeconds()) {
        EndIfSignalled();
        PresentWindow();
        double left = std::min(end - now, kSleepSliceSeconds);
        if (left >= 0.001) {
            PumpWindowEvents(left);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
        }
    }
    PresentWindow();
}

} // namespace

void MoveMousePointer(int x, int y) {
    MouseDriverState& m = gPlatform.mouse;
    m.x = static_cast<int16_t>(std::clamp(x, -32768, 32767));
    m.y = static_cast<int16_t>(std::clamp(y, -32768, 32767));
    ClampPointer(m);
}

void QueueKey(std::string_view key) {
    gPlatform.keys.emplace_back(key);
}

bool PollKey(std::string& key) {
    BringInInput(0);
    if (!gPlatform.keys.empty()) {
        key = gPlatform.keys.front();
        gPlatform.keys.pop_front();
        return true;
    }
    if (!gPlatform.windowed && gPlatform.script.active && ScriptUsedUp()) throw ScriptEnded{};
    IdleAfterPoll();
    return false;
}

// A sleep, like the system's, counts whole microseconds: a rest below that passes no time
// (so a wait for "the rest" of an interval cannot hang on a remainder of a nanosecond).
void SleepSeconds(double seconds) {
    EndIfSignalled();
    if (!(seconds > 0)) return;
    if (!gPlatform.windowed) {
        gPlatform.programTime += ToProgramTime(seconds, 1000);
        return;
    }
    WindowSleep(seconds);
}

// Time that the program's work takes, such as a serial exchange's line time (10 / 1200 s a
// character), counts to the nanosecond, so that a recording's times add up exactly.
void SpendProgramTime(double seconds) {
    EndIfSignalled();
    if (!(seconds > 0)) return;
    if (!gPlatform.windowed) {
        gPlatform.programTime += ToProgramTime(seconds, 1);
        return;
    }
    WindowSleep(seconds);
}

double MonotonicSeconds() {
    if (gPlatform.windowed) return SteadySeconds();
    return static_cast<double>(gPlatform.programTime) / 1e9;
}

TimeOfDay LocalTimeOfDay() {
    long long hundredths = 0;
    if (gPlatform.windowed) {
        auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
        long long centis =
            std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10;
        hundredths =
            ((local.tm_hour * 60LL + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 100 +
            std::clamp(centis, 0LL, 99LL);
    } else {
        Nanos sinceMidnight = (gPlatform.script.startOfDay + gPlatform.programTime) % kNanosPerDay;
        hundredths = sinceMidnight / (kNanosPerSecond / 100);
    }
    TimeOfDay t;
    t.hundredths = static_cast<int>(hundredths % 100);
    long long s = hundredths / 100;
    t.seconds = static_cast<int>(s % 60);
    t.minutes = static_cast<int>(s / 60 % 60);
    t.hours = static_cast<int>(s / 3600);
    return t;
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
        BringInInput(0);
        ApplyDueReleases(m);
        if (!gPlatform.windowed && gPlatform.script.active && m.buttons != 0 && ScriptUsedUp())
            throw ScriptEnded{}; // a held button that no line of the script can release
        if (m.x == m.readX && m.y == m.readY && m.buttons == m.readButtons) {
            IdleAfterPoll();
            ApplyDueReleases(m);
        }
        m.readX = m.x, m.readY = m.y, m.readButtons = m.buttons;
        if (m.buttons != 0) ++m.pressReads;
        b = m.buttons, c = m.x, d = m.y;
        break;
    }
    case 4: // 4: set the position to c, d (kept within the ranges); answers nothing
        MoveMousePointer(c, d);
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

bool TakeCloseRequest() {
    bool requested = gPlatform.closeRequested;
    gPlatform.closeRequested = false;
    return requested;
}

bool CloseRequested() {
    BringInInput(0);
    return gPlatform.closeRequested;
}

void DiscardQueuedKeys() {
    BringInInput(0);
    gPlatform.keys.clear();
}

bool IsHeadless() {
    return !gPlatform.windowed;
}

bool OpenDisplay() {
    gSurface.changed = true;
    if (!gPlatform.windowed) return true;
    return OpenWindow();
}

void CloseDisplay() {
    if (gPlatform.windowed) CloseWindow();
}

void PresentSurface() {
    if (gPlatform.windowed) {
        PresentWindow();
    } else {
        gSurface.changed = false; // nobody looks; a snapshot reads the pixels themselves
    }
}

bool StartHeadless(std::string_view scriptText, std::string& error) {
    Script script;
    if (!ParseScript(scriptText, script, error)) return false;
    script.active = true;
    gPlatform = PlatformState{};
    gPlatform.script = std::move(script);
    gPlatform.mouse.present = !gOptions.noMouse;
    gSurface.pixels.fill(0);
    gSurface.changed = true;
    return true;
}

void WriteTextScreenLine(std::string_view cp437Text) {
    std::cout << Cp437ToUtf8(cp437Text) << '\n' << std::flush;
}

void Beep() {
    // The PC speaker's beep: the terminal bell, in a window only (a scripted run stays quiet).
    if (gPlatform.windowed) std::cerr << '\a' << std::flush;
}

} // namespace platform
