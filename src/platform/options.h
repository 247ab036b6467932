#pragma once
// The command line of the platform: how the program is shown and where its serial ports lead.
#include <string>

namespace platform {

struct SystemRoots;

struct Options {
    std::string scriptPath; // --script FILE: headless run
    int scale = 0;          // --scale N; 0 = the largest whole factor that fits
    bool fullscreen = false;
    bool noMouse = false;
    std::string comDevice[2]; // --com1 / --com2: a device path, "sim" or "sim:FILE"
    std::string meterName[2]; // --meter1 / --meter2 as given; "" = none named
    std::string fileToOpen;   // FILE: a measurement file the start-up opens in the viewer
};

// The meters are not the platform's: it keeps the word that names a port's meter (--meter1
// NAME, "meter1 = NAME" in the ports file) as it stands, and leaves every judgement of it to
// these plain functions of the floor that knows the meters, which the program hands to
// ParseOptions. All must be set.
struct MeterWords {
    // "" for a word that names a meter; otherwise the message that says it does not, for a word
    // given to option ("--meter1"), or in the ports file when option is nullptr.
    std::string (*refusal)(const std::string& word, const char* option);
    // The names for --list-ports, space-separated: "polled fs9721 fs9922 es51922".
    std::string (*names)();
    // The help's entries under "Meter protocols:", each line indented as the help's.
    std::string (*help)();
    // What --list-meters prints: the meter models a name may give.
    std::string (*models)();
    // The meters' USB-HID cables present (roots: where the device trees are), one a line as
    // --list-ports lists them; "" when there is none.
    std::string (*cables)(const SystemRoots& roots);
    // --probe PORT: listens on the port for each meter protocol and says which one its meter
    // speaks; the exit status (0: one matched).
    int (*probe)(const std::string& port);
};

// The platform's start from the command line, in its steps: the words into options (one row of
// the option table each), --folder entered, the ports file read, the face chosen (the window,
// or the headless run with --script) and the script started. Returns -1 to go on, or an exit
// status when the program must stop right away (--help, --version, --list-ports, an unknown
// option or meter, a folder or a file that cannot be had, a bad script).
int ParseOptions(int argc, char** argv, const MeterWords& meters);

// The measurement file the command line names (against the folder the program was started
// in), or "" for none.
const std::string& FileToOpen();

} // namespace platform
