// The time file of a measurement file: written after it, read after it, and believed only when
// it is whole and names the very measurement file it stands beside.
#include "files/time_file.h"

#include "runtime/error_codes.h"
#include "runtime/failure.h"
#include "runtime/text_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

namespace {

constexpr std::string_view kFirstLine = "Tracelog sample times 1";
constexpr std::string_view kLineEnd = "\r\n";
// The largest time file: 9900 offsets of at most 19 digits and the five other lines.
constexpr size_t kTimeFileLimit = 256 * 1024;

std::string HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

int SampleCount(int16_t sampleEnd) {
    return std::clamp<int>(sampleEnd, 1, kSampleSlots) - 1;
}

std::vector<std::string> TimeFileLines(uint32_t measurementCheck, int16_t sampleEnd,
                                       const SampleTimes& times) {
    const int count = SampleCount(sampleEnd);
    std::vector<std::string> lines;
    lines.reserve(size_t(count) + 5);
    lines.emplace_back(kFirstLine);
    lines.push_back("start " + std::to_string(times.startUtcMillis));
    lines.push_back("samples " + std::to_string(count));
    lines.push_back("check " + HexText(measurementCheck));
    for (int slot = 1; slot <= count; ++slot)
        lines.push_back(std::to_string(times.offsetMillis[slot]));
    std::string above;
    for (const std::string& line : lines)
        (above += line) += kLineEnd;
    lines.push_back("end " + HexText(ContentCheck(above)));
    return lines;
}

// The next line without its CR LF; false at the end of the text or for a line without one.
bool NextLine(std::string_view text, size_t& at, std::string_view& line) {
    const size_t end = text.find(kLineEnd, at);
    if (end == std::string_view::npos) return false;
    line = text.substr(at, end - at);
    at = end + kLineEnd.size();
    return true;
}

// A whole decimal number, nothing before or after it.
bool ReadNumber(std::string_view text, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ReadHex(std::string_view text, uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size() && text.size() == 8;
}

// "key value": the value of a line that starts with the key and a space.
bool ValueOf(std::string_view line, std::string_view key, std::string_view& value) {
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ' ')
        return false;
    value = line.substr(key.size() + 1);
    return true;
}

} // namespace

std::string TimeFileName(const std::string& measurementPath) {
    const size_t slash = measurementPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(measurementPath).substr(nameStart);
    if (name.size() > 4 && name.ends_with(".SAV"))
        return measurementPath.substr(0, measurementPath.size() - 4) + ".TIM";
    if (name.size() > 4 && name.ends_with(".sav"))
        return measurementPath.substr(0, measurementPath.size() - 4) + ".tim";
    return measurementPath + ".TIM";
}

std::string TimeFileText(uint32_t measurementCheck, int16_t sampleEnd, const SampleTimes& times) {
    std::string text;
    for (const std::string& line : TimeFileLines(measurementCheck, sampleEnd, times))
        (text += line) += kLineEnd;
    return text;
}

void WriteTimeFile(const std::string& measurementPath, uint32_t measurementCheck, int16_t sampleEnd,
                   const SampleTimes& times) {
    const std::string path = TimeFileName(measurementPath);
    if (times.startUtcMillis == kTimeUnknown) {
        // An earlier recording's times must not outlive it. One that a power cut keeps does not
        // match the new measurement file and is ignored.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT)
            RaiseError(ErrorCodeForErrno(errno, false));
        return;
    }
    OutputTextFile file;
    CreateOutputFile(path, file);
    for (const std::string& line : TimeFileLines(measurementCheck, sampleEnd, times))
        WriteLine(file, line);
    CommitOutputFile(file);
}

// The offsets are read into times as they come; the start is set last, so a file that fails
// leaves the times not known.
bool ParseTimeFile(std::string_view text, uint32_t measurementCheck, int16_t sampleEnd,
                   SampleTimes& times, std::string& why) {
    times.startUtcMillis = kTimeUnknown;
    size_t at = 0;
    std::string_view line, value;
    int64_t start = 0, count = 0;
    uint32_t check = 0, ownCheck = 0;
    why = "is damaged";
    if (!NextLine(text, at, line) || line != kFirstLine) {
        why = "is no time file of this version";
        return false;
    }
    if (!NextLine(text, at, line) || !ValueOf(line, "start", value) || !ReadNumber(value, start) ||
        start == kTimeUnknown)
        return false;
    if (!NextLine(text, at, line) || !ValueOf(line, "samples", value) || !ReadNumber(value, count))
        return false;
    if (!NextLine(text, at, line) || !ValueOf(line, "check", value) || !ReadHex(value, check))
        return false;
    if (count < 0 || count >= kSampleSlots) return false;
    int64_t previous = 0;
    for (int slot = 1; slot <= count; ++slot) {
        int64_t offset = 0;
        if (!NextLine(text, at, line) || !ReadNumber(line, offset) || offset < previous)
            return false;
        times.offsetMillis[size_t(slot)] = previous = offset;
    }
    const size_t endLineAt = at;
    if (!NextLine(text, at, line) || !ValueOf(line, "end", value) || !ReadHex(value, ownCheck) ||
        at != text.size() || ownCheck != ContentCheck(text.substr(0, endLineAt)))
        return false;
    if (check != measurementCheck || count != SampleCount(sampleEnd)) {
        why = "belongs to another measurement file";
        return false;
    }
    times.startUtcMillis = start;
    return true;
}

void ReadTimeFile(const std::string& measurementPath, std::string_view measurementBytes,
                  int16_t sampleEnd, SampleTimes& times) {
    times.startUtcMillis = kTimeUnknown;
    const std::string path = TimeFileName(measurementPath);
    InputTextFile file;
    const std::optional<int16_t> failure =
        FailureCode([&] { OpenInputFile(path, file, kTimeFileLimit, ErrorCode::kInputPastEnd); });
    if (failure == ErrorCode::kFileNotFound) return; // a file of the DOS era, or one saved so
    std::string why = "cannot be read";
    if (!failure &&
        ParseTimeFile(file.bytes, ContentCheck(measurementBytes), sampleEnd, times, why))
        return;
    std::fprintf(stderr, "%s: %s %s; the times of %s are not known\n",
                 program_invocation_short_name, path.c_str(), why.c_str(), measurementPath.c_str());
}
