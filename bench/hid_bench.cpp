// Reading a meter's USB-HID cable: reports per second from a socket pair standing in for the
// hidraw node (one send, one report), drained as the meter adapter drains the port, through the
// cable's reader into the family's framer; and the same reports through the reader alone.
#include "meter/hid_cable_port.h"
#include "meter/hid_cables.h"
#include "meter/meter_families.h"
#include "meter/stream_encode.h"
#include "meter/stream_packets.h"
#include "platform/hid.h"
#include "platform/state.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Fewer than the node queues: a drain of a full queue would drop what it read.
constexpr size_t kReportsPerDrain = 48;

struct Cable {
    uint16_t vendor, product;
    const char* family; // its row gives the line
};
// clang-format off
const Cable kCables[] = {
    {0x1a86, 0xe008, "es51922"}, // CH9325
    {0x1244, 0xd237, "fs9922"},  // Victor
};
// clang-format on

int gReaderEnd = -1;
const Cable* gCable = nullptr;

int OpenHook(const std::string&) {
    return fcntl(gReaderEnd, F_DUPFD_CLOEXEC, 0);
}
int IoctlHook(int, unsigned long request, void* argument) {
    if (request == HIDIOCGRAWINFO) {
        auto* info = static_cast<hidraw_devinfo*>(argument);
        info->bustype = BUS_USB;
        info->vendor = static_cast<int16_t>(gCable->vendor);
        info->product = static_cast<int16_t>(gCable->product);
        return 0;
    }
    if (request == HIDIOCSFEATURE(_IOC_SIZE(request))) return int(_IOC_SIZE(request));
    errno = ENOTTY;
    return -1;
}

// A drain's worth of the reports the cable sends while its meter streams: for the CH9325,
// packets of 7 bytes a report with an idle report after each (ES51922, its parity in bit 7);
// for the Victor, one scrambled FS9922 packet a report.
std::vector<std::vector<uint8_t>> Reports(const Cable& cable) {
    std::vector<std::vector<uint8_t>> reports;
    if (cable.vendor == 0x1244) {
        for (size_t n = 0; n < kReportsPerDrain; ++n) {
            const std::string display = std::to_string(1000 + n % 9000);
            const auto report =
                ScrambleVictorPacket(EncodeFs9922Packet(display.c_str(), "auto dc V"));
            reports.emplace_back(report.begin(), report.end());
        }
        return reports;
    }
    std::vector<uint8_t> stream;
    for (int n = 0; stream.size() < kReportsPerDrain / 2 * kCh9325BytesPerReport; ++n) {
        const std::string digits = std::to_string(10000 + n);
        for (uint8_t byte : EncodeEs51922Packet('0', digits.c_str(), 0x3B, "dc auto"))
            stream.push_back(
                static_cast<uint8_t>(__builtin_popcount(byte) % 2 == 0 ? byte | 0x80 : byte));
    }
    for (size_t at = 0; reports.size() < kReportsPerDrain; at += kCh9325BytesPerReport) {
        const auto data = PackCh9325Report(std::span(stream).subspan(at, kCh9325BytesPerReport));
        reports.emplace_back(data.begin(), data.end());
        const auto idle = PackCh9325Report({});
        reports.emplace_back(idle.begin(), idle.end());
    }
    return reports;
}

void BM_ReadHidCable(benchmark::State& state) {
    const Cable& cable = kCables[state.range(0)];
    state.SetLabel(cable.vendor == 0x1244 ? "Victor, FS9922" : "CH9325, ES51922");
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return state.SkipWithError("no socket pair");
    gReaderEnd = ends[0];
    gCable = &cable;
    platform::gPlatform.hidTestHooks = {&OpenHook, &IoctlHook};
    const std::vector<std::vector<uint8_t>> reports = Reports(cable);
    int64_t packets = 0;
    {
        platform::HidPort port;
        HidCableReader reader;
        const MeterFamily* family = FindMeterFamily(cable.family);
        OpenHidCablePort("hid:/dev/hidraw0", family->line, port, reader);
        StreamFramer framer{.family = family};
        std::string bytes;
        std::span<const uint8_t> packet;
        StreamReading reading;
        for (auto _ : state) {
            state.PauseTiming();
            for (const std::vector<uint8_t>& report : reports)
                if (send(ends[1], report.data(), report.size(), 0) != ssize_t(report.size()))
                    state.SkipWithError("send failed");
            state.ResumeTiming();
            if (DrainHidCablePort(port, reader, bytes)) state.SkipWithError("queue full");
            for (char c : bytes)
                packets += FeedStreamByte(framer, static_cast<uint8_t>(c), packet, reading);
        }
    }
    platform::gPlatform.hidTestHooks = {};
    close(ends[0]);
    close(ends[1]);
    if (packets == 0) state.SkipWithError("no packet found");
    state.SetItemsProcessed(state.iterations() * int64_t(kReportsPerDrain)); // reports
    state.counters["packets"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadHidCable)->DenseRange(0, 1);

// The reader and the framer alone, with no system call.
void BM_HidReportsThroughReader(benchmark::State& state) {
    const Cable& cable = kCables[state.range(0)];
    state.SetLabel(cable.vendor == 0x1244 ? "Victor, FS9922" : "CH9325, ES51922");
    const std::vector<std::vector<uint8_t>> reports = Reports(cable);
    HidCableReader reader;
    const MeterFamily* family = FindMeterFamily(cable.family);
    StartHidCableReader(reader, *FindHidCable(cable.vendor, cable.product), family->line.dataBits);
    StreamFramer framer{.family = family};
    std::string bytes;
    std::span<const uint8_t> packet;
    StreamReading reading;
    int64_t packets = 0;
    for (auto _ : state) {
        bytes.clear();
        for (const std::vector<uint8_t>& report : reports)
            FeedHidReport(reader, report, bytes);
        EndHidDrain(reader, bytes);
        for (char c : bytes)
            packets += FeedStreamByte(framer, static_cast<uint8_t>(c), packet, reading);
    }
    if (packets == 0) state.SkipWithError("no packet found");
    state.SetItemsProcessed(state.iterations() * int64_t(kReportsPerDrain)); // reports
}
BENCHMARK(BM_HidReportsThroughReader)->DenseRange(0, 1);

} // namespace
