#pragma once
// The command line of the platform: how the program is shown and where its serial ports lead.
#include <string>

namespace platform {

struct Options {
    std::string scriptPath; // --script FILE: headless run
    int scale = 0;          // --scale N; 0 = the largest whole factor that fits
    bool fullscreen = false;
    bool noMouse = false;
    std::string comDevice[2];     // --com1 / --com2: a device path, "sim" or "sim:FILE"
    std::string meterProtocol[2]; // --meter1 / --meter2: one of kMeterProtocols; "" = polled
    std::string fileToOpen;       // FILE: a measurement file the start-up opens in the viewer
};

// The meter protocols a port may speak, the default first.
constexpr const char* kMeterProtocols[] = {"polled", "fs9721", "fs9922", "es51922"};
bool IsMeterProtocol(const std::string& name);
// The known names for a message: "polled, fs9721, fs9922 or es51922".
std::string MeterProtocolList();

// The platform's start from the command line, in its steps: the words into options (one row of
// the option table each), --folder entered, the ports file read, the face chosen (the window,
// or the headless run with --script) and the script started. Returns -1 to go on, or an exit
// status when the program must stop right away (--help, --version, --list-ports, an unknown
// option, a folder or a file that cannot be had, a bad script).
int ParseOptions(int argc, char** argv);

// The measurement file the command line names (against the folder the program was started
// in), or "" for none.
const std::string& FileToOpen();

} // namespace platform
