#pragma once
// The meter adapter of a port: the recorder asks "D" + CR and reads a 14-character reply,
// whatever the meter speaks. A polled meter is asked; a meter that streams packets on its own
// is read continuously (also while the recorder waits between samples), and each request is
// answered at once with the newest valid packet rendered as the polled reply.
#include "meter/hid_cable_port.h"
#include "meter/meter_families.h"
#include "meter/meter_models.h"
#include "meter/stream_packets.h"
#include "platform/hid.h"
#include "platform/serial.h"

#include <cstdint>
#include <string>

// Seconds a reply may take before the meter counts as silent.
constexpr double kReplyTimeout = 3.0;

// What the adapter keeps of a port between requests.
struct MeterStream {
    const MeterFamily* family = &DefaultMeterFamily();     // the port's meter
    platform::SerialLine line = DefaultMeterFamily().line; // the line it is read at
    StreamFramer framer;                                   // for a family that sends on its own
    StreamReading newest; // the newest complete valid packet; not valid before the first
    double newestAt = 0;  // its arrival on the port's clock
    bool lowBatteryLogged = false;
    std::string received; // scratch for the bytes of one drain
    // A USB-HID cable in place of the serial port (its fd -1 when there is none), and what
    // its reports have given.
    platform::HidPort hid;
    HidCableReader hidReader;
    std::string device;            // what the port is, for messages: "/dev/ttyUSB0", "hid:..."
    uint64_t bytesSincePacket = 0; // bytes that arrived after the newest packet (or the open)
    std::string lastBytes;         // the last of them, at most kBytesShown
};

// The bytes a message shows of those that arrived and gave no packet.
constexpr size_t kBytesShown = 16;

// The meter named for COMn (--meter1 / --meter2 or the ports file, as platform::MeterNameFor
// gives it): its family and line; the default (polled at 1200 7N2) when none was named.
MeterChoice PortMeter(int portNumber);

// Opens COMn for the meter named for it (PortMeter), at its line; a simulated meter as that
// family's stream. A port named "hid:..." is a USB-HID cable (the Victor's read as FS9922),
// as is a port left at its default, for a meter that sends on its own, when the PC has no
// serial port for it and a known cable is plugged in. Failures as platform::OpenSerialPort or
// OpenHidCablePort; a cable for the polled meter raises 68 with its reason.
void OpenMeterPort(int portNumber, platform::SerialPort& port, MeterStream& stream);
// Closes whichever the port is.
void CloseMeterPort(platform::SerialPort& port, MeterStream& stream);

// Takes in whatever has arrived on a streaming port.
void PumpMeterPort(platform::SerialPort& port, MeterStream& stream);

// Whether the stream's port is a HID cable rather than a serial device.
bool IsHidCable(const MeterStream& stream);
// The port, serial or HID cable, as the probe and the pump read it: the clock its arrivals are
// stamped on; a wait of at most seconds for it to be readable (true when it is); and the bytes
// that have arrived (bytes emptied first; true when a cable's full queue dropped what was read,
// so a framer must start afresh).
double StreamClockSeconds(const platform::SerialPort& port, const MeterStream& stream);
bool WaitForStream(platform::SerialPort& port, MeterStream& stream, double seconds);
bool ReadArrivedBytes(platform::SerialPort& port, MeterStream& stream, std::string& bytes);

// What a request gets: the reply, and from a meter that streams the reading it was rendered
// from, which holds what the recorder takes beside the text: the value with every digit, its
// decimals, and the range it belongs to (StreamRangePoint).
struct MeterAnswer {
    std::string reply;     // 13 characters and a CR
    StreamReading reading; // valid only from a meter that streams
};

// One request and its answer. A streaming port answers with its newest reading if that is
// younger than its age limit; otherwise it waits up to kReplyTimeout for a fresh packet, and
// raises RuntimeError 24 ("Meter does not answer!") when none comes; when bytes did arrive,
// standard error says what they were and suggests --probe, and the error's reason says so.
MeterAnswer MeterExchange(platform::SerialPort& port, MeterStream& stream);

// The recorder's wait between samples: Delay, and on a streaming port the stream read in the
// meantime whenever it is readable, so that no packet waits in the kernel (and no HID cable's
// queue fills) while the recorder sleeps.
void MeterWait(platform::SerialPort& port, MeterStream& stream, double seconds);
