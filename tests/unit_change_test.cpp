// A prefix that changes while the point stays where it was (1.234 kOhm, then 1.234 MOhm) is a
// reading a thousand times larger: range and unit are evaluated anew whenever the unit text
// changes, for the polled and the streaming meters alike, and the saved file holds every
// sample in the recording's one unit. The simulated meter plays the readings on program time,
// each for some seconds.
#include "meter/stream_encode.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace scripted;

constexpr uint8_t kHertz = 0x32; // ES51922 function code
constexpr double kMega = static_cast<double>(0.001f);

std::string HexLine(const PacketBytes& packet) {
    std::string line;
    char cell[4];
    for (uint8_t byte : packet) {
        std::snprintf(cell, sizeof cell, "%02X ", byte);
        line += cell;
    }
    return line + "\n";
}

struct Reading {
    std::string line; // a polled reply, or a packet in hex
    double shown;     // the number the meter shows
    double factor;    // the unit factor of its unit text
};

struct ChangeCase {
    const char* name;
    const char* family; // "" for the polled meter
    double linesPerSecond;
    std::vector<Reading> readings; // each sent for kSecondsEach
    const char* unitText;          // the file's
    double unitFactor;
};

constexpr double kSecondsEach = 3;

Reading Polled(const char* reply, double shown, double factor) {
    return {std::string(reply) + "\n", shown, factor};
}

Reading Packet(const PacketBytes& packet, double shown, double factor) {
    return {HexLine(packet), shown, factor};
}

std::vector<ChangeCase> ChangeCases() {
    return {
        {"kilo to mega ohms, polled",
         "",
         1 / 0.74,
         {Polled("OH  1.234KOhm", 1.234, 1), Polled("OH  1.234MOhm", 1.234, kMega)},
         "MOhm",
         kMega},
        {"kilo to mega ohms",
         "fs9922",
         17,
         {Packet(PacketFromHex("2B 31 32 33 34 20 31 20 00 20 20 00 0D 0A"), 1.234, 1),
          Packet(PacketFromHex("2B 31 32 33 34 20 31 20 00 10 20 00 0D 0A"), 1.234, kMega)},
         "MOhm",
         kMega},
        {"nano to micro to nano farads",
         "es51922",
         2,
         {Packet(PacketFromHex("31 30 34 37 30 30 36 30 30 30 32 30 0D 0A"), 47.00, 1e12),
          Packet(PacketFromHex("32 31 30 30 30 30 36 30 30 30 32 30 0D 0A"), 1.0000, 1e9),
          Packet(PacketFromHex("31 30 34 37 30 30 36 30 30 30 32 30 0D 0A"), 47.00, 1e12)},
         "uF",
         1e9},
        {"milliamperes to amperes",
         "fs9922",
         17,
         {Packet(EncodeFs9922Packet("56.78", "auto dc m A"), 56.78, 1e6),
          Packet(EncodeFs9922Packet("1.234", "auto dc A"), 1.234, 1e3)},
         "A",
         1e3},
        {"hertz to kilohertz to megahertz",
         "es51922",
         2,
         {Packet(EncodeEs51922Packet('1', "12345", kHertz, "auto"), 1234.5, 1e3),
          Packet(EncodeEs51922Packet('3', "12345", kHertz, "auto"), 12.345, 1),
          Packet(EncodeEs51922Packet('5', "12345", kHertz, "auto"), 1.2345, kMega)},
         "MHz",
         kMega},
    };
}

// The meter's file: each reading for its seconds, the last one on until the recording stops.
std::string MeterFile(const ChangeCase& c) {
    std::string text;
    const int lines = int(std::ceil(kSecondsEach * c.linesPerSecond));
    for (size_t r = 0; r < c.readings.size(); ++r)
        for (int i = 0; i < (r + 1 == c.readings.size() ? 4 * lines : lines); ++i)
            text += c.readings[r].line;
    return text;
}

// The samples as runs of equal values, in order.
std::vector<std::pair<float, int>> Runs(const Measurement& m) {
    std::vector<std::pair<float, int>> runs;
    for (int i = 1; i < m.sampleEnd; ++i)
        if (!runs.empty() && runs.back().first == m.slots[i])
            ++runs.back().second;
        else
            runs.push_back({m.slots[i], 1});
    return runs;
}

} // namespace

TEST(UnitChange, APrefixThatChangesWithThePointKeptIsEvaluatedAndSavedInOneUnit) {
    for (const ChangeCase& c : ChangeCases()) {
        SCOPED_TRACE(c.name);
        Journey j = MakeJourney("unit-change");
        const std::string meter = j.aside + "/meter.txt";
        run_program::WriteFile(meter, MeterFile(c));
        std::vector<std::string> args = {"--com1", "sim:" + meter};
        if (*c.family != '\0') args.insert(args.end(), {"--meter1", c.family});
        const double seconds = kSecondsEach * double(c.readings.size()) + 2;
        Play(j,
             ToRecording() + "wait " + std::to_string(seconds) + "\n" + Key("Esc") +
                 ThroughViewer() + Key("Enter") + "type changed\nkey Enter\nwait 3\n" + QuitYes(),
             args);

        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        EXPECT_EQ(m.description, "changed");
        EXPECT_EQ(m.unitText, c.unitText);
        EXPECT_DOUBLE_EQ(m.unitFactor, c.unitFactor); // written with 16 digits
        std::string inFileUnit;                       // what a user reads from the file
        for (const auto& [value, count] : Runs(m))
            inFileUnit += std::to_string(count) + " x " + std::to_string(value * m.unitFactor) +
                          " " + m.unitText + "; ";
        SCOPED_TRACE(inFileUnit);
        const std::vector<std::pair<float, int>> runs = Runs(m);
        EXPECT_EQ(runs.size(), c.readings.size());
        if (runs.size() != c.readings.size()) continue;
        for (size_t r = 0; r < runs.size(); ++r) {
            const Reading& reading = c.readings[r];
            EXPECT_EQ(runs[r].first, static_cast<float>(reading.shown / reading.factor))
                << "reading " << r;
            EXPECT_GE(runs[r].second, 2) << "reading " << r;
            // In the file's unit: the reading converted (1.234 kOhm is 0.001234 MOhm).
            EXPECT_NEAR(runs[r].first * m.unitFactor, reading.shown * m.unitFactor / reading.factor,
                        1e-6 * std::fabs(reading.shown * m.unitFactor / reading.factor));
        }
    }
}

// Once the display has taken a larger unit, a reading in a smaller one shows in it with its
// own places: 220.00 mV in a display of volts is +0.22000 V.
TEST(UnitChange, AReadingInASmallerUnitShowsItsOwnPlacesInTheDisplaysUnit) {
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += HexLine(EncodeEs51922Packet('0', "10000", 0x3B, "dc auto")); // 1.0000 V
    for (int i = 0; i < 40; ++i)
        text += HexLine(EncodeEs51922Packet('4', "22000", 0x3B, "dc auto")); // 220.00 mV
    Journey j = MakeJourney("smaller-unit");
    run_program::WriteFile(j.aside + "/meter.txt", text);
    Play(j, ToRecording() + "wait 10\nsnap live.png\n",
         {"--com1", "sim:" + j.aside + "/meter.txt", "--meter1", "es51922"});
    const platform::Surface live = j.Snap("live");
    EXPECT_EQ(screen_test::RowText(live, 30).substr(0, 13), "DC 220.00  mV");
    EXPECT_TRUE(screen_test::RowHas(live, 26, " +0.22000 V")) << screen_test::RowText(live, 26);
    EXPECT_TRUE(screen_test::RowHas(live, 27, "Min: +0.22000 V")) << screen_test::RowText(live, 27);
    EXPECT_TRUE(screen_test::RowHas(live, 27, "Max:  +1.0000 V")) << screen_test::RowText(live, 27);
}
