// The command line. Only the platform has options: how the program is shown (window, scale,
// full screen, or a scripted headless run), whether a mouse driver is there, which device
// stands for COM1 and COM2, and the word that names each one's meter (which the floor that
// knows the meters judges, through MeterWords). ParseOptions takes its steps in order: the words
// into options (one row of kOptionTable per option, which also writes the option's help), the
// folder, the ports file, the face, and for a scripted run the script, read and checked before
// anything runs.
#include "platform/options.h"

#include "platform/folder.h"
#include "platform/ports.h"
#include "platform/regular_file.h"
#include "platform/sim_meter.h"
#include "platform/state.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace platform {

namespace {

// What the command line says, before anything is done with it, and who judges its meters.
struct CommandLine {
    const MeterWords& meters;
    Options options;
    std::string folder; // --folder DIR
};

// -1: go on; anything else: the exit status of a program that ends at once.
constexpr int kGoOn = -1;

// Where an option is listed in the help: with the others, or last, under its own heading, among
// what only tests and trials use.
enum class HelpGroup : bool { kGeneral, kTesting };

// One option: its name, the word for its value in the help (nullptr: it takes none), its help
// (lines after the first are indented under it), what it does with its value, and optionally
// a short name ("-h") and its place in the help.
struct OptionRow {
    const char* name;
    const char* value;
    const char* help;
    int (*take)(const OptionRow& row, const std::string& value, CommandLine& line);
    const char* shortName = nullptr;
    HelpGroup group = HelpGroup::kGeneral;
};

// The help, written from the option table (below) and the meters' entries.
std::string Usage(const MeterWords& meters);

// A command line the program cannot take: one line, and the way to the help.
int UsageError(const CommandLine&, const std::string& message) {
    std::cerr << "tracelog: " << message << " (see tracelog --help)\n";
    return 2;
}

int TakeScript(const OptionRow&, const std::string& value, CommandLine& line) {
    line.options.scriptPath = value;
    return kGoOn;
}

int TakeScale(const OptionRow&, const std::string& value, CommandLine& line) {
    int scale = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
    if (ec != std::errc() || end != value.data() + value.size() || scale < 1 || scale > 16)
        return UsageError(line, "--scale needs a whole number from 1 to 16");
    line.options.scale = scale;
    return kGoOn;
}

int TakeFullscreen(const OptionRow&, const std::string&, CommandLine& line) {
    line.options.fullscreen = true;
    return kGoOn;
}

int TakeNoMouse(const OptionRow&, const std::string&, CommandLine& line) {
    line.options.noMouse = true;
    return kGoOn;
}

template <int Port>
int TakeComDevice(const OptionRow& row, const std::string& value, CommandLine& line) {
    if (value.empty()) return UsageError(line, std::string(row.name) + " needs a device");
    line.options.comDevice[Port] = value;
    return kGoOn;
}

template <int Port>
int TakeMeterName(const OptionRow& row, const std::string& value, CommandLine& line) {
    if (const std::string refusal = line.meters.refusal(value, row.name); !refusal.empty())
        return UsageError(line, refusal);
    line.options.meterName[Port] = value;
    return kGoOn;
}

int ListPorts(const OptionRow&, const std::string&, CommandLine& line) {
    // The serial devices, then the meters' HID cables; "none found" only when there is neither.
    const std::string cables = line.meters.cables(gPlatform.systemRoots);
    if (cables.empty() || !ListSerialDevices(gPlatform.systemRoots).empty())
        std::cout << SerialDeviceListing(gPlatform.systemRoots);
    std::cout << cables;
    std::cout << "Meter protocols (--meter1, --meter2): " << line.meters.names()
              << "; models: tracelog --list-meters\n";
    return 0;
}

int Probe(const OptionRow& row, const std::string& value, CommandLine& line) {
    if (value.empty()) return UsageError(line, std::string(row.name) + " needs a port");
    return line.meters.probe(value);
}

int ListMeters(const OptionRow&, const std::string&, CommandLine& line) {
    std::cout << line.meters.models();
    return 0;
}

int TakeFolder(const OptionRow&, const std::string& value, CommandLine& line) {
    if (value.empty()) return UsageError(line, "--folder needs a folder");
    line.folder = value;
    return kGoOn;
}

// The desktop entry's folder: a launcher's Exec line may hold no "~", so the option names it.
int TakeHomeFolder(const OptionRow&, const std::string&, CommandLine& line) {
    line.folder = "~/Tracelog";
    return kGoOn;
}

int TakeFileToOpen(const OptionRow&, const std::string& value, CommandLine& line) {
    if (value.empty()) return UsageError(line, "an empty word names no file");
    if (!line.options.fileToOpen.empty()) return UsageError(line, "more than one file given");
    line.options.fileToOpen = value;
    return kGoOn;
}

int ShowHelp(const OptionRow&, const std::string&, CommandLine& line) {
    std::cout << Usage(line.meters);
    return 0;
}

int ShowVersion(const OptionRow&, const std::string&, CommandLine&) {
    std::cout << "tracelog " TRACELOG_VERSION "\n";
    return 0;
}

// clang-format off
const OptionRow kOptionTable[] = {
    {"--scale",       "N",      "open the window at N times 640 x 480 (default: the\n"
                                "largest whole factor that fits the desktop); it may be\n"
                                "resized or maximised",
                                TakeScale},
    {"--fullscreen",  nullptr,  "start in full screen (Alt+Enter switches at any time)",
                                TakeFullscreen},
    {"--no-mouse",    nullptr,  "run as if no mouse driver were installed",
                                TakeNoMouse},
    {"--com1",        "DEVICE", "the device that stands for COM1",
                                TakeComDevice<0>},
    {"--com2",        "DEVICE", "the device that stands for COM2",
                                TakeComDevice<1>},
    {"--meter1",      "NAME",   "the meter protocol on COM1 (see Meter protocols below)",
                                TakeMeterName<0>},
    {"--meter2",      "NAME",   "the meter protocol on COM2",
                                TakeMeterName<1>},
    {"--list-ports",  nullptr,  "list the serial devices and the meters' USB-HID cables\n"
                                "present and the meter protocols, and exit",
                                ListPorts},
    {"--list-meters", nullptr,  "list the meter models Tracelog knows, with their\n"
                                "protocol, line and cables, and exit",
                                ListMeters},
    {"--probe",       "PORT",   "listen on PORT (a serial device or a hid: cable) at\n"
                                "each meter protocol's line, say which one the meter\n"
                                "speaks, and exit (0 when one matched, 1 when none did)",
                                Probe},
    {"--folder",      "DIR",    "work in DIR (made when missing; a leading ~ is your\n"
                                "home), where Tracelog.CFG and the recordings are kept.\n"
                                "Without it, Tracelog works in the current folder.",
                                TakeFolder},
    {"--home-folder", nullptr,  "work in ~/Tracelog, the folder Tracelog in your home\n"
                                "(made when missing), as the desktop entry does",
                                TakeHomeFolder},
    {"FILE",          nullptr,  "open the measurement file FILE (such as M1.SAV, from\n"
                                "any folder) in the viewer as Load does, then the menu;\n"
                                "a recording to recover is offered first",
                                TakeFileToOpen},
    {"--help",        nullptr,  "show this help and exit",
                                ShowHelp,    "-h"},
    {"--version",     nullptr,  "show the version and exit",
                                ShowVersion, "-V"},
    {"--script",      "FILE",   "run without a window, in virtual time, with the keys\n"
                                "and mouse actions of FILE (see the script commands\n"
                                "below)",
                                TakeScript,  nullptr, HelpGroup::kTesting},
};
// clang-format on

// The help before the options, after them up to the meters' entries, after those, and the
// testing part at its end.
const char kUsageHead[] =
    "Usage: tracelog [OPTION]... [FILE]\n"
    "A PC as a slow oscilloscope for a digital multimeter with a serial output.\n"
    "\n"
    "Options:\n";
const char kUsageTail[] =
    "\n"
    "Serial ports:\n"
    "  COM1 is /dev/ttyS0 and COM2 is /dev/ttyS1 unless --com1 or --com2 names\n"
    "  another device, such as a USB-serial cable: --com1 /dev/ttyUSB0 or\n"
    "  --com2 /dev/serial/by-id/usb-...  DEVICE may also be:\n"
    "    sim        the built-in simulated meter\n"
    "    sim:FILE   a simulated meter that plays its replies from FILE\n"
    "  When COM1 or COM2 is left at its default and that ttyS device has no UART\n"
    "  behind it, it stands for a USB-serial adapter: COM1 the first present, COM2\n"
    "  the second, in sorted /dev/serial/by-id order.\n"
    "  The ports file $XDG_CONFIG_HOME/tracelog/ports.conf (by default\n"
    "  ~/.config/tracelog/ports.conf) may hold the lines \"com1 = DEVICE\" and\n"
    "  \"com2 = DEVICE\", \"meter1 = NAME\" and \"meter2 = NAME\"; the command line\n"
    "  overrides it.\n"
    "  To open a serial device without root, your user must be in the dialout group\n"
    "  (sudo adduser $USER dialout, then log in again).\n"
    "\n"
    "Meter protocols:\n";
const char kUsageEnd[] =
    "  Every digit the meter shows is recorded; the menu's DMM item only chooses the\n"
    "  plot's scale. With --com1 sim, the simulated meter sends that family's\n"
    "  packets; sim:FILE then plays hex packets from FILE, one a line.\n";
const char kUsageTesting[] = "\nFor tests and trials:\n";
const char kUsageScript[] =
    "\n"
    "Script commands (one a line; '#' starts a comment):\n"
    "  clock [YYYY-MM-DD] HH:MM:SS.cc  key NAME  type TEXT  mouse X Y  down BUTTON\n"
    "  up BUTTON  click X Y [left|right|middle]  wait SECONDS  snap FILE.png  close\n"
    "  snap writes the screen as a PNG beside the script.\n";

// The entries of the options of one group: each option's names and value in a column of their
// own ("  -h, --help", "      --scale N"), its help beside them, further lines under the first.
std::string OptionEntries(HelpGroup group) {
    constexpr size_t kHelpColumn = 23; // where each help line starts
    std::string text;
    for (const OptionRow& row : kOptionTable) {
        if (row.group != group) continue;
        std::string entry = row.shortName ? std::string("  ") + row.shortName + ", " : "      ";
        entry += std::string(row.name) + (row.value ? " " : "") + (row.value ? row.value : "");
        entry.resize(std::max(entry.size() + 1, kHelpColumn), ' ');
        for (const char* line = row.help; *line != '\0';) {
            const char* end = line;
            while (*end != '\0' && *end != '\n')
                ++end;
            text += entry + std::string(line, end) + "\n";
            entry.assign(kHelpColumn, ' ');
            line = *end == '\n' ? end + 1 : end;
        }
    }
    return text;
}

// The help: the head, the options, what the ports and the meters are (the meters' entries from
// their floor), and last the options for tests and trials with the script's commands.
std::string Usage(const MeterWords& meters) {
    return kUsageHead + OptionEntries(HelpGroup::kGeneral) + kUsageTail + meters.help() +
           kUsageEnd + kUsageTesting + OptionEntries(HelpGroup::kTesting) + kUsageScript;
}

// The row of an option's name; a word that is no option ("M1.SAV", "-" too) is the file's.
const OptionRow* OptionNamed(const std::string& name) {
    const bool option = name.size() > 1 && name[0] == '-';
    for (const OptionRow& row : kOptionTable)
        if (option ? name == row.name || (row.shortName != nullptr && name == row.shortName)
                   : row.name[0] != '-')
            return &row;
    return nullptr;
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

// Step 1: the words, in order, each option by its row; "--name=value" is the same as
// "--name value". An option that ends the program (help, version, the port list, a bad word)
// gives its exit status at once.
int ReadWords(int argc, char** argv, CommandLine& line) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1), hasValue = true;
            name.resize(eq);
        }
        const OptionRow* row = OptionNamed(name);
        if (row == nullptr) return UsageError(line, "unknown option '" + name + "'");
        if (row->name[0] != '-') {
            if (int status = row->take(*row, argv[i], line); status != kGoOn) return status;
            continue;
        }
        const bool takesValue = row->value != nullptr;
        if (takesValue && !hasValue) {
            if (i + 1 >= argc) return UsageError(line, "option " + name + " needs a value");
            value = argv[++i];
        }
        if (!takesValue && hasValue) return UsageError(line, "option " + name + " takes no value");
        if (int status = row->take(*row, value, line); status != kGoOn) return status;
    }
    return kGoOn;
}

// Step 2: --folder made and entered, the command line's own paths kept to the folder the
// program was started in.
bool EnterChosenFolder(CommandLine& line) {
    std::string error;
    if (line.folder.empty() || EnterFolder(line.folder, line.options, error)) return true;
    std::cerr << "tracelog: " << error << '\n';
    return false;
}

// Step 3: the platform afresh (the system trees it reads kept), and the ports file for what the
// command line left unset; a meter file named either way is checked.
bool ReadPortsFile(CommandLine& line) {
    SystemRoots roots = gPlatform.systemRoots;
    ResetPlatform();
    gPlatform.systemRoots = roots;
    ApplyPortsFile(line.options, line.meters);
    for (const std::string& device : line.options.comDevice)
        if (!CheckMeterFile(device)) return false;
    return true;
}

// Step 4: the options kept, and the face they ask for: the window, or the headless run.
void PickFace(const Options& options) {
    gPlatform.options = options;
    gPlatform.mouse.present = !options.noMouse;
    gPlatform.face = options.scriptPath.empty() ? &kWindowFace : &kHeadlessFace;
}

// Step 5: for a scripted run, the script read, checked and started.
bool StartScript(const Options& options) {
    if (options.scriptPath.empty()) return true;
    std::string text, error;
    if (!ReadOptionFile("the script", options.scriptPath, kScriptLimit, text)) return false;
    if (StartHeadless(std::move(text), error)) return true;
    std::cerr << "tracelog: " << options.scriptPath << ": " << error << '\n';
    return false;
}

} // namespace

const std::string& FileToOpen() {
    return gPlatform.options.fileToOpen;
}

int ParseOptions(int argc, char** argv, const MeterWords& meters) {
    CommandLine line{.meters = meters, .options = {}, .folder = {}};
    if (int status = ReadWords(argc, argv, line); status != kGoOn) return status;
    if (!EnterChosenFolder(line) || !ReadPortsFile(line)) return 2;
    PickFace(line.options);
    if (!StartScript(line.options)) return 2;
    return kGoOn;
}

} // namespace platform
