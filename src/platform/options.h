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
};

// The meter protocols a port may speak, the default first.
constexpr const char* kMeterProtocols[] = {"polled", "fs9721", "fs9922", "es51922"};
bool IsMeterProtocol(const std::string& name);
// The known names for a message: "polled, fs9721, fs9922 or es51922".
std::string MeterProtocolList();

// Parses the platform's command-line options into gPlatform.options and chooses the face:
// the window, or the headless run with --script. Returns -1 to go on, or an exit status when
// the program must stop right away (--help, --version, an unknown option, a bad script).
int ParseOptions(int argc, char** argv);

} // namespace platform
