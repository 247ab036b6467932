// A port's meter by name: the model table (each model by its name or its make and model, in any
// letter case, to its family, line and cables), the line after a family or model name, and the
// list --list-meters prints.
#include "meter/meter_models.h"
#include "meter/meter_port.h"
#include "platform/state.h"
#include "support/pty_meter.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <termios.h>

namespace {

using platform::SerialLine;

std::string Folded(std::string name) {
    std::string folded;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

} // namespace

TEST(MeterModels, EachModelIsFoundByItsNameOrItsMakeAndModelInAnyCase) {
    std::set<std::string> names;
    for (const MeterFamily& family : MeterFamilies())
        names.insert(Folded(family.name));
    for (const MeterModel& model : MeterModels()) {
        SCOPED_TRACE(model.name);
        // No name stands for two meters, nor a model for a family.
        EXPECT_TRUE(names.insert(Folded(model.name)).second);
        const std::string makeAndModel = Folded(std::string(model.make) + model.model);
        if (makeAndModel != Folded(model.name)) {
            EXPECT_TRUE(names.insert(makeAndModel).second);
        }
        std::string upper = model.name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& word :
             {std::string(model.name), upper, std::string(model.make) + " " + model.model}) {
            MeterChoice choice;
            std::string why;
            ASSERT_TRUE(ParseMeterChoice(word, choice, why)) << word << ": " << why;
            EXPECT_EQ(choice.model, &model) << word;
            EXPECT_STREQ(choice.family->name, model.family);
        }
    }
}

// Every model reads as its family does, at its own speed; the cables are those its family can
// go through: the receive-only HID cables only for meters that send on their own, at a speed
// the CH9325 runs, and the Victor's own interface for its FS9922 packets.
TEST(MeterModels, EachModelHasItsFamilysFrameAndCablesItsFamilyCanUse) {
    for (const MeterModel& model : MeterModels()) {
        SCOPED_TRACE(model.name);
        MeterChoice choice;
        std::string why;
        ASSERT_TRUE(ParseMeterChoice(model.name, choice, why));
        const SerialLine& family = choice.family->line;
        EXPECT_EQ(choice.line.baud, model.baud);
        EXPECT_EQ(choice.line.dataBits, family.dataBits);
        EXPECT_EQ(choice.line.parity, family.parity);
        EXPECT_EQ(choice.line.stopBits, family.stopBits);
        EXPECT_TRUE(choice.line.dtr); // the optical heads' power
        EXPECT_FALSE(choice.line.rts);
        EXPECT_NE(model.cables, 0);
        if (!SendsOnItsOwn(*choice.family)) {
            // Polled meters at 600, 1200 and 2400 baud: those at 9600 answer four replies.
            EXPECT_TRUE(model.baud == 600 || model.baud == 1200 || model.baud == 2400);
            EXPECT_EQ(model.cables, kSerialCable);
        }
        if (model.cables & kCh9325Cable) {
            EXPECT_TRUE(SendsOnItsOwn(*choice.family));
            EXPECT_TRUE(model.baud == 2400 || model.baud == 19200);
        }
        if (model.cables & kVictorCable) {
            EXPECT_STREQ(model.family, "fs9922");
        }
    }
}

TEST(MeterModels, ALineAfterTheNameTakesThePlaceOfItsOwn) {
    struct Case {
        const char* word;
        const char* family;
        SerialLine line;
    };
    // clang-format off
    const Case cases[] = {
        {"polled",                         "polled",  {1200,  7, 'N', 2, true,  false}},
        {"polled:600/7n2",                 "polled",  {600,   7, 'N', 2, true,  false}},
        {"polled:2400/7n2/dtr=1/rts=0",    "polled",  {2400,  7, 'N', 2, true,  false}},
        {"POLLED:1200/7N2/RTS=1",          "polled",  {1200,  7, 'N', 2, true,  true}},
        {"fs9922:2400/8n1/dtr=0",          "fs9922",  {2400,  8, 'N', 1, false, false}},
        {"es51922:19200/8e1/rts=1/dtr=0",  "es51922", {19200, 8, 'E', 1, false, true}},
        {"ut61e",                          "es51922", {19200, 7, 'O', 1, true,  false}},
        {"ut61e:19200/8n1",                "es51922", {19200, 8, 'N', 1, true,  false}},
        {"me-31",                          "polled",  {600,   7, 'N', 2, true,  false}},
        {"Metex ME-21",                    "polled",  {2400,  7, 'N', 2, true,  false}},
        {"voltcraft m-4650cr:9600/7n2",    "polled",  {9600,  7, 'N', 2, true,  false}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        MeterChoice choice;
        std::string why;
        ASSERT_TRUE(ParseMeterChoice(c.word, choice, why)) << why;
        EXPECT_STREQ(choice.family->name, c.family);
        EXPECT_EQ(LineNotation(choice.line), LineNotation(c.line));
        EXPECT_EQ(choice.line.parity, c.line.parity);
    }
    for (const char* word :
         {"", "ut62e", "polled:", "polled:1200", "polled:1200/7n3", "polled:300/7n2",
          "polled:1200/9n2", "polled:1200/7x2", "polled:1200/7n2/dtr=1/dtr=0",
          "polled:1200/7n2/cts=1", "polled:1200/7n2/dtr=2", "polled:1200/7n2/dtr=1/rts=0/x",
          "polled:1200/7n2/", "polled 1200/7n2", ":1200/7n2"}) {
        MeterChoice choice;
        std::string why;
        EXPECT_FALSE(ParseMeterChoice(word, choice, why)) << '"' << word << '"';
        EXPECT_FALSE(why.empty()) << word;
    }
}

// A polled meter at another speed: the port is opened at the line the word gives.
TEST(MeterModels, APolledMeterAtSixHundredBaudIsAskedAtThatSpeed) {
    scripted::PtyMeter meter({"DC  1.234   V"}, scripted::PtyMeter::AfterLastReply::kStaySilent);
    platform::gPlatform.options.comDevice[0] = meter.device;
    platform::gPlatform.options.meterName[0] = "me-31";
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    termios line{};
    ASSERT_EQ(tcgetattr(port.fd, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), B600);
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC  1.234   V\r");
    EXPECT_EQ(meter.requests, 1);
}

TEST(MeterModels, ListMetersPrintsEveryModelWithItsLineAndTheCounts) {
    const run_program::Result r = run_program::Run("", {TRACELOG_BINARY, "--list-meters"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    for (const MeterModel& model : MeterModels()) {
        const size_t at = r.out.find("\n  " + std::string(model.name) + " ");
        ASSERT_NE(at, std::string::npos) << model.name;
        const std::string row = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
        EXPECT_NE(row.find(std::string(model.make) + " " + model.model), std::string::npos) << row;
        EXPECT_NE(row.find(std::string(" ") + model.family + " "), std::string::npos) << row;
        if (model.cables != kVictorCable) {
            EXPECT_NE(row.find(std::to_string(model.baud) + "/"), std::string::npos) << row;
        }
    }
    EXPECT_NE(r.out.find(std::to_string(MeterModels().size()) + " models:\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  es51922   1 (serial 1, CH9325/HE2325U 1, Victor USB 0)\n"),
              std::string::npos)
        << r.out;
}
