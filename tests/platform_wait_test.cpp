// The input wait with descriptors to wake on (WaitForInput), in both faces: a descriptor that
// is ready ends the wait and is reported, one that is not is reported as not ready, and a
// headless run's time stays virtual (one quantum, whatever the descriptors do).
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// A pipe whose two ends close with it.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    void Fill() const { ASSERT_EQ(write(fds[1], "x", 1), 1); }
};

platform::WaitSet Readable(const Pipe& a, const Pipe& b) {
    platform::WaitSet set;
    set.fds[0] = a.fds[0], set.events[0] = POLLIN;
    set.fds[1] = b.fds[0], set.events[1] = POLLIN;
    set.count = 2;
    return set;
}

TEST(InputWait, AHeadlessWaitReportsTheReadyDescriptorsAndPassesOneQuantum) {
    std::string error;
    ASSERT_TRUE(platform::StartHeadless("wait 10\n", error)) << error;
    Pipe quiet, busy;
    platform::WaitSet set = Readable(quiet, busy);
    EXPECT_FALSE(platform::WaitForInput(set, 5));
    EXPECT_EQ(set.ready[0], 0);
    EXPECT_EQ(set.ready[1], 0);
    EXPECT_DOUBLE_EQ(platform::MonotonicSeconds(), 0.001);
    busy.Fill();
    EXPECT_TRUE(platform::WaitForInput(set, 5));
    EXPECT_EQ(set.ready[0], 0);
    EXPECT_TRUE(set.ready[1] & POLLIN);
    EXPECT_DOUBLE_EQ(platform::MonotonicSeconds(), 0.002); // virtual time, never the 5 s
}

// The window face (here without a window, as before its display opens) waits in real time: a
// descriptor that becomes ready part way ends a long wait early, and a wait with none ready
// lasts its time.
TEST(InputWait, AWindowWaitEndsWhenADescriptorBecomesReady) {
    platform::gPlatform.face = &platform::kWindowFace;
    Pipe quiet, busy;
    platform::WaitSet set = Readable(quiet, busy);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        busy.Fill();
    });
    const auto start = std::chrono::steady_clock::now();
    const bool ready = platform::WaitForInput(set, 30);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writer.join();
    EXPECT_TRUE(ready);
    EXPECT_EQ(set.ready[0], 0);
    EXPECT_TRUE(set.ready[1] & POLLIN);
    EXPECT_LT(waited, 20) << "the wait did not end when the pipe became readable";

    Pipe nothing, none;
    set = Readable(nothing, none);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::WaitForInput(set, 0.2));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(),
              0.19);
    EXPECT_EQ(set.ready[0] | set.ready[1], 0);
    platform::gPlatform.face = &platform::kHeadlessFace;
}

} // namespace
