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

// An open port; closes itself (RAII), so the error trap can abandon a recording anywhere.
struct SerialPort {
    int fd = -1;
    std::unique_ptr<SimulatedMeter> sim;
    long receiveFaults =
        -1; // receive faults the driver had counted at the last look; -1: none kept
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
// nothing complete arrives within timeoutSeconds, 57 on a read error or a hang-up.
std::string SerialRead(SerialPort& port, size_t count, double timeoutSeconds);

} // namespace platform
