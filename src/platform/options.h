#pragma once
// The command line of the platform: how the program is shown and where its serial ports lead.
#include <string>

namespace platform {

struct Options {
    std::string scriptPath; // --script FILE: headless run
    int scale = 0;          // --scale N; 0 = the largest whole factor that fits
    bool fullscreen = false;
    bool noMouse = false;
    std::string comDevice[2]; // --com1 / --com2: a device path, "sim" or "sim:FILE"
};

// Parses the platform's command-line options into gPlatform.options and chooses the face:
// the window, or the headless run with --script. Returns -1 to go on, or an exit status when
// the program must stop right away (--help, --version, an unknown option, a bad script).
int ParseOptions(int argc, char** argv);

} // namespace platform
