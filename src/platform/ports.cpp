// The serial devices of a Linux machine as the user finds them. Everything is read from the
// device tree, sysfs and /proc, never by opening a device: opening a port toggles its modem
// lines, which may power or reset whatever hangs on it.
#include "platform/ports.h"
#include "platform/regular_file.h"
#include "platform/runtime_error.h"
#include "platform/said.h"
#include "platform/state.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string Trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The first line of a small sysfs or /proc file, trimmed; "" when it cannot be read.
std::string ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    return Trim(line);
}

// The entries of dir; none when it cannot be read, and those read so far when the reading
// fails half-way (a process in /proc that ends meanwhile). The range-for over a
// directory_iterator would throw then, whatever error_code it was opened with.
std::vector<fs::path> Entries(const fs::path& dir) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    return entries;
}

// The number after prefix in name ("ttyUSB12" → 12), or -1 when name is not prefix + digits.
int NumberAfter(const std::string& name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return -1;
    int number = -1;
    const char* begin = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    auto [stop, ec] = std::from_chars(begin, end, number);
    return ec == std::errc() && stop == end ? number : -1;
}

// The UART types the kernel's serial core numbers in a port's `type` file.
std::string UartName(int type) {
    static const char* const kNames[] = {"unknown", "8250",  "16450",   "16550", "16550A",
                                         "Cirrus",  "16650", "16650V2", "16750", "Startech",
                                         "16C950",  "16654", "16850",   "RSA"};
    if (type > 0 && type < int(std::size(kNames))) return kNames[type];
    return "type " + std::to_string(type);
}

int UartType(const SystemRoots& roots, const std::string& ttyName) {
    const fs::path tty = fs::path(roots.sys) / "class/tty" / ttyName;
    std::error_code ec;
    if (!fs::exists(tty / "device", ec)) return 0;
    std::string text = ReadFirstLine(tty / "type");
    int type = 0;
    auto [stop, fault] = std::from_chars(text.data(), text.data() + text.size(), type);
    return fault == std::errc() && stop == text.data() + text.size() ? type : 0;
}

// What sysfs tells of the tty behind a device: its driver, and for a USB adapter the ids and
// names of the USB device it sits on (a few folders up from the tty's device).
void ReadSysfsFacts(const SystemRoots& roots, const std::string& ttyName, SerialDeviceInfo& info) {
    const fs::path tty = fs::path(roots.sys) / "class/tty" / ttyName;
    std::error_code ec;
    fs::path device = fs::canonical(tty / "device", ec);
    if (ec) return;
    const fs::path sysRoot = fs::weakly_canonical(roots.sys, ec);
    // Newer kernels put serial-base "port" and "ctrl" devices between a UART's tty and the
    // driver of the UART itself.
    for (fs::path dir = device; info.driver.empty() && dir.has_relative_path();
         dir = dir.parent_path()) {
        if (dir == sysRoot) break;
        fs::path driver = fs::read_symlink(dir / "driver", ec);
        if (!ec && driver.parent_path().parent_path().filename() != "serial-base")
            info.driver = driver.filename().string();
    }
    for (fs::path dir = device; dir.has_relative_path(); dir = dir.parent_path()) {
        if (dir == sysRoot) break;
        if (!fs::exists(dir / "idVendor", ec)) continue;
        info.usbId = ReadFirstLine(dir / "idVendor") + ":" + ReadFirstLine(dir / "idProduct");
        info.usbName =
            Trim(ReadFirstLine(dir / "manufacturer") + " " + ReadFirstLine(dir / "product"));
        break;
    }
    if (int type = UartType(roots, ttyName); type != 0 && !info.adapter) info.uart = UartName(type);
}

// The USB-serial adapters in the order COM1, COM2 take them: the by-id names in sorted
// order, then the ttyUSB* / ttyACM* that no by-id name stands for.
std::vector<SerialDeviceInfo> Adapters(const SystemRoots& roots) {
    std::vector<SerialDeviceInfo> all = ListSerialDevices(roots), adapters;
    for (const SerialDeviceInfo& device : all) {
        if (!device.adapter) continue;
        bool named = std::any_of(all.begin(), all.end(), [&](const SerialDeviceInfo& other) {
            return other.target == device.path;
        });
        if (!named) adapters.push_back(device);
    }
    return adapters;
}

// The processes that hold the device open, as "NAME (pid N)", where /proc lets us see.
std::vector<std::string> Holders(const std::string& device, const SystemRoots& roots) {
    std::error_code ec;
    fs::path wanted = fs::canonical(device, ec);
    if (ec) return {};
    std::vector<std::string> holders;
    for (const fs::path& process : Entries(roots.proc)) {
        std::string pid = process.filename().string();
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Another user's fds are not ours to see: no entries.
        for (const fs::path& fd : Entries(process / "fd")) {
            std::error_code linkFault;
            if (fs::read_symlink(fd, linkFault) != wanted || linkFault) continue;
            std::string name = ReadFirstLine(process / "comm");
            holders.push_back((name.empty() ? "a process" : name) + " (pid " + pid + ")");
            break;
        }
    }
    return holders;
}

// What kept a port from opening, read from the errno of the step that failed.
enum class OpenFault { kNotSerial, kMissing, kNoUart, kDenied, kBusy, kLineRefused, kOther };

OpenFault ClassifyOpenFailure(const std::string& device, int failure) {
    struct stat st;
    if (failure != ENOENT && stat(device.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
        return OpenFault::kNotSerial;
    switch (failure) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return OpenFault::kMissing;
    case EIO: // a ttyS whose UART is missing refuses to open so
        return OpenFault::kNoUart;
    case EACCES:
    case EPERM:
        return OpenFault::kDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenFault::kBusy;
    case ENOTTY:
    case EISDIR:
        return OpenFault::kNotSerial;
    case 0: // the line took other settings than asked, without a complaint
        return OpenFault::kLineRefused;
    default:
        return OpenFault::kOther;
    }
}

std::string FailureReason(const std::string& device, int failure, const SystemRoots& roots,
                          const std::string& lineText) {
    switch (ClassifyOpenFailure(device, failure)) {
    case OpenFault::kNotSerial:
        return "not a serial device";
    case OpenFault::kMissing:
        return "no such device";
    case OpenFault::kNoUart:
        return "no such device (no UART behind it)";
    case OpenFault::kDenied:
        return "permission denied: serial devices belong to the group dialout; join it with "
               "sudo adduser $USER dialout and log in again";
    case OpenFault::kBusy: {
        std::vector<std::string> holders = Holders(device, roots);
        return holders.empty() ? "busy: another program is using it"
                               : "busy: held by " + Join(holders, ", ");
    }
    case OpenFault::kLineRefused:
        return "the line cannot be set to " + lineText;
    case OpenFault::kOther:
        break;
    }
    return std::strerror(failure);
}

} // namespace

std::vector<std::string> NumberedNames(const fs::path& dir, std::string_view prefix) {
    std::vector<std::pair<int, std::string>> found;
    for (const fs::path& entry : Entries(dir)) {
        std::string name = entry.filename().string();
        if (int number = NumberAfter(name, prefix); number >= 0) found.emplace_back(number, name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [number, name] : found)
        names.push_back(std::move(name));
    return names;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : separator) + item;
    return joined;
}

std::string DeviceShortName(const std::string& device) {
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    const fs::path named = ec ? fs::path(device) : target;
    // Below a folder of /dev (a pseudo-terminal's pts/3) the folder stays in the name.
    if (named.parent_path() != "/dev" && named.parent_path().parent_path() == "/dev")
        return (named.parent_path().filename() / named.filename()).string();
    return named.filename().string();
}

std::string OpenFailureReason(const std::string& device, int failure, const SystemRoots& roots,
                              const std::string& comName) {
    const std::string name = DeviceShortName(device);
    switch (ClassifyOpenFailure(device, failure)) {
    case OpenFault::kNotSerial:
        return NamedReason(name, " is not a serial device");
    case OpenFault::kMissing:
        return NamedReason(name, ": no such device");
    case OpenFault::kNoUart:
        return comName.empty() ? NamedReason(name, " has no UART behind it")
                               : NamedReason(comName + " is /dev/" + name, ", which has no UART");
    case OpenFault::kDenied:
        return NamedReason(name, ": permission denied; join group dialout");
    case OpenFault::kBusy: {
        const std::vector<std::string> holders = Holders(device, roots);
        return NamedReason(name, holders.empty() ? " busy: another program is using it"
                                                 : " busy: held by " + holders.front());
    }
    case OpenFault::kLineRefused:
        return NamedReason(name, ": refuses the meter's line settings");
    case OpenFault::kOther:
        break;
    }
    return NamedReason(name, std::string(": ") + std::strerror(failure));
}

std::vector<SerialDeviceInfo> ListSerialDevices(const SystemRoots& roots) {
    std::vector<SerialDeviceInfo> devices;
    const fs::path byId = fs::path(roots.dev) / "serial/by-id";
    std::vector<std::string> names;
    for (const fs::path& entry : Entries(byId))
        names.push_back(entry.filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        SerialDeviceInfo info;
        info.path = (byId / name).string();
        info.adapter = true;
        std::error_code linkFault;
        fs::path target = fs::read_symlink(byId / name, linkFault);
        if (!linkFault) {
            if (target.is_relative()) target = (byId / target).lexically_normal();
            info.target = target.string();
            ReadSysfsFacts(roots, target.filename().string(), info);
        }
        devices.push_back(std::move(info));
    }
    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (const std::string& name : NumberedNames(roots.dev, prefix)) {
            SerialDeviceInfo info;
            info.path = (fs::path(roots.dev) / name).string();
            info.adapter = true;
            ReadSysfsFacts(roots, name, info);
            devices.push_back(std::move(info));
        }
    }
    for (const std::string& name : NumberedNames(fs::path(roots.sys) / "class/tty", "ttyS")) {
        if (!HasUart(roots, name)) continue;
        SerialDeviceInfo info;
        info.path = (fs::path(roots.dev) / name).string();
        ReadSysfsFacts(roots, name, info);
        devices.push_back(std::move(info));
    }
    return devices;
}

std::string DescribeSerialDevice(const SerialDeviceInfo& device) {
    std::vector<std::string> facts;
    if (!device.target.empty()) facts.push_back("link to " + device.target);
    if (!device.uart.empty()) facts.push_back("UART " + device.uart);
    if (!device.driver.empty()) facts.push_back("driver " + device.driver);
    if (!device.usbId.empty())
        facts.push_back("USB " + device.usbId +
                        (device.usbName.empty() ? "" : " (" + device.usbName + ")"));
    return facts.empty() ? device.path : device.path + "  " + Join(facts, ", ");
}

std::string SerialDeviceListing(const SystemRoots& roots) {
    std::string text;
    for (const SerialDeviceInfo& device : ListSerialDevices(roots))
        text += DescribeSerialDevice(device) + "\n";
    return text.empty() ? "No serial devices found.\n" : text;
}

bool HasUart(const SystemRoots& roots, const std::string& ttyName) {
    return UartType(roots, ttyName) != 0;
}

std::string DiagnoseOpenFailure(const std::string& device, int failure, const SystemRoots& roots,
                                const std::string& lineText) {
    std::vector<std::string> present;
    for (const SerialDeviceInfo& info : ListSerialDevices(roots))
        present.push_back(info.path);
    return "tracelog: cannot open " + device + ": " +
           FailureReason(device, failure, roots, lineText) +
           (present.empty() ? "; no serial devices present"
                            : "; serial devices present: " + Join(present, ", "));
}

ResolvedPort ResolveDefaultPort(int portNumber, const SystemRoots& roots) {
    const std::string ttyName = "ttyS" + std::to_string(portNumber - 1);
    ResolvedPort resolved{(fs::path(roots.dev) / ttyName).string(), ""};
    if (portNumber < 1 || portNumber > 2 || HasUart(roots, ttyName)) return resolved;
    std::vector<SerialDeviceInfo> adapters = Adapters(roots);
    if (adapters.size() < size_t(portNumber)) return resolved;
    const SerialDeviceInfo& chosen = adapters[size_t(portNumber - 1)];
    resolved.note = "tracelog: COM" + std::to_string(portNumber) + ": " + resolved.device +
                    " has no UART; using the USB-serial adapter " + chosen.path;
    resolved.device = chosen.path;
    return resolved;
}

std::string PortsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') {
        base = config; // a relative value is to be ignored
    } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else {
        return "";
    }
    return base + "/tracelog/ports.conf";
}

namespace {

// A '#' that begins the value or follows a blank starts a comment there ("com1 =
// /dev/ttyUSB3  # my cable"); one inside a word is the word's (a device name may hold one).
std::string WithoutComment(const std::string& value) {
    for (size_t i = 0; i < value.size(); ++i)
        if (value[i] == '#' && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t'))
            return Trim(value.substr(0, i));
    return value;
}

} // namespace

void ParsePortsFile(const std::string& text, PortsFile& file, std::vector<std::string>& errors,
                    const MeterWords& meters) {
    int setOn[4] = {}; // the line that set com1, com2, meter1, meter2
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        auto fail = [&](const std::string& what) {
            errors.push_back("tracelog: " + file.path + ":" + std::to_string(number) + ": " + what);
        };
        std::string content = Trim(line);
        if (content.empty() || content[0] == '#') continue;
        size_t eq = content.find('=');
        if (eq == std::string::npos) {
            fail("expected KEY = VALUE");
            continue;
        }
        std::string key = Trim(content.substr(0, eq));
        std::string value = WithoutComment(Trim(content.substr(eq + 1)));
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        const char* const kKeys[] = {"com1", "com2", "meter1", "meter2"};
        int slot = int(std::find(std::begin(kKeys), std::end(kKeys), key) - std::begin(kKeys));
        if (slot == 4) {
            fail("unknown setting \"" + EchoedInput(key) + "\" (com1, com2, meter1 or meter2)");
            continue;
        }
        if (value.empty()) {
            fail(key + (slot < 2 ? " needs a device" : " needs a meter protocol"));
            continue;
        }
        if (setOn[slot] != 0) {
            fail(key + " is already set on line " + std::to_string(setOn[slot]));
            continue;
        }
        if (slot >= 2) {
            if (const std::string refusal = meters.refusal(value, nullptr); !refusal.empty()) {
                // Said of the value as it is shown: a long one cut, its control characters
                // escaped.
                fail(EchoedInput(value) == value ? refusal
                                                 : meters.refusal(EchoedInput(value), nullptr));
                continue;
            }
        }
        setOn[slot] = number;
        (slot < 2 ? file.comDevice[slot] : file.meterName[slot - 2]) = value;
    }
}

void ReadPortsFile(PortsFile& file, std::vector<std::string>& errors, const MeterWords& meters) {
    if (file.path.empty()) return;
    // A hand-made file of a few lines: a FIFO or a device in its place must not hold the
    // program up, nor a huge file fill its memory.
    constexpr size_t kPortsFileLimit = 64 * 1024;
    std::string text;
    int err = 0;
    const FileRead result = ReadRegularFile(file.path, kPortsFileLimit, text, err);
    if (result == FileRead::kOpenFailed && err == ENOENT) return;
    if (result != FileRead::kRead) {
        errors.push_back("tracelog: " + file.path + ": " +
                         FileReadText(result, kPortsFileLimit, err));
        return;
    }
    ParsePortsFile(text, file, errors, meters);
}

void ApplyPortsFile(Options& options, const MeterWords& meters) {
    PortsFile file;
    file.path = PortsFilePath();
    std::vector<std::string> errors;
    ReadPortsFile(file, errors, meters);
    SayProblems(errors, file.path);
    file.problems = errors;
    for (int i = 0; i < 2; ++i)
        if (options.comDevice[i].empty()) options.comDevice[i] = file.comDevice[i];
    for (int i = 0; i < 2; ++i)
        if (options.meterName[i].empty()) options.meterName[i] = file.meterName[i];
    gPlatform.portsFile = file;
}

std::vector<std::string> PortsFileProblems() {
    const PortsFile& file = gPlatform.portsFile;
    const std::string prefix = "tracelog: " + file.path;
    const std::string name = fs::path(file.path).filename().string();
    std::vector<std::string> shown;
    for (const std::string& problem : file.problems)
        shown.push_back(problem.starts_with(prefix) ? name + problem.substr(prefix.size())
                                                    : problem);
    return shown;
}

} // namespace platform
