// A slow meter on a pseudo-terminal, for scripts/pass_length.sh: it prints the line's device
// (the program opens it with --com1), answers every request "D" after a fixed reply time, and
// notes when each request came. The time between two requests is one pass of the program's
// live loop. After the passes asked for it prints their mean, shortest and longest in seconds
// and hangs up.
// Usage: pass_length_peer REPLY_SECONDS PASSES SKIPPED
//   SKIPPED requests are not counted: the first reply and the passes that set up the display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kReply[] = "DC  1.234   V\r"; // 1.234 V, 14 bytes
constexpr double kSilentSeconds = 60;        // no request for this long: the program is gone

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pass_length_peer REPLY_SECONDS PASSES SKIPPED\n");
        return 2;
    }
    const double replySeconds = std::atof(argv[1]);
    const int passes = std::atoi(argv[2]), skipped = std::atoi(argv[3]);
    if (replySeconds < 0 || passes < 1 || skipped < 0) {
        std::fprintf(stderr, "pass_length_peer: bad arguments\n");
        return 2;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pass_length_peer: pseudo-terminal");
        return 1;
    }
    std::printf("%s\n", ptsname(master));
    std::fflush(stdout);

    std::vector<Clock::time_point> requests;
    Clock::time_point last = Clock::now();
    while (int(requests.size()) < skipped + passes + 1) {
        pollfd p{master, POLLIN, 0};
        if (Seconds(Clock::now() - last) > kSilentSeconds) {
            std::fprintf(stderr, "pass_length_peer: no request for %.0f s\n", kSilentSeconds);
            return 1;
        }
        if (poll(&p, 1, 100) != 1) continue;
        char c = 0;
        if (read(master, &c, 1) != 1) {
            // No program on the line yet (EIO until the slave is opened).
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (c != 'D') continue; // the CR after it
        last = Clock::now();
        requests.push_back(last);
        std::this_thread::sleep_until(last + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(replySeconds)));
        if (write(master, kReply, sizeof kReply - 1) != ssize_t(sizeof kReply - 1)) {
            std::perror("pass_length_peer: write");
            return 1;
        }
    }
    double sum = 0, shortest = 1e9, longest = 0;
    for (int i = skipped; i < skipped + passes; ++i) {
        const double pass = Seconds(requests[i + 1] - requests[i]);
        sum += pass;
        shortest = std::min(shortest, pass);
        longest = std::max(longest, pass);
    }
    std::printf("%.6f %.6f %.6f\n", sum / passes, shortest, longest);
    close(master);
    return 0;
}
