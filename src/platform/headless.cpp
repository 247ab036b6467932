// The headless face of the platform: the keyboard queue, the virtual clock and the mouse
// driver state. The script player and the window backend feed the same queue and driver.
#include "platform/platform.h"

#include <algorithm>
#include <deque>
#include <iostream>

namespace platform {

namespace {

struct MouseDriverState {
    bool present = true;
    bool visible = false;
    int16_t x = 0, y = 0, buttons = 0;
    int16_t minX = 0, maxX = kScreenWidth - 1, minY = 0, maxY = kScreenHeight - 1;
};

struct HeadlessState {
    std::deque<std::string> keys;
    double programSeconds = 0; // virtual time since the start of the run
    double startOfDay = 12 * 3600.0;
    MouseDriverState mouse;
    bool closeRequested = false;
};

HeadlessState gHeadless;

void ClampPointer(MouseDriverState& m) {
    m.x = std::clamp(m.x, m.minX, m.maxX);
    m.y = std::clamp(m.y, m.minY, m.maxY);
}

} // namespace

void QueueKey(std::string_view key) { gHeadless.keys.emplace_back(key); }

bool PollKey(std::string& key) {
    if (!gHeadless.keys.empty()) {
        key = gHeadless.keys.front();
        gHeadless.keys.pop_front();
        return true;
    }
    gHeadless.programSeconds += 0.001; // an idle poll costs one quantum
    return false;
}

void SleepSeconds(double seconds) {
    if (seconds > 0) gHeadless.programSeconds += seconds;
}
void SpendProgramTime(double seconds) { SleepSeconds(seconds); }
double MonotonicSeconds() { return gHeadless.programSeconds; }

TimeOfDay LocalTimeOfDay() {
    long long hundredths = static_cast<long long>((gHeadless.startOfDay + gHeadless.programSeconds) * 100.0);
    hundredths %= 24LL * 3600 * 100;
    TimeOfDay t;
    t.hundredths = static_cast<int>(hundredths % 100);
    long long s = hundredths / 100;
    t.seconds = static_cast<int>(s % 60);
    t.minutes = static_cast<int>(s / 60 % 60);
    t.hours = static_cast<int>(s / 3600);
    return t;
}

// clang-format off
void CallMouseDriver(int16_t& a, int16_t& b, int16_t& c, int16_t& d) {
    MouseDriverState& m = gHeadless.mouse;
    if (!m.present) return;                 // no driver: nothing answers, values unchanged
    switch (a) {
    case 0: a = -1; b = 3; m.visible = false; break;                 // 0: reset, status
    case 1: m.visible = true; break;                                 // 1: show pointer
    case 2: m.visible = false; break;                                // 2: hide pointer
    case 3: b = m.buttons; c = m.x; d = m.y; break;                  // 3: position, buttons
    case 4: m.x = c; m.y = d; ClampPointer(m); break;                // 4: set position
    case 7: m.minX = std::min(c, d); m.maxX = std::max(c, d); ClampPointer(m); break; // 7: x range
    case 8: m.minY = std::min(c, d); m.maxY = std::max(c, d); ClampPointer(m); break; // 8: y range
    default: break;
    }
}
// clang-format on

bool TakeCloseRequest() {
    bool requested = gHeadless.closeRequested;
    gHeadless.closeRequested = false;
    return requested;
}

void WriteTextScreenLine(std::string_view cp437Text) {
    // Minimal stand-in until the console backend lands.
    std::cout << std::string(cp437Text) << '\n';
}
void Beep() {}

} // namespace platform
