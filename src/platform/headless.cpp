// The headless face: a scripted run with no window. Its clock is virtual: program time moves
// only while the program waits (an idle poll costs one quantum, a sleep its seconds), and its
// input comes only from the script, so a script always gives the same run.
#include "platform/backend.h"

namespace platform {

namespace {

bool Open() {
    return true;
}

// An idle wait lets one quantum pass; the script lines that fall due in it come in with the
// next pump, so a snapshot taken then shows what the program drew meanwhile. The descriptors
// to wake on are looked at once: program time does not wait for them.
void PumpInput(double waitSeconds, WaitSet* wakeOn) {
    if (wakeOn != nullptr) PollWaitSet(*wakeOn, 0);
    if (waitSeconds > 0) {
        gPlatform.programTime += kIdleQuantum;
    } else {
        PumpScript();
    }
}

double Now() {
    return static_cast<double>(gPlatform.programTime) / 1e9;
}

void Advance(Nanos duration) {
    gPlatform.programTime += duration;
}

// The script's `clock` line plus the program time.
WallMillis WallClockNow() {
    return gPlatform.script.startMillis + gPlatform.programTime / 1000000;
}

void Close() {}

} // namespace

const Seam kHeadlessFace = {
    .open = Open,
    .pumpInput = PumpInput,
    .now = Now,
    .advance = Advance,
    .wallClockMillis = WallClockNow,
    .close = Close,
    .holdsShortClicks = false,
};

} // namespace platform
