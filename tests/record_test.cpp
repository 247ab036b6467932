// The live recording: pacing arithmetic, the wait, and scripted recordings from a simulated
// meter whose replies are played from the files in fixtures/replies.
#include "meter/live_recording.h"
#include "meter/record.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Pacing, PassTimeCountsOnePointOneTimes) {
    struct Case {
        int16_t timePerPage;
        double passSeconds, wait;
    };
    const Case cases[] = {
        {360, 0.2, 360.0 / 495 - 0.22}, // about 0.507 s
        {360, 0.0, 360.0 / 495},
        {3600, 0.1, 3600.0 / 495 - 0.11},
        {360, 1.0, 360.0 / 495 - 1.1}, // a slow meter: below 0, no wait at all
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PacingWait(c.timePerPage, c.passSeconds), c.wait, 1e-12)
            << c.timePerPage << " s per page, pass " << c.passSeconds << " s";
    EXPECT_NEAR(PacingWait(360, 0.2), 0.507, 0.0005);
}

TEST(Delay, WaitsTheGivenProgramTimeAndNoMore) {
    struct Case {
        double seconds, waited;
    };
    const Case cases[] = {
        {0.5, 0.5},
        {0.507, 0.507},
        {0, 0},
        {-1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e-7, 0},        // below the clock's resolution
        {0.5000004, 0.5}, // a rest below the resolution does not hang the wait
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless("", error)) << error;
        double before = platform::MonotonicSeconds();
        Delay(c.seconds);
        EXPECT_NEAR(platform::MonotonicSeconds() - before, c.waited, 1e-9) << c.seconds;
    }
}
