#pragma once
// The serial port to the meter: COM1 / COM2 over POSIX termios (1200 baud, 7N2, DTR on,
// RTS off, exclusive), or a simulated meter that speaks the same protocol ("sim", "sim:FILE").
// COMn is /dev/ttyS(n-1) unless --com1 / --com2 names another device.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct SimulatedMeter; // the embedded meter behind "sim" and "sim:FILE"

// The receive faults a driver counts (TIOCGICOUNT), in two kinds: those of the line and the
// UART (overrun, framing, parity, break), and the bytes lost to a full receive buffer.
// -1: the driver keeps no such count.
struct ReceiveFaults {
    long line = -1;
    long bufferOverruns = -1;
};

// An open port; closes itself (RAII), so the error trap can abandon a recording anywhere.
struct SerialPort {
    int fd = -1;
    std::unique_ptr<SimulatedMeter> sim;
    ReceiveFaults receiveFaults; // as the driver had counted them at the last look
    SerialPort();
    SerialPort(SerialPort&&) noexcept;
    SerialPort& operator=(SerialPort&&) noexcept;
    ~SerialPort();
};

// The device that COMn stands for ("" for a port number other than 1 or 2 with no mapping).
std::string SerialDeviceFor(int portNumber);

// Opens and sets up the port. Every failure raises RuntimeError 68 (or 64 for a name that
// cannot be a port), which the user reads as "Cannot open COM-port!".
void OpenSerialPort(int portNumber, SerialPort& port);
void CloseSerialPort(SerialPort& port);

void SerialWrite(SerialPort& port, std::string_view bytes);

// Reads exactly count bytes, however the reads split them. Raises RuntimeError 24 when
// nothing complete arrives within timeoutSeconds, 57 on a read error, a hang-up or a fault of
// the line, 69 when the receive buffer overflowed.
std::string SerialRead(SerialPort& port, size_t count, double timeoutSeconds);

// Test seam: while `inject` is set, every port opened reads these counts in place of its
// driver's (a pseudo-terminal keeps none). The names are the driver's.
struct InjectedReceiveCounts {
    bool inject = false;
    int frame = 0, overrun = 0, parity = 0, brk = 0, buf_overrun = 0;
};
extern InjectedReceiveCounts gInjectedReceiveCounts;

} // namespace platform
