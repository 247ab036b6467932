// The script of a headless run: one command a line, played into the key queue and the mouse
// driver as the program polls. Program time passes only while the program waits, so a script
// always gives the same run. The language:
//   clock [YYYY-MM-DD] HH:MM:SS.cc   first command only: the local date (2000-01-01 when
//                          left out) and time of day at the start
//   key NAME               one key: a single character, or a name from kKeyNames
//   type TEXT              the rest of the line, one key per character (UTF-8, entered as CP437)
//   mouse X Y              move the pointer (the driver keeps it within its ranges)
//   down BUTTON / up BUTTON   left, right or middle
//   click X Y [BUTTON]     mouse, down, wait 0.05, up (left when not given)
//   wait SECONDS           let that much program time pass
//   snap FILE.png          write the surface as a palette PNG (a relative FILE lies beside
//                          the script file)
//   close                  the window's close button
// A line whose first non-blank character is '#' is a comment, and so is the end of a line from
// a '#' after blanks (except in `type`, which takes the rest of the line as it stands, and the
// key `#` itself).
#include "platform/script.h"
#include "platform/said.h"
#include "platform/words.h"

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/snapshot.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace platform {

namespace {

// The key names of `key NAME` and what the keyboard hands out for them.
struct KeyName {
    const char* name;
    std::string_view key;
};

// clang-format off
const KeyName kKeyNames[] = {
    {"Enter",      keys::kEnter},     {"Esc",        keys::kEsc},       {"Tab",        keys::kTab},
    {"Backspace",  keys::kBackspace}, {"Space",      keys::kSpace},
    {"Up",         keys::kUp},        {"Down",       keys::kDown},      {"Left",       keys::kLeft},
    {"Right",      keys::kRight},     {"Home",       keys::kHome},      {"End",        keys::kEnd},
    {"PgUp",       keys::kPgUp},      {"PgDn",       keys::kPgDn},      {"Ins",        keys::kIns},
    {"Del",        keys::kDel},
    {"Ctrl+Left",  keys::kCtrlLeft},  {"Ctrl+Right", keys::kCtrlRight}, {"Ctrl+End",   keys::kCtrlEnd},
    {"Ctrl+PgDn",  keys::kCtrlPgDn},  {"Ctrl+Home",  keys::kCtrlHome},
    {"F1",         keys::kF1},        {"F2",         keys::kF2},        {"F3",         keys::kF3},
    {"F4",         keys::kF4},        {"F5",         keys::kF5},        {"F6",         keys::kF6},
    {"F7",         keys::kF7},        {"F8",         keys::kF8},        {"F9",         keys::kF9},
    {"F10",        keys::kF10},
};
// clang-format on

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The key for a `key` argument, or false when the name is none.
bool KeyForName(std::string_view name, std::string& key) {
    for (const KeyName& k : kKeyNames) {
        if (SameName(name, k.name)) {
            key = k.key;
            return true;
        }
    }
    if (name.size() == 6 && SameName(name.substr(0, 5), "Ctrl+") &&
        std::isalpha(static_cast<unsigned char>(name[5]))) {
        key = std::string(
            1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])) - '@'));
        return true;
    }
    std::string cp437 = Utf8ToCp437(name);
    // One character: one CP437 byte from the whole name, which must not be a longer text.
    if (cp437.size() == 1 && Cp437ToUtf8(cp437) == name) {
        key = cp437;
        return true;
    }
    return false;
}

bool ParseInt16(std::string_view word, int16_t& value) {
    int v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < -32768 || v > 32767)
        return false;
    value = static_cast<int16_t>(v);
    return true;
}

bool ParseSeconds(std::string_view word, Nanos& nanos) {
    if (word.empty() || word.size() > 32) return false;
    for (char ch : word)
        if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.') return false;
    std::string text(word);
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(seconds >= 0) || seconds > 1e9) return false;
    nanos = static_cast<Nanos>(std::llround(seconds * 1e9));
    return true;
}

bool ParseButton(std::string_view word, int16_t& bit) {
    if (SameName(word, "left"))
        bit = 1;
    else if (SameName(word, "right"))
        bit = 2;
    else if (SameName(word, "middle"))
        bit = 4;
    else
        return false;
    return true;
}

// The digits of word from at, count of them, as a number; false when one is no digit.
bool Digits(std::string_view word, size_t at, size_t count, int& value) {
    if (at + count > word.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
        value = value * 10 + (word[i] - '0');
    }
    return true;
}

// HH:MM:SS.cc (the hundredths may be left out).
bool ParseClock(std::string_view word, Nanos& startOfDay) {
    int h = 0, m = 0, s = 0, c = 0;
    auto two = [&](size_t at, int& v, int limit) { return Digits(word, at, 2, v) && v < limit; };
    bool ok = (word.size() == 8 || word.size() == 11) && two(0, h, 24) && word[2] == ':' &&
              two(3, m, 60) && word[5] == ':' && two(6, s, 60) &&
              (word.size() == 8 || (word[8] == '.' && two(9, c, 100)));
    if (ok) startOfDay = (((h * 60LL + m) * 60 + s) * 100 + c) * (kNanosPerSecond / 100);
    return ok;
}

// YYYY-MM-DD, a day that the month has, from 1970 on.
bool ParseDate(std::string_view word, int& year, int& month, int& day) {
    constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (word.size() != 10 || word[4] != '-' || word[7] != '-' || !Digits(word, 0, 4, year) ||
        !Digits(word, 5, 2, month) || !Digits(word, 8, 2, day))
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 &&
           day <= (month == 2 && !leap ? 28 : kDays[month - 1]);
}

// The `clock` line: the local date and time of day at the start.
struct ClockLine {
    int year, month, day;
    Nanos startOfDay;
};

// One command line (comments and blank lines already taken away): its commands go to out, and a
// `type` line gives the text to type in typed instead. False with the reason.
bool ParseLine(std::string_view line, bool first, ClockLine& clock, std::vector<ScriptCommand>& out,
               std::string_view& typed, std::string& why) {
    std::vector<std::string_view> words = Words(line);
    std::string_view command = words[0];
    // The rest of the line after "type ": taken as it stands, comments included.
    if (command == "type") {
        size_t at = line.find("type") + 4;
        if (at >= line.size()) {
            why = "type needs a text";
            return false;
        }
        typed = line.substr(at + 1);
        return true;
    }
    // A '#' word ends the line, except as the key `#`.
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i][0] == '#' && !(command == "key" && i == 1)) {
            words.resize(i);
            break;
        }
    }
    size_t args = words.size() - 1;
    auto wrongCount = [&](const char* form) {
        why = std::string("expected \"") + form + "\"";
        return false;
    };
    ScriptCommand c{ScriptCommand::kKey, ""};
    if (command == "clock") {
        if (args != 1 && args != 2) return wrongCount("clock [YYYY-MM-DD] HH:MM:SS.cc");
        if (!first) {
            why = "clock must be the first command";
            return false;
        }
        if (args == 2 && !ParseDate(words[1], clock.year, clock.month, clock.day)) {
            why = "bad date \"" + EchoedInput(words[1]) + "\"";
            return false;
        }
        if (!ParseClock(words[args], clock.startOfDay)) {
            why = "bad time of day \"" + EchoedInput(words[args]) + "\"";
            return false;
        }
        WallMillis millis = 0;
        if (!LocalTimeToWallMillis(clock.year, clock.month, clock.day, clock.startOfDay, millis)) {
            why = "no such local time \"" + EchoedInput(words[1]) +
                  (args == 2 ? " " + EchoedInput(words[2]) : "") + "\"";
            return false;
        }
        return true;
    } else if (command == "key") {
        if (args != 1) return wrongCount("key NAME");
        if (!KeyForName(words[1], c.text)) {
            why = "unknown key \"" + EchoedInput(words[1]) + "\"";
            return false;
        }
        out.push_back(c);
    } else if (command == "mouse" || command == "click") {
        bool click = command == "click";
        if (click ? (args != 2 && args != 3) : args != 2)
            return wrongCount(click ? "click X Y [left|right|middle]" : "mouse X Y");
        c.kind = ScriptCommand::kMouse;
        if (!ParseInt16(words[1], c.x) || !ParseInt16(words[2], c.y)) {
            why = "bad coordinates";
            return false;
        }
        out.push_back(c);
        if (click) {
            int16_t bit = 1;
            if (args == 3 && !ParseButton(words[3], bit)) {
                why = "unknown button \"" + EchoedInput(words[3]) + "\"";
                return false;
            }
            out.push_back({ScriptCommand::kDown, "", 0, 0, bit});
            out.push_back({ScriptCommand::kWait, "", 0, 0, 0, kNanosPerSecond / 20});
            out.push_back({ScriptCommand::kUp, "", 0, 0, bit});
        }
    } else if (command == "down" || command == "up") {
        if (args != 1) return wrongCount(command == "down" ? "down BUTTON" : "up BUTTON");
        c.kind = command == "down" ? ScriptCommand::kDown : ScriptCommand::kUp;
        if (!ParseButton(words[1], c.button)) {
            why = "unknown button \"" + EchoedInput(words[1]) + "\"";
            return false;
        }
        out.push_back(c);
    } else if (command == "wait") {
        if (args != 1) return wrongCount("wait SECONDS");
        c.kind = ScriptCommand::kWait;
        if (!ParseSeconds(words[1], c.duration)) {
            why = "bad number of seconds \"" + EchoedInput(words[1]) + "\"";
            return false;
        }
        out.push_back(c);
    } else if (command == "close") {
        if (args != 0) return wrongCount("close");
        c.kind = ScriptCommand::kClose;
        out.push_back(c);
    } else if (command == "snap") {
        if (args != 1) return wrongCount("snap FILE.png");
        c.kind = ScriptCommand::kSnap;
        c.text = words[1];
        out.push_back(c);
    } else {
        why = "unknown command \"" + EchoedInput(command) + "\"";
        return false;
    }
    return true;
}

// A snapshot's file: a relative name is taken from the script file's folder, so a script and
// its snapshots stay together wherever the program runs.
std::string SnapPath(const std::string& file) {
    const std::string& script = gPlatform.options.scriptPath;
    const size_t slash = script.rfind('/');
    if (file.empty() || file[0] == '/' || slash == std::string::npos) return file;
    return script.substr(0, slash + 1) + file;
}

// The next line at or after at that holds a command (blanks and the line end's CR taken away),
// with at moved past it; an empty view when no such line is left.
std::string_view TakeCommandLine(std::string_view text, size_t& at, int* lineNumber = nullptr) {
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end < text.size() ? end + 1 : end;
        if (lineNumber) ++*lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t start = line.find_first_not_of(" \t");
        if (start != std::string_view::npos && line[start] != '#') return line.substr(start);
    }
    return {};
}

// Makes the command after the one just handed out ready: the rest of the current line, else
// the next line, parsed now (every line was checked when the script was read).
void PrepareNext(Script& s) {
    const std::string_view text = s.text;
    for (;;) {
        if (s.lineNext < s.lineCommands.size()) {
            s.next = std::move(s.lineCommands[s.lineNext++]);
            s.hasNext = true;
            return;
        }
        // `type`: one key a character, as Utf8ToCp437 gives them; one outside CP437 types none.
        while (s.typeAt < s.typeEnd) {
            const size_t length =
                size_t(Utf8SequenceLength(static_cast<unsigned char>(text[s.typeAt])));
            if (s.typeAt + length > s.typeEnd) {
                s.typeAt = s.typeEnd;
                break;
            }
            std::string key = Utf8ToCp437(text.substr(s.typeAt, length));
            s.typeAt += length;
            if (!key.empty()) {
                s.next = {ScriptCommand::kKey, std::move(key)};
                s.hasNext = true;
                return;
            }
        }
        std::string_view line = TakeCommandLine(text, s.nextLine);
        if (line.empty()) {
            s.hasNext = false;
            return;
        }
        s.lineCommands.clear();
        s.lineNext = 0;
        std::string_view typed;
        std::string why;
        ClockLine clock{}; // the `clock` line took effect when the script was read
        ParseLine(line, true, clock, s.lineCommands, typed, why);
        if (typed.data() != nullptr) {
            s.typeAt = size_t(typed.data() - text.data());
            s.typeEnd = s.typeAt + typed.size();
        }
    }
}

} // namespace

bool LocalTimeToWallMillis(int year, int month, int day, Nanos sinceMidnight, WallMillis& millis) {
    const Nanos second = sinceMidnight / kNanosPerSecond;
    std::tm local{};
    local.tm_year = year - 1900, local.tm_mon = month - 1, local.tm_mday = day;
    local.tm_hour = static_cast<int>(second / 3600);
    local.tm_min = static_cast<int>(second / 60 % 60);
    local.tm_sec = static_cast<int>(second % 60);
    local.tm_isdst = -1; // summer time or not, as the time zone has it on that day
    std::tm asked = local;
    const std::time_t seconds = std::mktime(&local);
    // mktime moves a time that does not exist; so it does not give back the time asked for.
    if (seconds == static_cast<std::time_t>(-1) || local.tm_year != asked.tm_year ||
        local.tm_mon != asked.tm_mon || local.tm_mday != asked.tm_mday ||
        local.tm_hour != asked.tm_hour || local.tm_min != asked.tm_min ||
        local.tm_sec != asked.tm_sec)
        return false;
    millis = static_cast<WallMillis>(seconds) * 1000 + sinceMidnight % kNanosPerSecond / 1000000;
    return true;
}

WallMillis LocalTimeToWallMillis(int year, int month, int day, Nanos sinceMidnight) {
    WallMillis millis = 0;
    LocalTimeToWallMillis(year, month, day, sinceMidnight, millis);
    return millis;
}

bool ParseScript(std::string text, Script& script, std::string& error) {
    // Every line is checked first, nothing kept, so a malformed line stops the script before
    // anything runs.
    const Script defaults;
    ClockLine clock{defaults.startYear, defaults.startMonth, defaults.startDay,
                    defaults.startOfDay};
    std::vector<ScriptCommand> commands;
    bool first = true;
    int lineNumber = 0;
    for (size_t at = 0;;) {
        std::string_view line = TakeCommandLine(text, at, &lineNumber);
        if (line.empty()) break;
        commands.clear();
        std::string_view typed;
        std::string why;
        if (!ParseLine(line, first, clock, commands, typed, why)) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        first = false;
    }
    script.text = std::move(text);
    script.nextLine = 0;
    script.lineCommands.clear();
    script.lineNext = 0;
    script.typeAt = script.typeEnd = 0;
    script.startOfDay = clock.startOfDay;
    script.startYear = clock.year, script.startMonth = clock.month, script.startDay = clock.day;
    LocalTimeToWallMillis(clock.year, clock.month, clock.day, clock.startOfDay, script.startMillis);
    PrepareNext(script);
    return true;
}

bool TakeScriptCommand(Script& script, ScriptCommand& command) {
    if (!script.hasNext) return false;
    command = std::move(script.next);
    PrepareNext(script);
    return true;
}

bool ScriptUsedUp() {
    const Script& s = gPlatform.script;
    return !s.hasNext && gPlatform.programTime >= s.resumeAt;
}

void PumpScript() {
    Script& s = gPlatform.script;
    const MouseDriverState& m = gPlatform.mouse;
    ScriptCommand c{ScriptCommand::kKey, ""};
    while (s.active && gPlatform.programTime >= s.resumeAt && TakeScriptCommand(s, c)) {
        switch (c.kind) {
        case ScriptCommand::kKey:
            QueueKey(c.text);
            break;
        case ScriptCommand::kMouse:
            PushPointerMove(c.x, c.y);
            break;
        case ScriptCommand::kDown: // where the pointer is
        case ScriptCommand::kUp:
            PushButtonChange(c.button, c.kind == ScriptCommand::kDown, m.x, m.y);
            break;
        case ScriptCommand::kWait:
            s.resumeAt = gPlatform.programTime + c.duration;
            break;
        case ScriptCommand::kClose:
            PushCloseRequest();
            break;
        case ScriptCommand::kSnap:
            if (!WriteSnapshotPng(SnapPath(c.text)))
                std::cerr << "tracelog: cannot write the snapshot " << SnapPath(c.text) << '\n';
            break;
        }
    }
}

} // namespace platform
