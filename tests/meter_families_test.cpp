// The family table: each name and alias finds its row, the rows open the lines their meters
// need, and what the help says of a family agrees with its row.
#include "meter/meter_families.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// "2400 baud 8N1", as the help writes a line.
std::string LineWords(const platform::SerialLine& line) {
    return std::to_string(line.baud) + " baud " + std::to_string(line.dataBits) + line.parity +
           std::to_string(line.stopBits);
}

} // namespace

TEST(MeterFamilies, EachNameOpensItsFamilysLine) {
    // clang-format off
    const struct { const char* name; const char* family; int baud, dataBits; char parity; int stopBits; } cases[] = {
        {"polled",      "polled",  1200,  7, 'N', 2},
        {"fs9721",      "fs9721",  2400,  8, 'N', 1},
        {"fs9721_lp3",  "fs9721",  2400,  8, 'N', 1},
        {"fs9721b",     "fs9721",  2400,  8, 'N', 1},
        {"fs9922",      "fs9922",  2400,  8, 'N', 1},
        {"fs9922-dmm3", "fs9922",  2400,  8, 'N', 1},
        {"fs9922-dmm4", "fs9922",  2400,  8, 'N', 1},
        {"es51922",     "es51922", 19200, 7, 'O', 1},
        {"es51921",     "es51922", 19200, 7, 'O', 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeterFamily* family = FindMeterFamily(c.name);
        ASSERT_NE(family, nullptr);
        EXPECT_STREQ(family->name, c.family);
        EXPECT_EQ(family->line.baud, c.baud);
        EXPECT_EQ(family->line.dataBits, c.dataBits);
        EXPECT_EQ(family->line.parity, c.parity);
        EXPECT_EQ(family->line.stopBits, c.stopBits);
        // The optically isolated cables take their power from DTR, with RTS off.
        EXPECT_TRUE(family->line.dtr);
        EXPECT_FALSE(family->line.rts);
    }
    // Names in any letter case, but whole: not a model, a part of a name, a list of them.
    for (const char* name : {"FS9721", "Fs9922-DMM4", "ES51922"})
        EXPECT_NE(FindMeterFamily(name), nullptr) << name;
    for (const char* name : {"ut61e", "", "fs97", "fs9721 ", "fs9721_lp3 fs9721b", " "})
        EXPECT_EQ(FindMeterFamily(name), nullptr) << '"' << name << '"';
}

TEST(MeterFamilies, ThePolledFamilyIsTheDefaultAndTheOnlyOneThatIsAsked) {
    EXPECT_EQ(&DefaultMeterFamily(), FindMeterFamily("polled"));
    EXPECT_EQ(&DefaultMeterFamily(), &MeterFamilies().front());
    for (const MeterFamily& family : MeterFamilies()) {
        SCOPED_TRACE(family.name);
        EXPECT_EQ(SendsOnItsOwn(family), &family != &DefaultMeterFamily());
        // A family that sends on its own is decoded and simulated by its row's functions; the
        // polled one has none (its replies are read whole, its simulation is the platform's).
        EXPECT_EQ(family.decode != nullptr, SendsOnItsOwn(family));
        EXPECT_EQ(family.simulate != nullptr, SendsOnItsOwn(family));
    }
    EXPECT_EQ(MeterFamilyList(), "polled, fs9721, fs9922 or es51922");
}

// A reading answers a request for 3 s, a capacitance reading for 10 s.
TEST(MeterFamilies, SlowReadingsAnswerLonger) {
    StreamReading volts, farads;
    farads.capacitance = true;
    for (const char* name : {"fs9721", "fs9922", "es51922"}) {
        SCOPED_TRACE(name);
        const MeterFamily& family = *FindMeterFamily(name);
        EXPECT_EQ(ReadingAgeLimit(family, volts), 3.0);
        EXPECT_EQ(ReadingAgeLimit(family, farads), 10.0);
    }
}

// Names and aliases are one namespace: no name finds two rows.
TEST(MeterFamilies, EveryNameFindsItsOwnRow) {
    std::set<std::string> seen;
    for (const MeterFamily& family : MeterFamilies()) {
        EXPECT_EQ(FindMeterFamily(family.name), &family);
        EXPECT_TRUE(seen.insert(family.name).second) << family.name;
        std::string aliases = family.aliases;
        for (size_t start = 0; start < aliases.size();) {
            const size_t end = std::min(aliases.find(' ', start), aliases.size());
            const std::string alias = aliases.substr(start, end - start);
            EXPECT_EQ(FindMeterFamily(alias), &family) << alias;
            EXPECT_TRUE(seen.insert(alias).second) << alias;
            start = end + 1;
        }
    }
}

// The help says each family's line as its row opens it: a row changed without its help, or the
// other way round, shows here.
TEST(MeterFamilies, TheHelpOfEachFamilyNamesItsLine) {
    for (const MeterFamily& family : MeterFamilies()) {
        std::string help = family.help;
        for (char& c : help)
            if (c == '\n') c = ' ';
        EXPECT_NE(help.find(LineWords(family.line)), std::string::npos)
            << family.name << ": " << help;
    }
}
