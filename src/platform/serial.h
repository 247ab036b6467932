#pragma once
// The serial port to the meter: COM1 / COM2 over POSIX termios (1200 baud 7N2, DTR on and RTS
// off, unless the opener asks for another line; exclusive), or a simulated meter in its place
// ("sim", "sim:FILE"). COMn is /dev/ttyS(n-1) unless --com1 / --com2 names another device.
#include "platform/sim_meter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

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
    std::string name; // the device's short name, for the reasons of its faults ("ttyUSB0")
    std::unique_ptr<SimulatedMeter> sim;
    ReceiveFaults receiveFaults; // as the driver had counted them at the last look
    SerialPort();
    SerialPort(SerialPort&&) noexcept;
    SerialPort& operator=(SerialPort&&) noexcept;
    ~SerialPort();
};

// The device that COMn stands for ("" for a port number other than 1 or 2 with no mapping).
std::string SerialDeviceFor(int portNumber);

// The line settings a port is opened with, the modem lines included: the optically isolated
// cables of these meters draw their power from DTR (and some want RTS off).
struct SerialLine {
    int baud = 1200;   // 600, 1200, 2400, 4800, 9600 or 19200
    int dataBits = 7;  // 7 or 8; a pseudo-terminal keeps 8 whatever it is asked
    char parity = 'N'; // 'N', 'O' or 'E'; a pseudo-terminal takes none
    int stopBits = 2;  // 1 or 2
    bool dtr = true;   // DTR on while the port is open
    bool rts = false;  // RTS on while the port is open
};
constexpr SerialLine kPolledLine{};

// The word that names COMn's meter (--meter1 / --meter2, or the ports file), as given: ""
// when none was named. What it means is the meter floor's.
std::string MeterNameFor(int portNumber);

// Opens and sets up the port. Every failure raises RuntimeError 68 (or 64 for a name that
// cannot be a port), which the user reads as "Cannot open COM-port!", with the reason in words
// (standard error gets the whole story, with the devices present).
void OpenSerialPort(int portNumber, SerialPort& port);
void OpenSerialPort(int portNumber, const SerialLine& line, SerialPort& port);
void CloseSerialPort(SerialPort& port);

void SerialWrite(SerialPort& port, std::string_view bytes);

// Reads exactly count bytes, however the reads split them. Raises RuntimeError 24 when
// nothing complete arrives within timeoutSeconds, 57 on a read error, a hang-up or a fault of
// the line, 69 when the receive buffer overflowed; 57 and 69 say which in their reason, and on
// standard error.
std::string SerialRead(SerialPort& port, size_t count, double timeoutSeconds);

// For a meter that sends on its own.
// Appends whatever has arrived to received without waiting; returns the count. Faults of the
// line (framing, parity) are not raised: the bytes are the reader's to judge. Raises
// RuntimeError 57 on a read error or a hang-up.
size_t SerialReadAvailable(SerialPort& port, std::string& received);
// Waits at most seconds of the port's clock for bytes to arrive, keeping the window responsive;
// true when some are there. Raises RuntimeError 57 on a hang-up.
bool SerialWaitReadable(SerialPort& port, double seconds);
// Sets the line of an open device anew, on the same descriptor: DTR stays up, so an optically
// isolated cable keeps its power; what arrived before is discarded. Failures as at the open
// (the port is then closed). Does nothing for the simulated meter.
void SetSerialLine(SerialPort& port, const SerialLine& line);
// The faults of the line (overrun, framing, parity, break) the driver has counted since the
// port opened; -1 when it keeps no such count (a pseudo-terminal). Never raised here.
long SerialLineFaults(const SerialPort& port);

// The port's own clock in seconds: real (monotonic) time for a device, also in a scripted run,
// program time for the simulated meter.
double PortClockSeconds(const SerialPort& port);

// The simulated meter as one that sends packets on its own: one every periodSeconds of program
// time, each packet taking the line time of charSeconds a byte. Packet n of the built-in signal
// comes from source (which the meter code registers); a sim:FILE instead plays its lines, each
// a packet in hex ("17 20 35 ..."), junk bytes included, "silence" for a packet not sent.
// Does nothing for a port that is no simulated meter.
void StartSimulatedStream(SerialPort& port, double periodSeconds, double charSeconds,
                          SimulatedPacketSource source);

} // namespace platform
