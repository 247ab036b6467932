// What the meter on a port speaks: tracelog --probe against peers on pseudo-terminals (where
// bytes arrive at every line, so the tests check which family matched), and the message of a
// streaming recording that ends with "Meter does not answer!" while bytes did arrive.
#include "meter/meter_port.h"
#include "meter/stream_encode.h"
#include "platform/runtime_error.h"
#include "platform/state.h"
#include "support/pty_meter.h"
#include "support/run_program.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace scripted;

std::string Bytes(const PacketBytes& packet) {
    return std::string(packet.begin(), packet.end());
}

// Bytes of no family: no position nibbles in turn, no CR LF, nothing printable.
const std::string kJunk = std::string("\x55\xaa\x00\xff\x81\x7e\x3c\xc3\x99\x66", 10);

run_program::Result Probe(const std::string& device) {
    return run_program::Run("", {TRACELOG_BINARY, "--probe", device});
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(Probe, FindsEachStreamingFamily) {
    struct Case {
        const char* family;
        double perSecond;
        std::string packet;
        const char* reading;
    };
    const Case cases[] = {
        {"fs9721", 1, Bytes(EncodeFs9721Packet("1.234", "rs232 auto dc V")), "1.234 V DC"},
        {"fs9922", 17, Bytes(EncodeFs9922Packet("-56.78", "auto dc m A")), "-56.78 mA DC"},
        {"es51922", 2, Bytes(EncodeEs51922Packet('0', "12345", 0x3B, "dc auto")), "1.2345 V DC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        PtyStream peer({c.packet}, c.perSecond);
        const run_program::Result r = Probe(peer.device);
        peer.Stop();
        EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, std::string(c.family) + ": ")) << r.out;
        EXPECT_TRUE(Has(r.out, std::string(" valid packets, ") + c.reading)) << r.out;
        EXPECT_TRUE(Has(r.out, std::string("speaks ") + c.family + ": --meter1 " + c.family))
            << r.out;
        EXPECT_EQ(peer.heard, 0) << "a streaming meter is only listened to";
    }
}

// The ES51922's bytes at the FS families' line match neither: the probe says what the
// framers refused them for, and goes on to the line where they match.
TEST(Probe, SaysWhyBytesMatchNoFamilyAtALine) {
    PtyStream peer({Bytes(EncodeEs51922Packet('1', "21999", 0x3B, "dc"))}, 2);
    const run_program::Result r = Probe(peer.device);
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "bytes arrive at 2400 8N1, but match no family: ")) << r.out;
    EXPECT_TRUE(Has(r.out, "  fs9721 refused them: position nibble ")) << r.out;
    EXPECT_TRUE(Has(r.out, "  fs9922 refused them: ")) << r.out;
    EXPECT_TRUE(Has(r.out, "es51922: ")) << r.out;
    EXPECT_TRUE(Has(r.out, "21.999 V DC (at 19200 7O1)")) << r.out;
}

// A polled meter sends nothing until asked: nothing arrives at the streaming lines, and it
// answers "D" + CR at the polled one.
TEST(Probe, FindsAPolledMeterByAskingIt) {
    PtyMeter meter(std::vector<std::string>(9, "DC  1.234   V"),
                   PtyMeter::AfterLastReply::kStaySilent);
    const run_program::Result r = Probe(meter.device);
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "nothing arrives at 2400 8N1\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "nothing arrives at 19200 7O1\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "polled: 3 of 3 requests answered, \"DC  1.234   V\" (at 1200 7N2)"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "speaks polled: --meter1 polled\n")) << r.out;
    EXPECT_EQ(meter.requests, 3);
}

TEST(Probe, NamesNoFamilyForJunk) {
    PtyStream peer({kJunk}, 50);
    const run_program::Result r = Probe(peer.device);
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "bytes arrive at 2400 8N1, but match no family: ")) << r.out;
    EXPECT_TRUE(Has(r.out, "bytes arrive at 19200 7O1, but match no family: ")) << r.out;
    EXPECT_TRUE(Has(r.out, "  es51922 refused them: end bytes ")) << r.out;
    EXPECT_TRUE(Has(r.out, "bytes arrive at 1200 7N2 after \"D\", but no 14-character reply: "))
        << r.out;
    EXPECT_TRUE(Has(r.out, "no meter protocol matched on " + peer.device)) << r.out;
}

TEST(Probe, NamesNoFamilyForSilence) {
    PtyStream peer({}, 1);
    const run_program::Result r = Probe(peer.device);
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    for (const char* line : {"nothing arrives at 2400 8N1\n", "nothing arrives at 19200 7O1\n",
                             "no answer to \"D\" at 1200 7N2\n", "no answer to \"D\" at 600 7N2\n",
                             "no answer to \"D\" at 2400 7N2\n"})
        EXPECT_TRUE(Has(r.out, line)) << line << r.out;
    const run_program::Result missing = Probe("/dev/no-such-meter");
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_TRUE(Has(missing.err, "/dev/no-such-meter")) << missing.err;
}

// A streaming meter's port that brings bytes but no packet: "Meter does not answer!", with
// what came on standard error and a hint of --probe, and the reason in words for the screen.
TEST(Probe, ANoAnswerWhileBytesArriveSaysWhatCameAndSuggestsTheProbe) {
    PtyStream peer({kJunk}, 50);
    platform::gPlatform.options.comDevice[0] = peer.device;
    platform::gPlatform.options.meterName[0] = "fs9721";
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    ::testing::internal::CaptureStderr();
    RuntimeError failure{0};
    try {
        MeterExchange(port, stream);
    } catch (const RuntimeError& error) {
        failure = error;
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure.errorCode, 24);
    EXPECT_EQ(failure.reason, "Bytes arrive, but no fs9721 packet: --probe");
    EXPECT_LE(failure.reason.size(), 48u);
    EXPECT_TRUE(Has(said, "tracelog: " + peer.device + ": no fs9721 packet came in 3 s, though "))
        << said;
    EXPECT_TRUE(Has(said, " bytes did (refused: position nibble ")) << said;
    EXPECT_TRUE(Has(said, "; the last: ")) << said;
    EXPECT_TRUE(Has(said, "; tracelog --probe " + peer.device +
                              " tells which meter protocol and line they are\n"))
        << said;
}

// Through the program: the recording's start fails with the box and the reason after it.
TEST(Probe, TheReasonFollowsMeterDoesNotAnswerOnTheScreen) {
    PtyStream peer({kJunk}, 50);
    Journey j = MakeJourney("no-packet");
    Play(j, ToRecording() + "wait 5\nsnap answer.png\nkey Enter\nwait 0.3\nsnap reason.png\n",
         {"--com1", peer.device, "--meter1", "es51922"});
    EXPECT_TRUE(Has(screen_test::BoxText(j.Snap("answer")), "Meter does not answer!"))
        << screen_test::BoxText(j.Snap("answer"));
    EXPECT_TRUE(
        Has(screen_test::BoxText(j.Snap("reason")), "Bytes arrive, but no es51922 packet: --probe"))
        << screen_test::BoxText(j.Snap("reason"));
    EXPECT_TRUE(Has(j.result.err, "tracelog --probe " + peer.device)) << j.result.err;
}
