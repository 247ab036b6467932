// A CH9325 cable with an ES51922 meter behind it, for scripts/cpu_hid_cable.sh: it listens on a
// Unix socket of the SEQPACKET kind (one message, one report, as a hidraw node reads) that the
// preloaded fake node (fake_hidraw.cpp) connects the program to. Like the real cable it sends a
// report every 12 ms, an idle one when the meter has nothing to send, and the meter's packet of
// 14 bytes once a second, 7 bytes a report with the parity in bit 7 (the cable hands on 8 bits).
// Feature reports that the program sends arrive as messages "F" + their bytes and are counted.
// A connection that ends (the program closed the port) is followed by the next one.
// Usage: tracelog_fake_cable SOCKET     ends on SIGTERM or SIGINT, printing what it sent and
//                                       how many reports found the reader's queue full
#include "meter/hid_cables.h"
#include "meter/stream_encode.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReportEvery = std::chrono::milliseconds(12); // the CH9325's idle rhythm
constexpr int kReportsPerPacket = 83;                        // about one packet a second
constexpr uint8_t kVolts = 0x3B;                             // ES51922 function code

volatile std::sig_atomic_t gStop = 0;

void Stop(int) {
    gStop = 1;
}

struct Counts {
    unsigned long connections = 0, reports = 0, dropped = 0, packets = 0, features = 0;
};

// The meter's next packet as the cable's reports: 1.0000 V, 1.0001 V, ... with even parity
// in bit 7 of every byte, 7 bytes a report.
std::vector<std::array<uint8_t, kCh9325ReportSize>> PacketReports(unsigned long n) {
    const std::string digits = std::to_string(10000 + n % 10000);
    std::vector<uint8_t> bytes;
    for (uint8_t byte : EncodeEs51922Packet('0', digits.c_str(), kVolts, "dc auto"))
        bytes.push_back(
            static_cast<uint8_t>(__builtin_popcount(byte) % 2 == 0 ? byte | 0x80 : byte));
    std::vector<std::array<uint8_t, kCh9325ReportSize>> reports;
    for (size_t at = 0; at < bytes.size(); at += kCh9325BytesPerReport) {
        const size_t count = std::min(kCh9325BytesPerReport, bytes.size() - at);
        reports.push_back(PackCh9325Report(std::span<const uint8_t>(bytes.data() + at, count)));
    }
    return reports;
}

// One connection: reports on the cable's rhythm until the reader hangs up or a signal ends it.
void Serve(int connection, Counts& counts) {
    const std::array<uint8_t, kCh9325ReportSize> idle = PackCh9325Report({});
    std::vector<std::array<uint8_t, kCh9325ReportSize>> pending;
    auto next = Clock::now();
    for (unsigned long tick = 0; !gStop; ++tick) {
        if (tick % kReportsPerPacket == 0) {
            pending = PacketReports(counts.packets++);
        }
        const auto& report = pending.empty() ? idle : pending.front();
        if (send(connection, report.data(), report.size(), MSG_NOSIGNAL) < 0) {
            // A reader whose queue is full drops the report, as hidraw does; a gone one ends it.
            if (errno != EAGAIN && errno != ENOBUFS) return;
            ++counts.dropped;
        } else {
            ++counts.reports;
        }
        if (!pending.empty()) pending.erase(pending.begin());
        next += kReportEvery;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            if (left.count() <= 0) break;
            pollfd watch{connection, POLLIN, 0};
            if (poll(&watch, 1, int(left.count())) < 0 && errno != EINTR) return;
            if (gStop) return;
            if (watch.revents & (POLLHUP | POLLERR)) return;
            if (watch.revents & POLLIN) {
                char message[80];
                const ssize_t got = recv(connection, message, sizeof message, MSG_DONTWAIT);
                if (got == 0) return;
                if (got > 0 && message[0] == 'F') ++counts.features;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strlen(argv[1]) >= sizeof(sockaddr_un::sun_path)) {
        std::fprintf(stderr, "usage: tracelog_fake_cable SOCKET\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = Stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, argv[1], std::strlen(argv[1]));
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0) {
        std::perror("tracelog_fake_cable");
        return 1;
    }
    Counts counts;
    while (!gStop) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) continue; // EINTR from the signal that ends it
        ++counts.connections;
        Serve(connection, counts);
        close(connection);
    }
    close(listener);
    unlink(argv[1]);
    std::printf("fake cable: %lu connections, %lu reports sent (%lu packets), %lu dropped by a "
                "full queue, %lu feature reports received\n",
                counts.connections, counts.reports, counts.packets, counts.dropped,
                counts.features);
    return 0;
}
