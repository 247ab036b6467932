// The command line. Only the platform has options: how the program is shown (window, scale,
// full screen, or a scripted headless run), whether a mouse driver is there, and which device
// stands for COM1 and COM2. A script is read and checked here, before anything runs.
#include "platform/options.h"

#include "platform/folder.h"
#include "platform/ports.h"
#include "platform/regular_file.h"
#include "platform/sim_meter.h"
#include "platform/state.h"

#include <charconv>
#include <iostream>
#include <iterator>

namespace platform {

namespace {

const char kUsage[] =
    "Usage: tracelog [OPTION]...\n"
    "A PC as a slow oscilloscope for a digital multimeter with a serial output.\n"
    "\n"
    "Options:\n"
    "  --script FILE    run without a window, in virtual time, with the keys and mouse\n"
    "                   actions of FILE (see the script commands below)\n"
    "  --scale N        open the window at N times 640 x 480 (default: the largest whole\n"
    "                   factor that fits the desktop); it may be resized or maximised\n"
    "  --fullscreen     start in full screen (Alt+Enter switches at any time)\n"
    "  --no-mouse       run as if no mouse driver were installed\n"
    "  --com1 DEVICE    the device that stands for COM1\n"
    "  --com2 DEVICE    the device that stands for COM2\n"
    "  --meter1 NAME    the meter protocol on COM1 (see Meter protocols below)\n"
    "  --meter2 NAME    the meter protocol on COM2\n"
    "  --list-ports     list the serial devices present and the meter protocols, and exit\n"
    "  --folder DIR     work in DIR (made when missing; a leading ~ is your home), where\n"
    "                   Tracelog.CFG and the recordings are kept; the desktop entry uses\n"
    "                   ~/Tracelog. Without it, Tracelog works in the current folder.\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Serial ports:\n"
    "  COM1 is /dev/ttyS0 and COM2 is /dev/ttyS1 unless --com1 or --com2 names another\n"
    "  device, such as a USB-serial cable: --com1 /dev/ttyUSB0 or\n"
    "  --com2 /dev/serial/by-id/usb-...  DEVICE may also be:\n"
    "    sim        the built-in simulated meter\n"
    "    sim:FILE   a simulated meter that plays its replies from FILE\n"
    "  When COM1 or COM2 is left at its default and that ttyS device has no UART\n"
    "  behind it, it stands for a USB-serial adapter: COM1 the first present, COM2 the\n"
    "  second, in sorted /dev/serial/by-id order.\n"
    "  The ports file $XDG_CONFIG_HOME/tracelog/ports.conf (by default\n"
    "  ~/.config/tracelog/ports.conf) may hold the lines \"com1 = DEVICE\" and\n"
    "  \"com2 = DEVICE\", \"meter1 = NAME\" and \"meter2 = NAME\"; the command line\n"
    "  overrides it.\n"
    "  To open a serial device without root, your user must be in the dialout group\n"
    "  (sudo adduser $USER dialout, then log in again).\n"
    "\n"
    "Meter protocols:\n"
    "  polled     (the default) the meter answers each request with a 14-character\n"
    "             reply, 1200 baud 7N2\n"
    "  fs9721     a meter with the FS9721 chip, which sends on its own: 2400 baud 8N1\n"
    "  fs9922     a meter with the FS9922-DMM3 or -DMM4 chip: 2400 baud 8N1\n"
    "  es51922    a meter with the ES51922 chip (22000 counts): 19200 baud 7O1\n"
    "  Choose \"DMM: 3¾\" in the menu for a 4000- or 6000-count meter. With --com1 sim,\n"
    "  the simulated meter sends that family's packets; sim:FILE then plays hex packets\n"
    "  from FILE, one a line.\n"
    "\n"
    "Script commands (one a line; '#' starts a comment):\n"
    "  clock HH:MM:SS.cc  key NAME  type TEXT  mouse X Y  down BUTTON  up BUTTON\n"
    "  click X Y [left|right|middle]  wait SECONDS  snap FILE.png  close\n";

int UsageError(const std::string& message) {
    std::cerr << "tracelog: " << message << "\n\n" << kUsage;
    return 2;
}

// The most a script may hold: far more than any run needs.
constexpr size_t kScriptLimit = size_t{64} << 20;

// A file named on the command line, read whole: false, with one line on standard error, when
// it is no regular file of at most maxBytes.
bool ReadOptionFile(const std::string& what, const std::string& path, size_t maxBytes,
                    std::string& text) {
    int err = 0;
    const FileRead result = ReadRegularFile(path, maxBytes, text, err);
    if (result == FileRead::kRead) return true;
    std::cerr << "tracelog: cannot read " << what << ' ' << path << ": "
              << FileReadText(result, maxBytes, err) << '\n';
    return false;
}

// A sim:FILE that can be opened must be a regular file the simulated meter can hold; one that
// cannot be opened is the port's failure at Start, as for any other device.
bool CheckMeterFile(const std::string& device) {
    if (!device.starts_with("sim:")) return true;
    const std::string path = device.substr(4);
    std::string text;
    int err = 0;
    const FileRead result = ReadRegularFile(path, kSimulatedMeterFileLimit, text, err);
    if (result == FileRead::kRead || result == FileRead::kOpenFailed) return true;
    std::cerr << "tracelog: cannot read the meter file " << path << ": "
              << FileReadText(result, kSimulatedMeterFileLimit, err) << '\n';
    return false;
}

} // namespace

bool IsMeterProtocol(const std::string& name) {
    for (const char* known : kMeterProtocols)
        if (name == known) return true;
    return false;
}

std::string MeterProtocolList() {
    constexpr size_t kCount = std::size(kMeterProtocols);
    std::string list;
    for (size_t i = 0; i < kCount; ++i)
        list += std::string(i == 0 ? "" : i + 1 == kCount ? " or " : ", ") + kMeterProtocols[i];
    return list;
}

int ParseOptions(int argc, char** argv) {
    Options options;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1), hasValue = true;
            arg.resize(eq);
        }
        auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        bool needsValue = arg == "--script" || arg == "--scale" || arg == "--com1" ||
                          arg == "--com2" || arg == "--meter1" || arg == "--meter2" ||
                          arg == "--folder";
        if (needsValue && !takeValue()) return UsageError("option " + arg + " needs a value");
        if (!needsValue && hasValue) return UsageError("option " + arg + " takes no value");

        if (arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "tracelog " TRACELOG_VERSION "\n";
            return 0;
        } else if (arg == "--list-ports") {
            std::cout << SerialDeviceListing(gPlatform.systemRoots);
            std::cout << "Meter protocols (--meter1, --meter2):";
            for (const char* name : kMeterProtocols)
                std::cout << ' ' << name;
            std::cout << '\n';
            return 0;
        } else if (arg == "--folder") {
            if (value.empty()) return UsageError("--folder needs a folder");
            folder = value;
        } else if (arg == "--script") {
            options.scriptPath = value;
        } else if (arg == "--scale") {
            int scale = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
            if (ec != std::errc() || end != value.data() + value.size() || scale < 1 || scale > 16)
                return UsageError("--scale needs a whole number from 1 to 16");
            options.scale = scale;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--no-mouse") {
            options.noMouse = true;
        } else if (arg == "--com1" || arg == "--com2") {
            if (value.empty()) return UsageError(arg + " needs a device");
            options.comDevice[arg == "--com1" ? 0 : 1] = value;
        } else if (arg == "--meter1" || arg == "--meter2") {
            if (!IsMeterProtocol(value))
                return UsageError("unknown meter protocol \"" + value + "\" for " + arg + " (" +
                                  MeterProtocolList() + ")");
            options.meterProtocol[arg == "--meter1" ? 0 : 1] = value;
        } else {
            return UsageError("unknown option " + std::string(argv[i]));
        }
    }

    std::string folderError;
    if (!folder.empty() && !EnterFolder(folder, options, folderError)) {
        std::cerr << "tracelog: " << folderError << '\n';
        return 2;
    }
    SystemRoots roots = gPlatform.systemRoots;
    ResetPlatform();
    gPlatform.systemRoots = roots;
    ApplyPortsFile(options);
    for (const std::string& device : options.comDevice)
        if (!CheckMeterFile(device)) return 2;

    gPlatform.options = options;
    gPlatform.mouse.present = !options.noMouse;
    if (options.scriptPath.empty()) {
        gPlatform.face = &kWindowFace;
        return -1;
    }
    std::string text, error;
    if (!ReadOptionFile("the script", options.scriptPath, kScriptLimit, text)) return 2;
    if (!StartHeadless(std::move(text), error)) {
        std::cerr << "tracelog: " << options.scriptPath << ": " << error << '\n';
        return 2;
    }
    return -1;
}

} // namespace platform
