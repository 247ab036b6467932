#pragma once
// A meter on a real serial line: the test holds the master side of a pseudo-terminal and
// answers the program's requests from a thread, as a meter on a USB cable does, until its
// replies run out; then it hangs up (the cable pulled out) or keeps the line and stays silent
// (the meter switched off). A meter that streams on its own is PtyStream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace scripted {

struct PtyMeter {
    enum class AfterLastReply { kHangUp, kStaySilent };

    int master = -1;
    std::string device; // the line the program opens: --com1 DEVICE
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<int> requests{0};
    // When each reply went out, on the monotonic clock; read only after Stop.
    std::vector<std::chrono::steady_clock::time_point> answeredAt;

    PtyMeter(std::vector<std::string> replies, AfterLastReply after) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        fcntl(master, F_SETFD, FD_CLOEXEC); // only this end may hold the line open
        device = ptsname(master);
        thread = std::thread([this, replies, after] { Serve(replies, after); });
    }
    ~PtyMeter() { Stop(); }
    PtyMeter(const PtyMeter&) = delete;
    PtyMeter& operator=(const PtyMeter&) = delete;

    // Ends the meter: a silent one hangs up now.
    void Stop() {
        done = true;
        if (thread.joinable()) thread.join();
        if (master >= 0) close(master);
        master = -1;
    }

  private:
    // Each "D" is a request; the CR after it carries nothing.
    void Serve(const std::vector<std::string>& replies, AfterLastReply after) {
        size_t next = 0;
        while (!done) {
            pollfd p{master, POLLIN, 0};
            char c = 0;
            if (poll(&p, 1, 10) != 1) continue;
            if (read(master, &c, 1) != 1) {
                usleep(5000); // no program on the line yet, or no more
                continue;
            }
            if (c != 'D') continue;
            ++requests;
            if (next < replies.size()) {
                const std::string reply = replies[next++] + "\r";
                answeredAt.push_back(std::chrono::steady_clock::now());
                EXPECT_EQ(write(master, reply.data(), reply.size()), ssize_t(reply.size()));
            } else if (after == AfterLastReply::kHangUp) {
                close(master);
                master = -1;
                return;
            }
        }
    }
};

// A meter that sends on its own on a real serial line: a thread writes the packets (byte
// strings, one after the other and round again) at perSecond, count of them, then keeps the
// line and sends nothing more (the meter switched off) until Stop. Whatever the program sends
// is counted: such a meter is never asked.
struct PtyStream {
    int master = -1;
    int slave = -1;
    std::string device;
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::atomic<long> heard{0};
    std::string heardBytes; // read only after Stop

    PtyStream(std::vector<std::string> packets, double perSecond, int count = 1 << 30) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        fcntl(master, F_SETFD, FD_CLOEXEC);
        device = ptsname(master);
        // The line raw from the start, and kept so by a descriptor of our own: a slave with
        // its default settings echoes what the meter sends before the program has set it up
        // and after the program has closed it.
        slave = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (slave < 0 || tcgetattr(slave, &raw) != 0) {
            ADD_FAILURE() << "cannot set up " << device;
        } else {
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
        }
        thread =
            std::thread([this, packets, perSecond, count] { Serve(packets, perSecond, count); });
    }
    ~PtyStream() { Stop(); }
    PtyStream(const PtyStream&) = delete;
    PtyStream& operator=(const PtyStream&) = delete;

    void Stop() {
        done = true;
        if (thread.joinable()) thread.join();
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        master = slave = -1;
    }

  private:
    void Serve(const std::vector<std::string>& packets, double perSecond, int count) {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / perSecond));
        auto next = Clock::now();
        size_t index = 0;
        while (!done) {
            char c[64];
            for (ssize_t got; (got = read(master, c, sizeof c)) > 0;)
                heard += got, heardBytes.append(c, size_t(got));
            if (sent < count && Clock::now() >= next && !packets.empty()) {
                const std::string& packet = packets[index++ % packets.size()];
                // No program on the line yet: the bytes are lost, as on a real line.
                if (write(master, packet.data(), packet.size()) > 0) ++sent;
                next += period;
            }
            usleep(2000);
        }
    }
};

} // namespace scripted
