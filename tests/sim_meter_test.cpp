// The simulated meter behind "--com1 sim" and "--com1 sim:FILE", through the serial port calls.
#include "meter/decode.h"
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/serial.h"
#include "platform/sim_meter.h"
#include "platform/state.h"
#include "runtime/error_codes.h"
#include "support/error_code.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One request and its reply, as the recording does it.
std::string Exchange(platform::SerialPort& port) {
    // The request is the letter D with a CR. The read asks for 14 characters, 13 of text and the
    // closing CR, and gives up after 3 seconds, the wait that the silence test measures.
    platform::SerialWrite(port, "D\r");
    return platform::SerialRead(port, 14, 3.0);
}

// Puts the replies in a directory of its own and removes both when it goes out of scope, so keep
// the object alive for as long as a port may read the file.
struct ScriptFile {
    std::string dir, path;
    explicit ScriptFile(const std::string& text) {
        dir = ::testing::TempDir() + "sim_XXXXXX";
        // A failure leaves path empty. Fatal assertions cannot be used in a constructor, so the
        // tests check file.path themselves before they open the port.
        if (mkdtemp(dir.data()) == nullptr) return;
        path = dir + "/replies.txt";
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before a meter can open it.
        std::ofstream(path, std::ios::binary) << text;
    }
    // The file goes first, because rmdir removes only an empty directory.
    ~ScriptFile() {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
};

// Each test runs headless, so the meter's line time and time-outs pass as program time.
class SimMeter : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless("", error)) << error;
    }
    // The device options are global and outlive the fixture. Without this a "sim" entry would
    // still be set when the next test starts.
    void TearDown() override {
        platform::gPlatform.options.comDevice[0].clear();
        platform::gPlatform.options.comDevice[1].clear();
    }
};

} // namespace

TEST_F(SimMeter, BuiltInSignalDecodesInTheTwoAndTwentyVoltRanges) {
    platform::gPlatform.options.comDevice[0] = "sim";
    platform::SerialPort port;
    platform::OpenSerialPort(1, port);
    std::set<float> scales;
    // Both start beyond the expected signal, so that the first reading replaces them.
    float highest = 0, lowest = 1e9f;
    for (int n = 0; n < 1500; ++n) {
        std::string reply = Exchange(port);
        SCOPED_TRACE("request " + std::to_string(n) + ": " + reply);
        ASSERT_EQ(reply.size(), 14u);
        EXPECT_EQ(reply.substr(0, 2), "DC");
        EXPECT_EQ(reply[13], '\r');
        float fullScale = 0;
        DecodeRange(reply, 1, fullScale);
        EXPECT_TRUE(fullScale == 2 || fullScale == 20);
        std::string unit = DecodeUnit(reply);
        EXPECT_EQ(unit, "V");
        // The factor for V is 1000 and the decoded value is in thousands of volts, so multiplying
        // by 1000 gives the number on the display again.
        double volts = DecodeValue(reply, UnitFactorOf(unit)) * 1000.0;
        // Within the range it is shown in, and in the upper part of it when it needs the 20 V one.
        EXPECT_LE(volts, fullScale);
        // The bound of 1.99 leaves a small margin under 2 V, where the two ranges meet.
        if (fullScale == 20) {
            EXPECT_GE(volts, 1.99);
        }
        scales.insert(fullScale);
        highest = std::max<float>(highest, volts);
        lowest = std::min<float>(lowest, volts);
    }
    EXPECT_EQ(scales.size(), 2u); // both ranges occur
    EXPECT_GT(lowest, 0.2f);
    EXPECT_GT(highest, 5.0f);
}

TEST_F(SimMeter, SignalIsTheSameEveryRunAndDriftsSmoothly) {
    std::vector<std::string> first, second;
    // Each pass opens a fresh port, which has to begin at reply 0 again. If the count ran on, the
    // second pass would start at reply 300 and the lists would differ.
    for (auto* run : {&first, &second}) {
        platform::gPlatform.options.comDevice[0] = "sim";
        platform::SerialPort port;
        platform::OpenSerialPort(1, port);
        for (int n = 0; n < 300; ++n)
            run->push_back(Exchange(port));
    }
    EXPECT_EQ(first, second);
    for (uint32_t n = 0; n < 300; ++n)
        EXPECT_EQ(first[n], platform::SimulatedReply(n)) << n;
    // Smooth while it drifts in the 2 V range: neighbouring readings differ by little, yet
    // the signal moves.
    std::set<std::string> distinct(first.begin(), first.end());
    EXPECT_GT(distinct.size(), 100u);
    // Only neighbours among the first 250 replies are held to the limit of 0.05 V; the later ones
    // are compared between the runs but not for smoothness.
    for (size_t n = 1; n < 250; ++n) {
        double step = (DecodeValue(first[n], 1000) - DecodeValue(first[n - 1], 1000)) * 1000.0;
        EXPECT_LT(std::abs(step), 0.05) << first[n - 1] << " -> " << first[n];
    }
}

TEST_F(SimMeter, RequestTakesItsLineTime) {
    platform::gPlatform.options.comDevice[0] = "sim";
    platform::SerialPort port;
    platform::OpenSerialPort(1, port);
    // Taken before the request is written, so that the line time of both directions is counted:
    // 160 bits at 1200 per second, about 0.133 s.
    double start = platform::MonotonicSeconds();
    Exchange(port);
    // 2 + 14 characters of 10 bits; program time counts whole microseconds.
    EXPECT_NEAR(platform::MonotonicSeconds() - start, 16 * 10 / 1200.0, 2e-6);
    // Without the CR a "D" is answered just the same.
    platform::SerialWrite(port, "D");
    // The exchange above used up reply 0, so this request gets reply 1.
    EXPECT_EQ(platform::SerialRead(port, 14, 3.0), platform::SimulatedReply(1));
}

TEST_F(SimMeter, FilePlaysItsLinesInOrderAndAgain) {
    // Each line tries another shape: one ended by CR LF, one of 8 characters that is padded to 13,
    // one cut after its 13th character, and a last one without a line end.
    ScriptFile file("DC  1.234   V\r\nDC  12.3\nOH    OL. Ohm   cut\nFR  1.234 KHz");
    ASSERT_FALSE(file.path.empty());
    platform::gPlatform.options.comDevice[1] = "sim:" + file.path;
    platform::SerialPort port;
    platform::OpenSerialPort(2, port);
    // Six requests for four lines, so the last two show the file starting over.
    const char* expected[] = {"DC  1.234   V\r", "DC  12.3     \r", "OH    OL. Ohm\r",
                              "FR  1.234 KHz\r", "DC  1.234   V\r", "DC  12.3     \r"};
    for (const char* reply : expected)
        EXPECT_EQ(Exchange(port), reply);
}

TEST_F(SimMeter, SilenceWaitsOutTheTimeOutInProgramTime) {
    ScriptFile file("DC  1.000   V\nsilence\nDC  3.000   V\n");
    ASSERT_FALSE(file.path.empty());
    platform::gPlatform.options.comDevice[0] = "sim:" + file.path;
    platform::SerialPort port;
    platform::OpenSerialPort(1, port);
    EXPECT_EQ(Exchange(port), "DC  1.000   V\r");
    platform::SerialWrite(port, "D\r");
    // The clock starts after the request is sent, so the 3 seconds must come from the read's own
    // wait.
    double start = platform::MonotonicSeconds();
    EXPECT_EQ(ErrorCodeOf([&] { platform::SerialRead(port, 14, 3.0); }), ErrorCode::kDeviceTimeout)
        << "a silent request is not answered";
    EXPECT_GE(platform::MonotonicSeconds() - start, 3.0);
    // The silent line has used up its request, so the script goes on with its third line and then
    // wraps round to the first.
    EXPECT_EQ(Exchange(port), "DC  3.000   V\r"); // the next request is answered again
    EXPECT_EQ(Exchange(port), "DC  1.000   V\r");
}

TEST_F(SimMeter, ReadWithoutRequestTimesOut) {
    platform::gPlatform.options.comDevice[0] = "sim";
    platform::SerialPort port;
    platform::OpenSerialPort(1, port);
    EXPECT_EQ(ErrorCodeOf([&] { platform::SerialRead(port, 14, 0.5); }), ErrorCode::kDeviceTimeout)
        << "no reply comes without a request";
}
