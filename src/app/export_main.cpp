// tracelog-export: a measurement file as CSV on standard output, its summary, one picture of the
// whole recording, or one PNG picture per page of the viewer. The file is read by the
// program's own reader, its times from its time file; the pages are drawn by the viewer's own
// entry drawing, on the in-memory surface of a run without a window.
#include "app/export/export_data.h"
#include "app/export/recording_plot.h"
#include "files/measurement_file.h"
#include "files/time_file.h"
#include "platform/cp437.h"
#include "platform/regular_file.h"
#include "platform/snapshot.h"
#include "runtime/colours.h"
#include "runtime/error_codes.h"
#include "runtime/failure.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "runtime/wall_time.h"
#include "scope/recording.h"
#include "scope/scope_frame.h"
#include "scope/scope_layout.h"
#include "scope/viewer.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

const char kUsage[] =
    "Usage: tracelog-export FILE --csv\n"
    "       tracelog-export FILE --info | --json\n"
    "       tracelog-export FILE --plot PICTURE.png [--size WxH]\n"
    "       tracelog-export FILE --png DIR\n"
    "Turns a Tracelog measurement file (M1.SAV ... M25.SAV, by any name) into CSV or pictures.\n"
    "The times of its samples come from its time file (M1.TIM beside M1.SAV) when it has one.\n"
    "\n"
    "Options:\n"
    "  --csv          print the samples as CSV on standard output, one line a sample:\n"
    "                 sample,time,seconds,value,unit,overload\n"
    "  --info         print the description, unit, sample count, start, end, duration\n"
    "                 and time per page, one \"key: value\" a line\n"
    "  --json         the same as one JSON object\n"
    "  --plot FILE    draw the whole recording as one PNG picture\n"
    "  --size WxH     the picture's size in pixels (default 1600x800, at most 8192x8192)\n"
    "  --png DIR      write every page the viewer shows at zoom 1 as DIR/page-01.png,\n"
    "                 page-02.png, ... (DIR is made when it does not exist)\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read or the output not written,\n"
    "2 wrong usage.\n";

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// A file does not record the port it was made on: the pages' header names none.
const std::string kNoPort;

enum class Output { kNone, kCsv, kInfo, kJson, kPlot, kPages };

struct Request {
    std::string file;
    Output output = Output::kNone;
    std::string pngFolder; // --png DIR
    std::string plotFile;  // --plot FILE
    int width = kDefaultPlotWidth, height = kDefaultPlotHeight;
    bool sized = false; // --size given
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "tracelog-export: %s\n\n%s", message.c_str(), kUsage);
    return kUsageError;
}

void Complain(const std::string& what, const std::string& message) {
    std::fprintf(stderr, "tracelog-export: %s: %s\n", what.c_str(), message.c_str());
}

// "1600x800": two whole numbers within the sides a picture may have.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const char* end = text.data() + text.size();
    const auto [wEnd, wError] = std::from_chars(text.data(), text.data() + x, width);
    const auto [hEnd, hError] = std::from_chars(text.data() + x + 1, end, height);
    return wError == std::errc() && hError == std::errc() && wEnd == text.data() + x &&
           hEnd == end && x > 0 && x + 1 < text.size() && width >= kSmallestPlotSide &&
           height >= kSmallestPlotSide && width <= kLargestPlotSide && height <= kLargestPlotSide;
}

// An option's value: the next argument, or the part after "=" ("--png=DIR").
bool OptionValue(int argc, char** argv, int& i, const std::string& name, std::string& value) {
    const std::string arg = argv[i];
    if (arg == name) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
    } else {
        value = arg.substr(name.size() + 1);
    }
    return !value.empty();
}

bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

// Returns -1 to go on, or the exit status when the program must stop right away.
int ParseArguments(int argc, char** argv, Request& request) {
    bool operandsOnly = false;
    int files = 0, outputs = 0;
    const auto choose = [&](Output output) {
        // --info --json asks for the summary as JSON: one output, not two.
        if (output == Output::kJson && request.output == Output::kInfo) --outputs;
        if (!(output == Output::kInfo && request.output == Output::kJson)) request.output = output;
        ++outputs;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (operandsOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            request.file = arg;
            ++files;
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("tracelog-export " TRACELOG_VERSION);
            return 0;
        } else if (arg == "--csv") {
            choose(Output::kCsv);
        } else if (arg == "--info") {
            choose(Output::kInfo);
        } else if (arg == "--json") {
            choose(Output::kJson);
        } else if (IsOption(arg, "--png")) {
            if (!OptionValue(argc, argv, i, "--png", request.pngFolder))
                return UsageError("option --png needs a folder");
            choose(Output::kPages);
        } else if (IsOption(arg, "--plot")) {
            if (!OptionValue(argc, argv, i, "--plot", request.plotFile))
                return UsageError("option --plot needs a file");
            choose(Output::kPlot);
        } else if (IsOption(arg, "--size")) {
            std::string size;
            if (!OptionValue(argc, argv, i, "--size", size) ||
                !ParseSize(size, request.width, request.height))
                return UsageError("option --size needs WxH, each from " +
                                  std::to_string(kSmallestPlotSide) + " to " +
                                  std::to_string(kLargestPlotSide));
            request.sized = true;
        } else {
            return UsageError("unknown option " + arg);
        }
    }
    if (files != 1) return UsageError(files == 0 ? "no file given" : "more than one file given");
    if (outputs != 1)
        return UsageError("give one of --csv, --info, --json, --plot FILE and --png DIR");
    if (request.sized && request.output != Output::kPlot)
        return UsageError("option --size goes with --plot");
    return -1;
}

// What went wrong with the file, in one line.
std::string ReadFailureText(int16_t code) {
    using namespace ErrorCode;
    // clang-format off
    switch (code) {
    case kFileNotFound:     return "file does not exist";
    case kInputPastEnd:     return "file ends inside its header";
    case kOverflow:         return "a number in the file is out of range";
    case kTypeMismatch:     return "a number in the file has a type mark that does not fit it";
    case kPermissionDenied: return "no permission to read the file";
    case kDiskNotReady:     return "drive not ready";
    case kOutOfMemory:      return "not enough memory";
    case kDeviceIoError:    return "the file cannot be read";
    default:                return "the file cannot be read (error " + std::to_string(code) + ")";
    }
    // clang-format on
}

// Reads the file as the program's Load does, from its bytes. Returns the number of samples the
// file holds, which is below the announced sampleEnd - 1 when the file ends early; the viewer
// shows the slots it did not fill as 0, the value of a fresh buffer. Raises RuntimeError.
int ReadRecording(std::string bytes, SampleBuffer& samples, Recording& recording) {
    // The reader never stores a NaN (no text reads as one), so a slot still holding one
    // after the reading was not filled.
    samples.fill(std::numeric_limits<float>::quiet_NaN());
    samples[0] = 0; // the start point of the first page, never written
    InputTextFile file{std::move(bytes), 0};
    ReadMeasurement(file, samples, recording);
    int held = 0;
    while (held + 1 < recording.sampleEnd && !std::isnan(samples[held + 1]))
        ++held;
    for (float& s : samples)
        if (std::isnan(s)) s = 0;
    return held;
}

// The file's bytes, read as the program reads a measurement file: a regular file of at most
// 1 MiB, opened without blocking. False, with the reason told, when it is none.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
    int err = 0;
    const platform::FileRead result =
        platform::ReadRegularFile(path, kMeasurementFileLimit, bytes, err);
    struct stat info {};
    switch (result) {
    case platform::FileRead::kRead:
        return true;
    case platform::FileRead::kOpenFailed:
        if (err == ENOENT) {
            // As the program's Load does, a name from a DOS disk is found in any letter case.
            InputTextFile file;
            try {
                OpenMeasurementFile(path, file);
            } catch (const RuntimeError& failure) {
                Complain(path, failure.errorCode == ErrorCode::kInputPastEnd
                                   ? "is no regular file of at most 1 MiB, not a measurement file"
                                   : ReadFailureText(failure.errorCode));
                return false;
            }
            bytes = std::move(file.bytes);
            return true;
        }
        Complain(path, ReadFailureText(ErrorCodeForErrno(err, true)));
        return false;
    case platform::FileRead::kReadFailed:
        Complain(path, ReadFailureText(ErrorCodeForErrno(err, false)));
        return false;
    case platform::FileRead::kNotRegular:
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            Complain(path, "is a folder, not a measurement file");
            return false;
        }
        break;
    case platform::FileRead::kTooLarge:
        break;
    }
    Complain(path, platform::FileReadText(result, kMeasurementFileLimit, err) +
                       ", not a measurement file");
    return false;
}

// A field quoted as RFC 4180 has it when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool WriteOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        Complain("standard output", std::strerror(errno));
        return false;
    }
    return true;
}

// One line a sample: its number, its local time (empty when not known), the seconds from the
// first sample, its reading in the file's unit (empty for an overload), the unit, and whether
// it was an overload. A reader of the CSV then sees numbers in every numeric column.
int WriteCsv(const SampleBuffer& samples, const SampleTimes& times, const Recording& recording,
             int held) {
    const std::string unit = CsvField(platform::Cp437ToUtf8(recording.unitText));
    const std::vector<int64_t> elapsed = ElapsedMillis(recording, times, held);
    std::string csv = "sample,time,seconds,value,unit,overload\n";
    for (int n = 1; n <= held; ++n) {
        const float sample = samples[size_t(n)];
        csv += std::to_string(n);
        csv += ',';
        if (TimesKnown(times)) csv += LocalIsoText(SampleUtcMillis(times, n));
        csv += ',';
        csv += SecondsText(elapsed[size_t(n - 1)]);
        csv += ',';
        csv += ValueText(sample, recording.unitFactor);
        csv += ',';
        csv += unit;
        csv += IsOverload(sample) ? ",1\n" : ",0\n";
    }
    return WriteOut(csv) ? 0 : kFailed;
}

// A text as a JSON string: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
        } else {
            json += char(c);
        }
    }
    return json + "\"";
}

// The summary of the recording: a value is a text (json true: a JSON string), a number, or a
// time that may not be known (empty, or null in JSON).
int WriteSummary(const SampleTimes& times, const Recording& recording, int held, bool json) {
    const std::vector<int64_t> elapsed = ElapsedMillis(recording, times, held);
    const bool timed = TimesKnown(times) && held > 0;
    struct Item {
        const char* key;
        std::string value;
        bool text;
    };
    const Item items[] = {
        {"description", platform::Cp437ToUtf8(recording.description), true},
        {"unit", platform::Cp437ToUtf8(recording.unitText), true},
        {"samples", std::to_string(held), false},
        {"start", timed ? LocalIsoText(SampleUtcMillis(times, 1)) : "", true},
        {"end", timed ? LocalIsoText(SampleUtcMillis(times, held)) : "", true},
        {"duration", SecondsText(held > 0 ? elapsed.back() : 0), false},
        {"time_per_page", std::to_string(recording.timePerPage), false},
    };
    std::string out = json ? "{" : "";
    for (const Item& item : items) {
        if (!json) {
            out += std::string(item.key) + ": " + item.value + "\n";
            continue;
        }
        if (out.size() > 1) out += ", ";
        out += JsonString(item.key) + ": ";
        if (!item.text)
            out += item.value;
        else if (item.value.empty() &&
                 (item.key == std::string("start") || item.key == std::string("end")))
            out += "null";
        else
            out += JsonString(item.value);
    }
    if (json) out += "}\n";
    return WriteOut(out) ? 0 : kFailed;
}

int WritePlot(const Request& request, const SampleBuffer& samples, const SampleTimes& times,
              const Recording& recording, int held) {
    std::string why;
    const bool written = WriteRecordingPlot(request.plotFile, request.width, request.height,
                                            recording, samples, held, times, why);
    ReleasePlotCaches();
    if (!written) {
        Complain(request.plotFile, "cannot write the picture: " + why);
        return kFailed;
    }
    return 0;
}

int WritePages(const Request& request, const SampleBuffer& samples, const Recording& recording) {
    const std::string& folder = request.pngFolder;
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            Complain(folder, "is not a folder");
            return kFailed;
        }
    } else if (mkdir(folder.c_str(), 0777) != 0) {
        Complain(folder, std::string("cannot make the folder: ") + std::strerror(errno));
        return kFailed;
    }
    const int16_t pages = ViewerPageCount(recording.sampleEnd);
    for (int16_t page = 0; page < pages; ++page) {
        // The colour the status rows take after the program's Load, which leaves white set.
        SetTextColour(colour::kHighlight);
        DrawViewerScreen(recording, samples, kNoPort, page);
        char name[32];
        std::snprintf(name, sizeof name, "/page-%02d.png", page + 1);
        const std::string path = folder + name;
        if (!platform::WriteSnapshotPng(path)) {
            Complain(path, "cannot write the picture");
            return kFailed;
        }
    }
    return 0;
}

int Export(const Request& request) {
    // The screen is the in-memory surface of a run without a window: the reader's progress
    // dots land on row 30 there, never on standard output.
    EnterGraphicsMode();
    std::string bytes;
    if (!ReadFileBytes(request.file, bytes)) return kFailed;
    auto samples = std::make_unique<SampleBuffer>();
    auto times = std::make_unique<SampleTimes>();
    Recording recording;
    int held = 0;
    try {
        held = ReadRecording(bytes, *samples, recording);
    } catch (const RuntimeError& failure) {
        Complain(request.file, ReadFailureText(failure.errorCode));
        return kFailed;
    }
    ReadTimeFile(request.file, bytes, recording.sampleEnd, *times);
    if (held + 1 < recording.sampleEnd)
        Complain(request.file, "warning: the file announces " +
                                   std::to_string(recording.sampleEnd - 1) + " samples but holds " +
                                   std::to_string(held));
    if (ShownPageSeconds(recording.timePerPage) != recording.timePerPage)
        Complain(request.file, "warning: a time per page of " +
                                   std::to_string(recording.timePerPage) +
                                   " s is taken as 60 s, as the viewer takes it");
    switch (request.output) {
    case Output::kCsv:
        return WriteCsv(*samples, *times, recording, held);
    case Output::kInfo:
    case Output::kJson:
        return WriteSummary(*times, recording, held, request.output == Output::kJson);
    case Output::kPlot:
        return WritePlot(request, *samples, *times, recording, held);
    case Output::kPages:
    case Output::kNone:
        break;
    }
    return WritePages(request, *samples, recording);
}

} // namespace

int main(int argc, char** argv) {
    Request request;
    const int status = ParseArguments(argc, argv, request);
    if (status >= 0) return status;
    int exitStatus = kFailed;
    if (const std::optional<int16_t> code = FailureCode([&] { exitStatus = Export(request); })) {
        Complain(request.file, ReadFailureText(*code));
        return kFailed;
    }
    return exitStatus;
}
