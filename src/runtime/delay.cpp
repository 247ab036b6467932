// The program's wait: it sleeps on the monotonic program clock instead of polling the time of
// day, so it costs no processor time and a midnight in between cannot stretch or cut it.
#include "runtime/screen.h"

#include "platform/machine.h"

void Delay(double seconds) {
    if (!(seconds > 0)) return;
    double now = platform::MonotonicSeconds();
    double end = now + seconds;
    while (now < end) {
        platform::SleepSeconds(end - now);
        double after = platform::MonotonicSeconds();
        // A clock that did not move (a rest below its resolution) has nothing left to wait.
        if (after <= now) return;
        now = after;
    }
}
