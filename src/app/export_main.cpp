// tracelog-export: a measurement file as CSV on standard output, or as one PNG picture per
// page of the viewer. The file is read by the program's own reader and the pages are drawn by
// the viewer's own entry drawing, on the in-memory surface of a run without a window.
#include "files/measurement_file.h"
#include "platform/cp437.h"
#include "platform/regular_file.h"
#include "platform/snapshot.h"
#include "runtime/colours.h"
#include "runtime/error_codes.h"
#include "runtime/failure.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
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
    "       tracelog-export FILE --png DIR\n"
    "Turns a Tracelog measurement file (M1.SAV ... M25.SAV, by any name) into CSV or pictures.\n"
    "\n"
    "Options:\n"
    "  --csv        print the samples as CSV on standard output, one line a sample:\n"
    "               sample,seconds,value,unit\n"
    "  --png DIR    write every page the viewer shows at zoom 1 as DIR/page-01.png,\n"
    "               page-02.png, ... (DIR is made when it does not exist)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read or the output not written,\n"
    "2 wrong usage.\n";

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// A file does not record the port it was made on: the pages' header names none.
const std::string kNoPort;

struct Request {
    std::string file;
    bool csv = false;
    std::string pngFolder; // --png DIR
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "tracelog-export: %s\n\n%s", message.c_str(), kUsage);
    return kUsageError;
}

void Complain(const std::string& what, const std::string& message) {
    std::fprintf(stderr, "tracelog-export: %s: %s\n", what.c_str(), message.c_str());
}

// Returns -1 to go on, or the exit status when the program must stop right away.
int ParseArguments(int argc, char** argv, Request& request) {
    bool png = false, operandsOnly = false;
    int files = 0;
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
            request.csv = true;
        } else if (arg == "--png" || arg.rfind("--png=", 0) == 0) {
            if (arg == "--png") {
                if (i + 1 >= argc) return UsageError("option --png needs a folder");
                request.pngFolder = argv[++i];
            } else {
                request.pngFolder = arg.substr(6);
            }
            if (request.pngFolder.empty()) return UsageError("option --png needs a folder");
            png = true;
        } else {
            return UsageError("unknown option " + arg);
        }
    }
    if (files != 1) return UsageError(files == 0 ? "no file given" : "more than one file given");
    if (request.csv == png) return UsageError("give one of --csv and --png DIR");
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

std::string ShortestText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A sample in the file's unit, with a "." whatever the locale: the shortest decimal that the
// recorder would store as this very sample (a reading divided by unitFactor, rounded to a
// single, is the sample), so that no digit is lost and none is made up. An overload is
// OVERFLOW, as the viewer shows it.
std::string ValueText(float sample, double unitFactor) {
    if (!(sample < kOverflowValue)) return "OVERFLOW";
    const double value = double(sample) * unitFactor;
    if (unitFactor == 0 || !std::isfinite(value)) return ShortestText(value); // damaged
    char text[64];
    for (int digits = 1; digits <= 17; ++digits) {
        const auto end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
        double reading = 0;
        std::from_chars(text, end, reading);
        const double stored = reading / unitFactor;
        if (std::fabs(stored) <= FLT_MAX && static_cast<float>(stored) == sample)
            return ShortestText(reading);
    }
    return ShortestText(value);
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

// Sample n stands at n steps of timePerPage / 495 seconds from the page's start (slot 0),
// where the viewer draws it: x 40 + n on the first page. The seconds follow the viewer's
// minute labels, also for a page the viewer takes as one minute (a damaged file's 30 s or
// less).
int WriteCsv(const SampleBuffer& samples, const Recording& recording, int held) {
    const int seconds = ShownPageSeconds(recording.timePerPage);
    const std::string unit = CsvField(platform::Cp437ToUtf8(recording.unitText));
    std::string csv = "sample,seconds,value,unit\n";
    for (int n = 1; n <= held; ++n) {
        csv += std::to_string(n);
        csv += ',';
        csv += ShortestText(double(n) * seconds / plot::kPageSamples);
        csv += ',';
        csv += ValueText(samples[n], recording.unitFactor);
        csv += ',';
        csv += unit;
        csv += '\n';
    }
    if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() || std::fflush(stdout) != 0) {
        Complain("standard output", std::strerror(errno));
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
    Recording recording;
    int held = 0;
    try {
        held = ReadRecording(std::move(bytes), *samples, recording);
    } catch (const RuntimeError& failure) {
        Complain(request.file, ReadFailureText(failure.errorCode));
        return kFailed;
    }
    if (held + 1 < recording.sampleEnd)
        Complain(request.file, "warning: the file announces " +
                                   std::to_string(recording.sampleEnd - 1) + " samples but holds " +
                                   std::to_string(held));
    if (ShownPageSeconds(recording.timePerPage) != recording.timePerPage)
        Complain(request.file, "warning: a time per page of " +
                                   std::to_string(recording.timePerPage) +
                                   " s is taken as 60 s, as the viewer takes it");
    return request.csv ? WriteCsv(*samples, recording, held)
                       : WritePages(request, *samples, recording);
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
