#pragma once
// tracelog --probe PORT: which meter protocol the meter on a port speaks. The port (a serial
// device or a hid: cable) is opened once and its line changed on the open descriptor, so that
// DTR stays up and an optically isolated cable keeps its power; at each streaming family's line
// it listens for a few seconds through every framer of that line, at each polled line it asks
// "D" + CR a few times. Framing and parity faults are expected at a wrong line: they are
// counted, never raised.
#include <ostream>
#include <string>

// Prints what arrived at each line (the families that matched with their packets and last
// reading, the bytes that matched none with the framers' rejections by reason) and which
// protocol to name. Returns 0 when a family matched, 1 when none did or the port cannot be
// opened.
int ProbePort(const std::string& port, std::ostream& out);
