// The serial port to the meter over POSIX termios, or the simulated meter in its place.
// The line is raw, with the opener's settings (1200 baud 7N2 for a polled meter), no flow
// control; DTR and RTS are as the opener's line says while the port is open (DTR on and RTS
// off by default), because the optically isolated cables of these meters draw their power
// from those two lines. A pseudo-terminal stands in
// for a real port in tests.
#include "platform/serial.h"

#include "platform/backend.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/runtime_error.h"
#include "platform/sim_meter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Longest single real-time wait of a scripted run inside a read or write.
constexpr int kSliceMilliseconds = 20;
// A port that takes no bytes for this long is stalled (at 1200 baud two bytes take 17 ms).
constexpr double kWriteTimeoutSeconds = 3.0;

// failure: the errno of the step that failed, or 0 for a line that took other settings than
// asked without a complaint (errno then still holds whatever an earlier call left in it).
[[noreturn]] void FailToOpen(SerialPort& port, int failure = errno) {
    gPlatform.serialOpenFailure = failure;
    CloseSerialPort(port);
    RaiseError(DeviceError::kUnavailable);
}

// A pseudo-terminal slave: Unix98 ptys have majors 136-143, the old BSD ones major 3.
bool IsPseudoTerminal(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    unsigned int deviceMajor = major(st.st_rdev);
    return (deviceMajor >= 136 && deviceMajor <= 143) || deviceMajor == 3;
}

// The receive faults the driver has counted; none kept (-1) when the driver keeps no such
// count (a pseudo-terminal, some adapters).
ReceiveFaults ReadReceiveFaults(int fd) {
    serial_icounter_struct counts{};
    const InjectedReceiveCounts& injected = gPlatform.injectedReceiveCounts;
    if (injected.inject) {
        counts.frame = injected.frame, counts.overrun = injected.overrun;
        counts.parity = injected.parity, counts.brk = injected.brk;
        counts.buf_overrun = injected.buf_overrun;
    } else if (ioctl(fd, TIOCGICOUNT, &counts) != 0) {
        return {};
    }
    return {static_cast<long>(counts.frame) + counts.overrun + counts.parity + counts.brk,
            counts.buf_overrun};
}

// A fault of an open port: its code, with the reason in words (the port's short name first),
// and the whole line on standard error.
[[noreturn]] void FailOnPort(const SerialPort& port, int16_t code, const std::string& what,
                             const std::string& story) {
    std::cerr << "tracelog: " << port.name << ": " << story << '\n';
    RaiseError(code, NamedReason(port.name, what));
}

// The port hung up or failed (a USB adapter unplugged, a read or write error).
[[noreturn]] void FailHungUp(const SerialPort& port, int error) {
    if (error == 0 || error == EIO || error == ENODEV || error == ENXIO)
        FailOnPort(port, DeviceError::kIoError, " hung up: cable pulled or meter off",
                   "the port hung up: the cable was pulled, the adapter unplugged or the meter "
                   "switched off");
    FailOnPort(port, DeviceError::kIoError, std::string(": ") + std::strerror(error),
               std::string("the port failed: ") + std::strerror(error));
}

// A full receive buffer is 69, any other receive fault 57. When both counts moved, the full
// buffer is named: it says that whole replies were lost, not only a character garbled.
void CheckReceiveFaults(SerialPort& port) {
    if (port.receiveFaults.line < 0) return;
    const ReceiveFaults now = ReadReceiveFaults(port.fd);
    if (now.line < 0) return;
    const ReceiveFaults before = std::exchange(port.receiveFaults, now);
    if (now.bufferOverruns != before.bufferOverruns)
        FailOnPort(port, DeviceError::kBufferOverflow, ": receive buffer full, replies lost",
                   "the receive buffer overflowed: replies from the meter were lost");
    if (now.line != before.line)
        FailOnPort(port, DeviceError::kIoError, ": garbled line (framing, parity, break)",
                   "a fault of the line (framing, parity, overrun or break): check the cable "
                   "and the meter's line settings");
}

speed_t BaudConstant(int baud) {
    switch (baud) {
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    default:
        return B0;
    }
}

// "1200 baud, 7 data bits, 2 stop bits", "19200 baud, 7 data bits, odd parity, 1 stop bit".
std::string LineText(const SerialLine& line) {
    std::string text =
        std::to_string(line.baud) + " baud, " + std::to_string(line.dataBits) + " data bits, ";
    if (line.parity == 'O') text += "odd parity, ";
    if (line.parity == 'E') text += "even parity, ";
    return text + std::to_string(line.stopBits) + (line.stopBits == 1 ? " stop bit" : " stop bits");
}

void SetUpLine(SerialPort& port, const SerialLine& line, bool pseudoTerminal) {
    const speed_t speed = BaudConstant(line.baud);
    const tcflag_t wantedSize = line.dataBits == 8 ? CS8 : CS7;
    tcflag_t wantedParity = 0;
    if (line.parity == 'O') wantedParity = PARENB | PARODD;
    if (line.parity == 'E') wantedParity = PARENB;
    const tcflag_t wantedStop = line.stopBits == 2 ? CSTOPB : 0;
    termios settings{};
    if (tcgetattr(port.fd, &settings) != 0) FailToOpen(port); // not a terminal
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    settings.c_cflag |=
        wantedSize | wantedParity | wantedStop | CLOCAL | CREAD | HUPCL; // HUPCL: closing drops DTR
    // No INPCK: a byte with a parity fault is delivered as it came, for the reader to judge.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    settings.c_cc[VMIN] = 1; // with O_NONBLOCK an empty read says EAGAIN, and 0 means hang-up
    settings.c_cc[VTIME] = 0;
    if (speed == B0) FailToOpen(port, 0);
    if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0) FailToOpen(port);
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is asked, and the C library
    // may then report EINVAL; only there is that accepted. The settings are read back in any
    // case, since tcsetattr succeeds when any one of them took.
    if (tcsetattr(port.fd, TCSANOW, &settings) != 0 && !(pseudoTerminal && errno == EINVAL))
        FailToOpen(port);
    termios actual{};
    if (tcgetattr(port.fd, &actual) != 0) FailToOpen(port);
    tcflag_t size = actual.c_cflag & CSIZE;
    tcflag_t parity = actual.c_cflag & (PARENB | PARODD);
    bool sizeOk = size == wantedSize || (pseudoTerminal && size == CS8);
    bool parityOk = parity == wantedParity || (pseudoTerminal && (parity & PARENB) == 0);
    bool lineOk = cfgetispeed(&actual) == speed && cfgetospeed(&actual) == speed &&
                  (actual.c_cflag & (CSTOPB | CLOCAL | CREAD)) == (wantedStop | CLOCAL | CREAD) &&
                  (actual.c_cflag & CRTSCTS) == 0 && (actual.c_iflag & (IXON | IXOFF)) == 0;
    if (!sizeOk || !parityOk || !lineOk) FailToOpen(port, 0);
}

// DTR and RTS as the line asks (on and off for every meter so far): the meter's cable lives
// on them. A pseudo-terminal has no modem lines.
void SetModemLines(SerialPort& port, const SerialLine& line, bool pseudoTerminal) {
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    for (auto [request, bits] : {std::pair{line.dtr ? TIOCMBIS : TIOCMBIC, &dtr},
                                 std::pair{line.rts ? TIOCMBIS : TIOCMBIC, &rts}}) {
        if (ioctl(port.fd, request, bits) == 0) continue;
        if (!(pseudoTerminal && errno == ENOTTY)) FailToOpen(port);
    }
}

void OpenDevice(const std::string& device, const SerialLine& line, SerialPort& port) {
    port.fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port.fd < 0) FailToOpen(port); // missing, not permitted (dialout), busy (TIOCEXCL)
    // Exclusive use: the lock keeps out other programs that lock, even those run as root,
    // whom TIOCEXCL lets through.
    if (flock(port.fd, LOCK_EX | LOCK_NB) != 0) FailToOpen(port);
    if (!isatty(port.fd)) FailToOpen(port);
    if (ioctl(port.fd, TIOCEXCL) != 0) FailToOpen(port);
    bool pseudoTerminal = IsPseudoTerminal(port.fd);
    SetUpLine(port, line, pseudoTerminal);
    SetModemLines(port, line, pseudoTerminal);
    tcflush(port.fd, TCIOFLUSH); // whatever arrived before the port was ours
    port.receiveFaults = ReadReceiveFaults(port.fd);
}

// Waits for the port to be ready for events, never past the deadline (steady seconds); the
// events that came, 0 for none. In a window this is the window's one wait, over the port, the
// display and the signals together. A scripted run, whose program time is its own, polls the
// port for one slice of real time and lets a quantum of program time pass when nothing came.
short WaitForPort(SerialPort& port, short events, double deadline) {
    const double remaining = std::max(deadline - SteadySeconds(), 0.0);
    if (!IsHeadless()) {
        WaitSet set;
        set.fds[0] = port.fd, set.events[0] = events, set.count = 1;
        WaitForInput(set, remaining);
        return set.ready[0];
    }
    const int milliseconds =
        static_cast<int>(std::min(std::ceil(remaining * 1000), double(kSliceMilliseconds)));
    pollfd request{port.fd, events, 0};
    const int ready = poll(&request, 1, milliseconds);
    if (ready < 0 && errno != EINTR) RaiseError(DeviceError::kIoError);
    if (ready > 0) return request.revents;
    SleepSeconds(0.001);
    return 0;
}

} // namespace

SerialPort::SerialPort() = default;

SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd(std::exchange(other.fd, -1)), name(std::move(other.name)), sim(std::move(other.sim)),
      receiveFaults(std::exchange(other.receiveFaults, {})) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        CloseSerialPort(*this);
        fd = std::exchange(other.fd, -1);
        name = std::move(other.name);
        sim = std::move(other.sim);
        receiveFaults = std::exchange(other.receiveFaults, {});
    }
    return *this;
}

SerialPort::~SerialPort() {
    CloseSerialPort(*this);
}

std::string SerialDeviceFor(int portNumber) {
    if (portNumber != 1 && portNumber != 2) return "";
    const std::string& mapped = gPlatform.options.comDevice[portNumber - 1];
    return mapped.empty() ? "/dev/ttyS" + std::to_string(portNumber - 1) : mapped;
}

std::string MeterNameFor(int portNumber) {
    if (portNumber != 1 && portNumber != 2) return "";
    return gPlatform.options.meterName[portNumber - 1];
}

void OpenSerialPort(int portNumber, SerialPort& port) {
    OpenSerialPort(portNumber, kPolledLine, port);
}

void OpenSerialPort(int portNumber, const SerialLine& line, SerialPort& port) {
    CloseSerialPort(port);
    std::string device = SerialDeviceFor(portNumber);
    const std::string comName = "COM" + std::to_string(portNumber);
    if (device.empty()) {
        std::cerr << "tracelog: " << comName << " stands for no device: only COM1 and COM2 do\n";
        RaiseError(DeviceError::kBadName, comName + " is no port: choose COM1 or COM2");
    }
    const bool leftAtDefault = gPlatform.options.comDevice[portNumber - 1].empty();
    if (leftAtDefault) { // looked up anew
        ResolvedPort resolved = ResolveDefaultPort(portNumber, gPlatform.systemRoots);
        if (!resolved.note.empty()) std::cerr << resolved.note << '\n';
        device = resolved.device;
    }
    if (IsSimulatedDevice(device)) {
        auto meter = std::make_unique<SimulatedMeter>();
        OpenSimulatedMeter(device, *meter);
        port.sim = std::move(meter);
        return;
    }
    try {
        OpenDevice(device, line, port);
    } catch (const RuntimeError& failure) {
        std::cerr << DiagnoseOpenFailure(device, gPlatform.serialOpenFailure, gPlatform.systemRoots,
                                         LineText(line))
                  << '\n';
        RaiseError(failure.errorCode,
                   OpenFailureReason(device, gPlatform.serialOpenFailure, gPlatform.systemRoots,
                                     leftAtDefault ? comName : ""));
    }
    port.name = DeviceShortName(device);
}

void CloseSerialPort(SerialPort& port) {
    if (port.fd >= 0) {
        // Exclusive mode outlives the close on a pseudo-terminal whose other end stays open:
        // without this, the next opening of the same port by a user other than root fails
        // as busy.
        ioctl(port.fd, TIOCNXCL);
        close(port.fd); // releases the lock and, with HUPCL, drops DTR
    }
    port.fd = -1;
    port.sim.reset();
    port.receiveFaults = {};
}

void SerialWrite(SerialPort& port, std::string_view bytes) {
    if (port.sim) return SimulatedMeterWrite(*port.sim, bytes);
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    double deadline = SteadySeconds() + kWriteTimeoutSeconds;
    while (!bytes.empty()) {
        ssize_t written = write(port.fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) FailHungUp(port, errno);
        short ready = WaitForPort(port, POLLOUT, deadline);
        if (ready & POLLOUT) continue;
        if (ready & (POLLHUP | POLLERR | POLLNVAL)) FailHungUp(port, 0);
        if (SteadySeconds() >= deadline) RaiseError(DeviceError::kTimeout);
    }
}

std::string SerialRead(SerialPort& port, size_t count, double timeoutSeconds) {
    if (port.sim) return SimulatedMeterRead(*port.sim, count, timeoutSeconds);
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    CheckReceiveFaults(port);
    std::string received;
    double deadline = SteadySeconds() + timeoutSeconds;
    while (received.size() < count) {
        short ready = WaitForPort(port, POLLIN, deadline);
        if (ready & POLLIN) {
            // Only what is still missing: the next reply stays in the port for the next read.
            char buffer[64];
            size_t wanted = std::min(count - received.size(), sizeof buffer);
            ssize_t got = read(port.fd, buffer, wanted);
            if (got == 0) FailHungUp(port, 0); // the peer hung up
            if (got < 0 && errno != EAGAIN && errno != EINTR) FailHungUp(port, errno);
            if (got > 0) received.append(buffer, static_cast<size_t>(got));
            CheckReceiveFaults(port);
            continue;
        }
        if (ready & (POLLHUP | POLLERR | POLLNVAL)) FailHungUp(port, 0);
        if (SteadySeconds() >= deadline) RaiseError(DeviceError::kTimeout);
    }
    return received;
}

size_t SerialReadAvailable(SerialPort& port, std::string& received) {
    if (port.sim) return SimulatedMeterReadAvailable(*port.sim, received);
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    size_t total = 0;
    for (;;) {
        char buffer[256];
        ssize_t got = read(port.fd, buffer, sizeof buffer);
        if (got > 0) {
            received.append(buffer, static_cast<size_t>(got));
            total += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return total;
        FailHungUp(port, got < 0 ? errno : 0); // a read error, or 0: the peer hung up
    }
}

bool SerialWaitReadable(SerialPort& port, double seconds) {
    if (port.sim) return SimulatedMeterWaitReadable(*port.sim, seconds);
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    double deadline = SteadySeconds() + std::max(seconds, 0.0);
    for (;;) {
        short ready = WaitForPort(port, POLLIN, deadline);
        if (ready & POLLIN) return true;
        if (ready & (POLLHUP | POLLERR | POLLNVAL)) FailHungUp(port, 0);
        if (SteadySeconds() >= deadline) return false;
    }
}

void SetSerialLine(SerialPort& port, const SerialLine& line) {
    if (port.sim) return;
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    SetUpLine(port, line, IsPseudoTerminal(port.fd));
    tcflush(port.fd, TCIFLUSH); // bytes framed at the line before
}

long SerialLineFaults(const SerialPort& port) {
    if (port.fd < 0 || port.receiveFaults.line < 0) return -1;
    const ReceiveFaults now = ReadReceiveFaults(port.fd);
    return now.line < 0 ? -1 : now.line - port.receiveFaults.line;
}

double PortClockSeconds(const SerialPort& port) {
    return port.sim ? MonotonicSeconds() : SteadySeconds();
}

void StartSimulatedStream(SerialPort& port, double periodSeconds, double charSeconds,
                          SimulatedPacketSource source) {
    if (port.sim) StartSimulatedMeterStream(*port.sim, periodSeconds, charSeconds, source);
}

} // namespace platform
