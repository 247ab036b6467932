#pragma once
// A meter's USB-HID cable as a port of the meter adapter: opened and set up for the family's
// line, drained of every waiting report into the family's byte stream, and the cable that a
// COM port left at its default takes when the PC has no serial port for it.
#include "meter/hid_cables.h"
#include "platform/hid.h"
#include "platform/ports.h"
#include "platform/serial.h"

#include <string>

// Opens the HID port portName (platform::OpenHidPort) as the cable of a meter whose family
// runs at line, and starts reader for it: a CH9325 or HE2325U gets the line's baud rate (it
// sends nothing before); the Victor interface needs nothing. Raises RuntimeError 64 or 68 as
// platform::OpenHidPort; also 68, after one line on standard error, for a device that is no
// known cable, a line the cable cannot run, or a cable that refuses its settings.
void OpenHidCablePort(const std::string& portName, const platform::SerialLine& line,
                      platform::HidPort& port, HidCableReader& reader);
// The same for a port that platform::OpenHidPort has opened already (its ids known): the
// cable checked, set up for line and its reader started.
void SetUpHidCable(const std::string& portName, const platform::SerialLine& line,
                   platform::HidPort& port, HidCableReader& reader);

// Reads every report that waits, appending their bytes to bytes (emptied first). True when the
// framer must start afresh: the drain found the node's queue full and dropped what it read
// (see EndHidDrain). Raises RuntimeError 57 when the cable is gone.
bool DrainHidCablePort(platform::HidPort& port, HidCableReader& reader, std::string& bytes);

// The cable that COMn left at its default takes, for a meter that sends on its own: when the
// PC has neither a UART behind ttyS(n-1) nor a USB-serial adapter for COMn, the first known
// cable, or the second for COM2 when com1TakesCable (COM1 took the first by this same rule).
// device "" when there is none; note says which was chosen.
platform::ResolvedPort ResolveDefaultHidCable(int portNumber, bool com1TakesCable,
                                              const platform::SystemRoots& roots);
