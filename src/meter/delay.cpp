// The program's wait: it sleeps on the monotonic program clock instead of polling the time of
// day, so it costs no processor time and a midnight in between cannot stretch or cut it.
#include "meter/record.h"
#include "platform/platform.h"

void Delay(double seconds) {
    if (!(seconds > 0)) return;
    double end = platform::MonotonicSeconds() + seconds;
    for (;;) {
        double left = end - platform::MonotonicSeconds();
        if (left <= 0) return;
        platform::SleepSeconds(left);
    }
}
