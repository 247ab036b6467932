// The serial port against a pseudo-terminal: the test plays the meter on the master side.
#include "platform/serial.h"
#include "platform/state.h"
#include "runtime/error_codes.h"
#include "support/error_code.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::SerialPort;

// The meter's end of a pseudo-terminal pair, with COM1 mapped to the other end.
struct MeterPeer {
    int master = -1;
    std::string slavePath;

    MeterPeer() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slavePath = ptsname(master);
        platform::gPlatform.options.comDevice[0] = slavePath;
    }
    ~MeterPeer() {
        HangUp();
        platform::gPlatform.options.comDevice[0].clear();
    }
    void HangUp() {
        if (master >= 0) close(master);
        master = -1;
    }
    void Send(const std::string& bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the program sent, waiting up to a second for count bytes.
    std::string Receive(size_t count) const {
        std::string got;
        for (int slice = 0; slice < 100 && got.size() < count; ++slice) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10) == 1) {
                char c;
                if (read(master, &c, 1) == 1) got += c;
            }
        }
        return got;
    }
};

} // namespace

TEST(Serial, ComPortsMapToDevices) {
    platform::gPlatform.options.comDevice[1] = "/dev/ttyUSB0";
    // clang-format off
    const struct { int portNumber; std::string device; } cases[] = {
        {1, "/dev/ttyS0"}, {2, "/dev/ttyUSB0"}, {0, ""}, {3, ""}, {-1, ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(platform::SerialDeviceFor(c.portNumber), c.device) << c.portNumber;
    platform::gPlatform.options.comDevice[1].clear();
    EXPECT_EQ(platform::SerialDeviceFor(2), "/dev/ttyS1");
}

TEST(Serial, PortThatCannotBeOpenedRaises) {
    const std::string dir = run_program::MakeTempDir("serial");
    ASSERT_FALSE(dir.empty());
    std::string plainFile = dir + "/plain";
    close(open(plainFile.c_str(), O_CREAT | O_WRONLY, 0600));
    // clang-format off
    const struct { int portNumber; std::string device; int16_t errorCode; } cases[] = {
        {1, dir + "/no-such-port", ErrorCode::kDeviceUnavailable},
        {1, "/dev/null",           ErrorCode::kDeviceUnavailable}, // not a terminal
        {2, plainFile,             ErrorCode::kDeviceUnavailable},
        {1, "sim:" + dir + "/no-such-file", ErrorCode::kDeviceUnavailable},
        {3, "",                    ErrorCode::kBadFileName},       // no COM3 without a mapping
    };
    // clang-format on
    for (const auto& c : cases) {
        if (c.portNumber <= 2) platform::gPlatform.options.comDevice[c.portNumber - 1] = c.device;
        SerialPort port;
        EXPECT_EQ(ErrorCodeOf([&] { platform::OpenSerialPort(c.portNumber, port); }), c.errorCode)
            << c.device;
        EXPECT_EQ(port.fd, -1) << c.device;
        platform::gPlatform.options.comDevice[0].clear();
        platform::gPlatform.options.comDevice[1].clear();
    }
    unlink(plainFile.c_str());
    rmdir(dir.c_str());
}

TEST(Serial, LineIsSetUpForTheMeter) {
    MeterPeer meter;
    ASSERT_FALSE(meter.slavePath.empty());
    SerialPort port;
    platform::OpenSerialPort(1, port);
    termios t{};
    ASSERT_EQ(tcgetattr(port.fd, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), speed_t(B1200));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B1200));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_TRUE(fcntl(port.fd, F_GETFL) & O_NONBLOCK);

    // Exclusive: a second opening of the same port fails while the first holds it.
    SerialPort second;
    EXPECT_EQ(ErrorCodeOf([&] { platform::OpenSerialPort(1, second); }),
              ErrorCode::kDeviceUnavailable);
    platform::CloseSerialPort(port);
    EXPECT_EQ(port.fd, -1);
    platform::OpenSerialPort(1, second);
    EXPECT_GE(second.fd, 0);
}

TEST(Serial, RequestGoesOutAndRepliesComeBackWhole) {
    MeterPeer meter;
    ASSERT_FALSE(meter.slavePath.empty());
    SerialPort port;
    platform::OpenSerialPort(1, port);

    platform::SerialWrite(port, "D\r");
    EXPECT_EQ(meter.Receive(3), "\x44\x0d"); // exactly the two bytes, no line feed

    // A reply split across several writes is read whole; bytes of any value pass unchanged.
    const std::string reply = std::string("DC \xff\x00", 5) + ".234\x11  V\r";
    ASSERT_EQ(reply.size(), 14u);
    const std::vector<std::string> pieces = {reply.substr(0, 3), reply.substr(3, 1),
                                             reply.substr(4, 5), reply.substr(9, 4),
                                             reply.substr(13)};
    std::thread sender([&] {
        for (const std::string& piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            meter.Send(piece);
        }
    });
    std::string got = platform::SerialRead(port, 14, 3.0);
    sender.join();
    EXPECT_EQ(got, reply);

    // Two replies sent at once are read one at a time, the second left for the next read.
    meter.Send("DC  1.111   V\rDC  2.222   V\r");
    EXPECT_EQ(platform::SerialRead(port, 14, 3.0), "DC  1.111   V\r");
    EXPECT_EQ(platform::SerialRead(port, 14, 3.0), "DC  2.222   V\r");
}

TEST(Serial, SilentOrVanishingMeterRaises) {
    // clang-format off
    const struct { const char* name; std::string sent; bool hangUp; bool write; int16_t errorCode; } cases[] = {
        {"silent",               "",      false, false, ErrorCode::kDeviceTimeout},
        {"stops mid-reply",      "DC  1", false, false, ErrorCode::kDeviceTimeout},
        {"hangs up",             "",      true,  false, ErrorCode::kDeviceIoError},
        {"hangs up mid-reply",   "DC  1", true,  false, ErrorCode::kDeviceIoError},
        {"gone before a request", "",     true,  true,  ErrorCode::kDeviceIoError},
    };
    // clang-format on
    for (const auto& c : cases) {
        MeterPeer meter;
        ASSERT_FALSE(meter.slavePath.empty());
        SerialPort port;
        platform::OpenSerialPort(1, port);
        if (!c.sent.empty()) meter.Send(c.sent);
        if (c.hangUp) meter.HangUp();
        int16_t code = ErrorCodeOf([&] {
            if (c.write) platform::SerialWrite(port, "D\r");
            platform::SerialRead(port, 14, 0.2);
        });
        EXPECT_EQ(code, c.errorCode) << c.name;
    }
}

TEST(Serial, SecondPortMappingIsHonoured) {
    MeterPeer meter;
    ASSERT_FALSE(meter.slavePath.empty());
    platform::gPlatform.options.comDevice[0].clear();
    platform::gPlatform.options.comDevice[1] = meter.slavePath;
    SerialPort port;
    platform::OpenSerialPort(2, port);
    platform::SerialWrite(port, "D\r");
    EXPECT_EQ(meter.Receive(2), "D\r");
    platform::gPlatform.options.comDevice[1].clear();
}

// A pseudo-terminal keeps no receive counts, so the driver's are injected: a full receive
// buffer is 69, every fault of the line or the UART 57. The counts at the opening are the
// baseline; a count that moves while a reply is read raises, and only once.
TEST(Serial, ReceiveFaultsRaiseByKind) {
    using Counts = platform::InjectedReceiveCounts;
    struct Case {
        const char* name;
        int Counts::*count;
        int16_t errorCode;
    };
    // clang-format off
    const Case cases[] = {
        {"full receive buffer", &Counts::buf_overrun, ErrorCode::kCommBufferOverflow},
        {"UART overrun",        &Counts::overrun,     ErrorCode::kDeviceIoError},
        {"framing error",       &Counts::frame,       ErrorCode::kDeviceIoError},
        {"parity error",        &Counts::parity,      ErrorCode::kDeviceIoError},
        {"break",               &Counts::brk,         ErrorCode::kDeviceIoError},
    };
    // clang-format on
    const std::string reply = "DC  1.234   V\r";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterPeer meter;
        ASSERT_FALSE(meter.slavePath.empty());
        platform::gPlatform.injectedReceiveCounts = {true, 3, 1,
                                                     4,    1, 5}; // earlier faults of the port
        SerialPort port;
        platform::OpenSerialPort(1, port);
        meter.Send(reply + reply + reply);
        EXPECT_EQ(platform::SerialRead(port, 14, 1.0), reply); // nothing new counted

        platform::gPlatform.injectedReceiveCounts.*c.count += 2;
        EXPECT_EQ(ErrorCodeOf([&] { platform::SerialRead(port, 14, 1.0); }), c.errorCode);
        EXPECT_EQ(platform::SerialRead(port, 14, 1.0), reply); // the same fault is not raised twice
    }
}

TEST(Serial, BothKindsAtOnceNameTheFullBuffer) {
    MeterPeer meter;
    ASSERT_FALSE(meter.slavePath.empty());
    platform::gPlatform.injectedReceiveCounts = {true, 0, 0, 0, 0, 0};
    SerialPort port;
    platform::OpenSerialPort(1, port);
    meter.Send("DC  1.234   V\r");
    platform::gPlatform.injectedReceiveCounts.overrun = 1;
    platform::gPlatform.injectedReceiveCounts.buf_overrun = 1;
    EXPECT_EQ(ErrorCodeOf([&] { platform::SerialRead(port, 14, 1.0); }),
              ErrorCode::kCommBufferOverflow);
}

// Without any count (a pseudo-terminal as it is) nothing is ever taken for a fault.
TEST(Serial, PortWithoutCountsHasNoReceiveFaults) {
    MeterPeer meter;
    ASSERT_FALSE(meter.slavePath.empty());
    SerialPort port;
    platform::OpenSerialPort(1, port);
    EXPECT_EQ(port.receiveFaults.line, -1);
    platform::gPlatform.injectedReceiveCounts = {true, 9, 9,
                                                 9,    9, 9}; // too late: the port has none
    meter.Send("DC  1.234   V\r");
    EXPECT_EQ(platform::SerialRead(port, 14, 1.0), "DC  1.234   V\r");
}
