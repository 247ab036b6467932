// The meter models and the reading of a port's meter word: a family or a model, and the line
// after a colon. The models come from the meters' published serial settings; those whose
// packets Tracelog does not read (11-byte ES519xx, UT71x, the framed UNI-T protocols) and the
// polled meters that answer one request with four replies are left out.
#include "meter/meter_models.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iterator>
#include <vector>

namespace {

// Turns the text that names a meter into a family, a model and a serial line, and prints the same
// table for people to choose from. A word is split at its colon; the name is looked up among the
// families and then among the models, and whatever follows the colon is laid over the line that
// name brought. Names are compared only in folded form, and lines go out in the notation they are
// read in. Results point into static tables, so they stay valid for the whole run.
constexpr uint8_t kSerialAndCh9325 = kSerialCable | kCh9325Cable;

// clang-format off
constexpr MeterModel kMeterModels[] = {
    // name                 make            model          family     baud   cables
    {"dt4000zc",            "Digitek",      "DT4000ZC",    "fs9721",  2400,  kSerialCable},
    {"ms8250b",             "MASTECH",      "MS8250B",     "fs9721",  2400,  kSerialCable},
    {"pce-dm32",            "PCE",          "PCE-DM32",    "fs9721",  2400,  kSerialCable},
    {"peaktech-3330",       "PeakTech",     "3330",        "fs9721",  2400,  kSerialCable},
    {"dmm-8061",            "Tecpel",       "DMM-8061",    "fs9721",  2400,  kSerialAndCh9325},
    {"tp4000zc",            "TekPower",     "TP4000ZC",    "fs9721",  2400,  kSerialCable},
    {"72-7745",             "Tenma",        "72-7745",     "fs9721",  2400,  kSerialAndCh9325},
    {"ut60a",               "UNI-T",        "UT60A",       "fs9721",  2400,  kSerialAndCh9325},
    {"ut60e",               "UNI-T",        "UT60E",       "fs9721",  2400,  kSerialAndCh9325},
    {"va18b",               "V&A",          "VA18B",       "fs9721",  2400,  kSerialCable},
    {"va40b",               "V&A",          "VA40B",       "fs9721",  2400,  kSerialCable},
    {"vc-820",              "Voltcraft",    "VC-820",      "fs9721",  2400,  kSerialAndCh9325},
    {"vc-840",              "Voltcraft",    "VC-840",      "fs9721",  2400,  kSerialAndCh9325},
    {"gdm-397",             "GW Instek",    "GDM-397",     "fs9922",  2400,  kSerialCable},
    {"peaktech-2025",       "PeakTech",     "2025",        "fs9922",  2400,  kSerialCable},
    {"sparkfun-70c",        "SparkFun",     "70C",         "fs9922",  2400,  kSerialCable},
    {"ut61b",               "UNI-T",        "UT61B",       "fs9922",  2400,  kSerialAndCh9325},
    {"ut61c",               "UNI-T",        "UT61C",       "fs9922",  2400,  kSerialAndCh9325},
    {"ut61d",               "UNI-T",        "UT61D",       "fs9922",  2400,  kSerialAndCh9325},
    {"victor-70c",          "Victor",       "70C",         "fs9922",  2400,  kVictorCable},
    {"victor-86c",          "Victor",       "86C",         "fs9922",  2400,  kVictorCable},
    {"vc-830",              "Voltcraft",    "VC-830",      "fs9922",  2400,  kSerialAndCh9325},
    {"ut61e",               "UNI-T",        "UT61E",       "es51922", 19200, kSerialAndCh9325},
    {"mas345",              "MASTECH",      "MAS345",      "polled",  600,   kSerialCable},
    {"me-21",               "Metex",        "ME-21",       "polled",  2400,  kSerialCable},
    {"me-31",               "Metex",        "ME-31",       "polled",  600,   kSerialCable},
    {"m-3640d",             "Metex",        "M-3640D",     "polled",  1200,  kSerialCable},
    {"m-4650cr",            "Metex",        "M-4650CR",    "polled",  1200,  kSerialCable},
    {"peaktech-3410",       "PeakTech",     "3410",        "polled",  600,   kSerialCable},
    {"peaktech-4370",       "PeakTech",     "4370",        "polled",  1200,  kSerialCable},
    {"22-168",              "RadioShack",   "22-168",      "polled",  1200,  kSerialCable},
    {"22-805",              "RadioShack",   "22-805",      "polled",  600,   kSerialCable},
    {"me-42",               "Voltcraft",    "ME-42",       "polled",  600,   kSerialCable},
    {"m-3650cr",            "Voltcraft",    "M-3650CR",    "polled",  1200,  kSerialCable},
    {"m-3650d",             "Voltcraft",    "M-3650D",     "polled",  1200,  kSerialCable},
    {"voltcraft-m-4650cr",  "Voltcraft",    "M-4650CR",    "polled",  1200,  kSerialCable},
};
// clang-format on

// The speeds a serial port takes.
constexpr int kBauds[] = {600, 1200, 2400, 4800, 9600, 19200};

// A name as it is compared: lower case, without the hyphens, underscores, dots and blanks that
// people write or leave out in model names.
std::string Folded(std::string_view name) {
    // The ampersand goes too, so "V&A VA18B" and "vava18b" compare equal. Both sides of a
    // comparison must be folded, since the table keeps its names as they are printed.
    std::string folded;
    for (char c : name) {
        if (c == '-' || c == '_' || c == '.' || c == ' ' || c == '&') continue;
        // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can
        // be.
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// The pointer returned is into the static table, so callers may keep it. Null means that no entry
// matched.
const MeterModel* FindModel(std::string_view name) {
    const std::string folded = Folded(name);
    // A word made only of separators, such as "--", folds to nothing and names no model.
    if (folded.empty()) return nullptr;
    // The first match wins, so a new entry's folded name must differ from those above it.
    // "M-4650CR" alone finds the Metex; the Voltcraft of the same model needs "voltcraft-m-4650cr"
    // or its make and model, which both fold to "voltcraftm4650cr".
    for (const MeterModel& model : kMeterModels)
        if (folded == Folded(model.name) || folded == Folded(std::string(model.make) + model.model))
            return &model;
    return nullptr;
}

// Works on a copy, so the family's own line stays as it is for other models. The UT61E, for
// example, takes the frame and modem lines of es51922 and sets 19200 baud.
platform::SerialLine ModelLine(const MeterModel& model, const MeterFamily& family) {
    platform::SerialLine line = family.line;
    line.baud = model.baud;
    return line;
}

// The whole text must be the number: "2400x" stops early and fails, as do empty text and a value
// too large for an int.
bool ParseNumber(std::string_view text, int& value) {
    auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    return fault == std::errc() && end == text.data() + text.size();
}

// "BAUD/DPS[/dtr=0|1][/rts=0|1]" over line, whose modem lines stay unless the text names them.
bool ParseLine(std::string_view text, platform::SerialLine& line) {
    std::vector<std::string> parts;
    // A missing slash counts as the end of the text, so the last part needs no special case. Empty
    // parts are kept: "2400/8n1/" gives three parts, and the empty third is refused below as a
    // setting.
    for (size_t start = 0;;) {
        const size_t slash = std::min(text.find('/', start), text.size());
        parts.push_back(Folded(text.substr(start, slash - start)));
        if (slash == text.size()) break;
        start = slash + 1;
    }
    // Speed and frame are both required, and at most the two modem settings may follow them.
    if (parts.size() < 2 || parts.size() > 4) return false;
    // Starts from the caller's line, so a modem line the text leaves out keeps its value, and a
    // refusal further down leaves the caller's line untouched.
    platform::SerialLine parsed = line;
    // The order counts: the speed is looked up in kBauds only once the number has been read.
    if (!ParseNumber(parts[0], parsed.baud) ||
        std::find(std::begin(kBauds), std::end(kBauds), parsed.baud) == std::end(kBauds))
        return false;
    // Characters 0-2 of the frame: data bits, parity, stop bits ("7n2").
    const std::string& frame = parts[1];
    // The length is tested first, so the three characters indexed after it exist. Folding has
    // already made the parity letter lower case.
    if (frame.size() != 3 || (frame[0] != '7' && frame[0] != '8') ||
        std::string_view("noe").find(frame[1]) == std::string_view::npos ||
        (frame[2] != '1' && frame[2] != '2'))
        return false;
    parsed.dataBits = frame[0] - '0';
    // Parity is kept in upper case, as the serial line holds it: the meter port's character time
    // compares it with 'N'.
    parsed.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(frame[1])));
    parsed.stopBits = frame[2] - '0';
    bool dtrSet = false, rtsSet = false;
    for (size_t i = 2; i < parts.size(); ++i) {
        const std::string& setting = parts[i]; // "dtr=1"
        const bool dtr = setting.starts_with("dtr="), rts = setting.starts_with("rts=");
        // Length 5 leaves exactly one character after "dtr=" or "rts=". The two settings may come
        // in either order, but naming one twice is refused.
        if ((!dtr && !rts) || setting.size() != 5 || (setting[4] != '0' && setting[4] != '1') ||
            (dtr && dtrSet) || (rts && rtsSet))
            return false;
        (dtr ? parsed.dtr : parsed.rts) = setting[4] == '1';
        (dtr ? dtrSet : rtsSet) = true;
    }
    // The only write to the caller's line, made once every part has passed.
    line = parsed;
    return true;
}

// "serial, CH9325/HE2325U" for the list.
std::string CableWords(uint8_t cables) {
    std::string words;
    auto add = [&words](bool present, const char* word) {
        // The separator is chosen before the word is appended, so the first cable gets none: bits
        // 1 and 2 together give "serial, CH9325/HE2325U".
        if (present) words += std::string(words.empty() ? "" : ", ") + word;
    };
    add(cables & kSerialCable, "serial");
    add(cables & kCh9325Cable, "CH9325/HE2325U");
    add(cables & kVictorCable, "Victor USB");
    return words;
}

std::string Padded(std::string text, size_t width) {
    // At least one blank always follows the text, so an entry as long as its column pushes the
    // rest of the row along instead of being cut or running into it.
    text.resize(std::max(text.size() + 1, width), ' ');
    return text;
}

} // namespace

std::span<const MeterModel> MeterModels() {
    return kMeterModels;
}

MeterChoice DefaultMeterChoice() {
    return {&DefaultMeterFamily(), DefaultMeterFamily().line, nullptr};
}

bool ParseMeterChoice(std::string_view word, MeterChoice& choice, std::string& why) {
    // Without a colon this is the word's length, which marks further down that no line was given.
    const size_t colon = std::min(word.find(':'), word.size());
    const std::string_view name = word.substr(0, colon);
    MeterChoice found;
    // A family name takes precedence over a model name. For "ut61e:9600/8n1" no family matches,
    // the model brings es51922 at 19200 baud, and the text after the colon then changes the speed
    // to 9600.
    found.family = FindMeterFamily(name);
    if (found.family != nullptr) {
        found.line = found.family->line;
    } else if ((found.model = FindModel(name)) != nullptr) {
        // The result is used without a null test, so the family column of each table entry must
        // name an existing family.
        found.family = FindMeterFamily(found.model->family);
        found.line = ModelLine(*found.model, *found.family);
    } else {
        why = "unknown meter \"" + std::string(name) + "\" (a protocol: " + MeterFamilyList() +
              "; or a model that tracelog --list-meters lists)";
        return false;
    }
    // A bare trailing colon, as in "polled:", is refused: the empty text after it yields one part
    // where two are needed.
    if (colon < word.size() && !ParseLine(word.substr(colon + 1), found.line)) {
        why = "bad line settings \"" + std::string(word.substr(colon + 1)) + "\" for " +
              std::string(name) +
              " (BAUD/DATA BITS, PARITY, STOP BITS, as in 2400/7n2, then /dtr=0|1 and /rts=0|1 "
              "if wanted; 600, 1200, 2400, 4800, 9600 or 19200 baud)";
        return false;
    }
    // The caller's choice changes only on success, and why is written only on failure.
    choice = found;
    return true;
}

// Always names both modem lines, which makes the four parts that ParseLine accepts at most.
std::string LineNotation(const platform::SerialLine& line) {
    return std::to_string(line.baud) + "/" + std::to_string(line.dataBits) +
           static_cast<char>(std::tolower(static_cast<unsigned char>(line.parity))) +
           std::to_string(line.stopBits) + "/dtr=" + (line.dtr ? "1" : "0") +
           "/rts=" + (line.rts ? "1" : "0");
}

std::string MeterModelListing() {
    std::string text = "Meter models (--meter1 NAME, or its make and model; any letter case):\n";
    text += "  " + Padded("NAME", 20) + Padded("MAKE AND MODEL", 23) + Padded("PROTOCOL", 10) +
            Padded("LINE", 22) + "CABLES\n";
    // Rows keep the table's order, so the order of the entries is what the user sees.
    for (const MeterModel& model : kMeterModels) {
        const MeterFamily& family = *FindMeterFamily(model.family);
        // The Victor's own interface has no line: it hands over whole packets.
        const std::string line = model.cables == kVictorCable
                                     ? "(none: USB only)"
                                     : LineNotation(ModelLine(model, family));
        text += "  " + Padded(model.name, 20) +
                Padded(std::string(model.make) + " " + model.model, 23) + Padded(model.family, 10) +
                Padded(line, 22) + CableWords(model.cables) + "\n";
    }
    text += "Protocols: " + MeterFamilyList() +
            "; a protocol or a model may be followed by\n"
            "its line: --meter1 polled:2400/7n2, --meter1 fs9922:2400/8n1/dtr=1/rts=0.\n";
    // The count by family, and by cable within it.
    std::string counts;
    for (const MeterFamily& family : MeterFamilies()) {
        int models = 0, bySerial = 0, byCh9325 = 0, byVictor = 0;
        for (const MeterModel& model : kMeterModels) {
            // Comparing through string_view compares the characters; two plain char pointers would
            // be compared by address.
            if (std::string_view(model.family) != family.name) continue;
            ++models;
            // Each test adds 0 or 1, and a model counts once for every cable it has, so the cable
            // counts can exceed the models: fs9721 has 13 models, 13 by serial and 6 by CH9325.
            bySerial += (model.cables & kSerialCable) != 0;
            byCh9325 += (model.cables & kCh9325Cable) != 0;
            byVictor += (model.cables & kVictorCable) != 0;
        }
        counts += "  " + Padded(family.name, 10) + std::to_string(models) + " (serial " +
                  std::to_string(bySerial) + ", CH9325/HE2325U " + std::to_string(byCh9325) +
                  ", Victor USB " + std::to_string(byVictor) + ")\n";
    }
    return text + std::to_string(std::size(kMeterModels)) + " models:\n" + counts;
}
