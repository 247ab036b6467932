// The meter adapter of a port: streaming meters on a real line (a pseudo-terminal peer sending
// at the family's rate) and the simulated streams, as the recorder sees them through
// MeterExchange and MeterWait.
#include "meter/meter_port.h"
#include "meter/stream_encode.h"
#include "platform/machine.h"
#include "platform/state.h"
#include "support/error_code.h"
#include "support/pty_meter.h"
#include "support/run_program.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::gPlatform;

std::string Bytes(const PacketBytes& packet) {
    return std::string(packet.begin(), packet.end());
}

double RealSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void UseMeter(const std::string& device, const std::string& protocol) {
    gPlatform.options.comDevice[0] = device;
    gPlatform.options.meterName[0] = protocol;
}

// In a folder of its own: a fixed name in the shared temporary folder would be rewritten under
// a run of the same test in another build reading it.
std::string TempFile(const std::string& name, const std::string& text) {
    const std::string path = run_program::MakeTempDir("meter-port") + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct FamilyCase {
    const char* protocol;
    double perSecond;
    std::string packet; // what the meter sends
    const char* reply;  // what the recorder gets: every digit shown
};

std::vector<FamilyCase> FamilyCases() {
    return {
        {"fs9721", 1, Bytes(EncodeFs9721Packet("1.234", "rs232 auto dc V")), "DC  1.234   V"},
        {"fs9922", 17, Bytes(EncodeFs9922Packet("-12.34", "auto dc m A", 0x8C)), "DC -12.34  mA"},
        {"es51922", 2, Bytes(EncodeEs51922Packet('2', "23045", 0x3B, "ac auto")), "AC 230.45   V"},
    };
}

} // namespace

// A peer on a pseudo-terminal at the family's rate: the first request waits for the first
// packet, later ones are answered at once with the newest, and nothing is ever sent to it.
TEST(MeterPort, StreamingPeersAnswerEachRequestWithTheNewestPacket) {
    for (const FamilyCase& c : FamilyCases()) {
        SCOPED_TRACE(c.protocol);
        // Junk and a cut packet before each whole one; ES51922 bytes as an 8N1 line
        // delivers them, parity in bit 7.
        std::string first = std::string("\x00\x7f", 2) + c.packet.substr(0, 9);
        std::string packet = c.packet;
        if (std::string(c.protocol) == "es51922")
            for (char& b : packet)
                b = static_cast<char>(b | 0x80);
        scripted::PtyStream peer({first + packet}, c.perSecond);
        UseMeter(peer.device, c.protocol);
        platform::SerialPort port;
        MeterStream stream;
        OpenMeterPort(1, port, stream);
        EXPECT_EQ(MeterExchange(port, stream).reply, std::string(c.reply) + "\r");
        const double start = RealSeconds();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(MeterExchange(port, stream).reply, std::string(c.reply) + "\r");
        // Waiting for a fresh packet each time would take five packet times; answered at once,
        // the five take next to nothing. Half of that time tells the two apart with room for a
        // busy machine; at the FS9922's 17 packets a second the two cannot be told apart.
        const double fivePackets = 5.0 / c.perSecond;
        if (fivePackets >= 1.0) {
            EXPECT_LT(RealSeconds() - start, fivePackets / 2) << "answered at once";
        }
        MeterWait(port, stream, 0.1);
        EXPECT_GT(stream.framer.droppedBytes, 0u) << "the junk was dropped";
        platform::CloseSerialPort(port);
        peer.Stop();
        EXPECT_EQ(peer.heard, 0) << "a streaming meter is never asked";
    }
}

// A peer that stops: its last reading answers for 3 s of real time, then a request waits out
// the reply time-out and raises "Meter does not answer!" (24).
TEST(MeterPort, APeerThatStopsStreamingNoLongerAnswers) {
    const std::string packet = Bytes(EncodeFs9721Packet("0.500", "rs232 dc V"));
    scripted::PtyStream peer({packet}, 10, 2);
    UseMeter(peer.device, "fs9721");
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC  0.500   V\r");
    // The recorder's wait reads the line every 50 ms or so.
    for (int i = 0; i < 64; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PumpMeterPort(port, stream);
    }
    const double start = RealSeconds();
    EXPECT_EQ(ErrorCodeOf([&] { MeterExchange(port, stream); }), 24);
    EXPECT_GE(RealSeconds() - start, kReplyTimeout - 0.05) << "the time-out waited out";
}

// A peer that sends nothing at all: the first request waits the reply time-out.
TEST(MeterPort, NoPacketBeforeTheTimeOutIsNoAnswer) {
    scripted::PtyStream peer({}, 1);
    UseMeter(peer.device, "es51922");
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    EXPECT_EQ(ErrorCodeOf([&] { MeterExchange(port, stream); }), 24);
}

// The simulated streams on program time: the built-in signal, packet by packet at the
// family's rate, through the real framer and renderer.
TEST(MeterPort, SimulatedMetersStreamTheirFamilysPackets) {
    const struct {
        const char* protocol;
        std::string (*packet)(uint32_t);
        double perSecond;
        double packetSeconds; // the line time of one packet
    } cases[] = {
        {"fs9721", &SimulatedFs9721Packet, 1, 14 * 10 / 2400.0}, // 2400 baud 8N1: 58 ms
        {"fs9922", &SimulatedFs9922Packet, 17, 14 * 10 / 2400.0},
        {"es51922", &SimulatedEs51922Packet, 2, 14 * 10 / 19200.0}, // 19200 baud 7O1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        const MeterFamily* family = FindMeterFamily(c.protocol);
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->simulatedPacketRate, c.perSecond);
        UseMeter("sim", c.protocol);
        platform::SerialPort port;
        MeterStream stream;
        OpenMeterPort(1, port, stream);
        EXPECT_EQ(stream.family, family);
        auto expected = [&](uint32_t n) {
            const std::string bytes = c.packet(n);
            const PacketBytes packet(bytes.begin(), bytes.end());
            StreamReading reading;
            DecodeStreamPacket(*family, packet, reading);
            EXPECT_TRUE(reading.valid);
            return RenderStreamReply(reading);
        };
        const double start = platform::MonotonicSeconds();
        EXPECT_EQ(MeterExchange(port, stream).reply, expected(0));
        // The first packet takes its line time.
        EXPECT_NEAR(platform::MonotonicSeconds() - start, c.packetSeconds, 1e-4);
        // A packet period later (and a little), the next packet is the newest.
        for (uint32_t n = 1; n <= 6; ++n) {
            MeterWait(port, stream, 1.0 / c.perSecond);
            EXPECT_EQ(MeterExchange(port, stream).reply, expected(n)) << "packet " << n;
        }
        EXPECT_NE(expected(0), expected(6)) << "the signal moves";
    }
}

// sim:FILE with a family: hex packets one a line, junk between them, and "silence" for packets
// not sent, one a second for the FS9721. The capacitance reading answers for 10 s, any other
// for 3 s; past that a request waits up to the time-out for a fresh packet.
TEST(MeterPort, SimulatedStreamPlaysHexPacketsFromAFile) {
    std::string silence;
    for (int i = 0; i < 15; ++i)
        silence += "silence\n";
    const std::string file = TempFile(
        "fs9721.txt", "00 ff\n"
                      "17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0\n"
                      "15 28 35 45 5B 61 7F 8A 97 A0 B8 C0\n"
                      "xx 13 22 37 41 55 6D 7B 81 9F A4 B0 C8 D0 E0\n" +
                          silence + "17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0\n" + silence);
    UseMeter("sim:" + file, "fs9721");
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    // Line 0 is junk only: the first reading is line 1's, complete at 1 s + its line time.
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC  1.234   V\r");
    EXPECT_NEAR(platform::MonotonicSeconds(), 1 + 14 * 10 / 2400.0, 1e-3);
    // The cut packet is no reading; the junk-led capacitance packet after it is the next.
    MeterWait(port, stream, 1.0);
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC  1.234   V\r");
    MeterWait(port, stream, 1.0);
    EXPECT_EQ(MeterExchange(port, stream).reply, "CA  47.23  nF\r");
    MeterWait(port, stream, 9.0);
    EXPECT_EQ(MeterExchange(port, stream).reply, "CA  47.23  nF\r") << "9 s old capacitance";
    MeterWait(port, stream, 1.0);
    double start = platform::MonotonicSeconds();
    EXPECT_EQ(ErrorCodeOf([&] { MeterExchange(port, stream); }), 24) << "10 s old";
    EXPECT_NEAR(platform::MonotonicSeconds() - start, kReplyTimeout, 1e-3);
    // Line 19 comes at 19 s: a request 0.5 s before waits for it.
    MeterWait(port, stream, 2.5);
    start = platform::MonotonicSeconds();
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC  1.234   V\r");
    EXPECT_NEAR(platform::MonotonicSeconds() - start, 0.5, 0.01);
    MeterWait(port, stream, 2.9);
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC  1.234   V\r") << "2.9 s old";
    MeterWait(port, stream, 0.2);
    EXPECT_EQ(ErrorCodeOf([&] { MeterExchange(port, stream); }), 24) << "3.1 s old";
}

TEST(MeterPort, ALowBatteryIsLoggedOnce) {
    const std::string low = "17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D5 E0\n"; // + low battery
    const std::string file = TempFile("lowbat.txt", low + low + low);
    UseMeter("sim:" + file, "fs9721");
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC  1.234   V\r") << "the flag stays out";
    MeterWait(port, stream, 2.5);
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC  1.234   V\r");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tracelog: the meter reports a low battery\n");
}

TEST(MeterPort, APolledPortStaysPolled) {
    UseMeter("sim", "");
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    EXPECT_EQ(stream.family, &DefaultMeterFamily());
    EXPECT_FALSE(SendsOnItsOwn(*stream.family));
    EXPECT_EQ(MeterExchange(port, stream).reply, platform::SimulatedReply(0));
    EXPECT_EQ(MeterExchange(port, stream).reply, platform::SimulatedReply(1));
}

// Through the built program: --com1 sim --meter1 NAME records that family's simulated stream,
// and the reply line four seconds into the recording shows a packet of about then (the
// stream starts as the port opens, 0.9 s into the run) as the polled reply.
TEST(MeterPort, TheProgramRecordsEachSimulatedFamily) {
    const struct {
        const char* protocol;
        std::string (*packet)(uint32_t);
    } cases[] = {
        {"fs9721", &SimulatedFs9721Packet},
        {"fs9922", &SimulatedFs9922Packet},
        {"es51922", &SimulatedEs51922Packet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        scripted::Journey j = scripted::MakeJourney(std::string("sim-") + c.protocol);
        scripted::Play(j, scripted::ToRecording() + "wait 4\nsnap live.png\n",
                       {"--com1", "sim", "--meter1", c.protocol});
        const std::string row = screen_test::RowText(j.Snap("live"), 30);
        std::vector<std::string> replies;
        const MeterFamily* family = FindMeterFamily(c.protocol);
        ASSERT_NE(family, nullptr);
        const double rate = family->simulatedPacketRate;
        for (uint32_t n = uint32_t(rate * 3); n <= uint32_t(rate * 5); ++n) {
            const std::string bytes = c.packet(n);
            const PacketBytes packet(bytes.begin(), bytes.end());
            StreamReading reading;
            DecodeStreamPacket(*family, packet, reading);
            replies.push_back(RenderStreamReply(reading).substr(0, 13));
        }
        EXPECT_NE(std::find(replies.begin(), replies.end(), row.substr(0, 13)), replies.end())
            << row;
        EXPECT_EQ(row.substr(13, 8), "  Time: ") << row;
    }
}
