// A streaming meter's reading keeps every digit its display shows, through the whole program:
// a peer on a pseudo-terminal sends one reading, the live screen shows it (its reply line with
// every digit, the read-outs with the reading's own places), the viewer's statistics show it,
// and the saved file holds it in single precision, with either meter type. The meter type
// chooses only the range, as a polled meter's point would.
#include "meter/stream_encode.h"
#include "support/pty_meter.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace scripted;

constexpr uint8_t kVolts = 0x3B, kHertz = 0x32; // ES51922 function codes

std::string Bytes(const PacketBytes& packet) {
    return std::string(packet.begin(), packet.end());
}

struct DigitCase {
    const char* meter; // --meter1: a family, or a model by its name
    double perSecond;
    std::string packet;
    const char* reply;    // row 30, characters 1-13: the display's every digit
    const char* readOut;  // row 26 from column 30: the latest value in the display's unit
    double shown;         // the display's number, in the file's unit
    double unitFactor;    // the file's
    const char* unitText; // the file's
    float fullScale[2];   // the file's, fitted, with meter type 1 and 2
};

std::vector<DigitCase> DigitCases() {
    return {
        // A 22000-count meter's fifth digit.
        {"es51922",
         2,
         Bytes(EncodeEs51922Packet('0', "12345", kVolts, "dc auto")),
         "DC 1.2345   V",
         "  +1.2345 V",
         1.2345,
         1e3,
         "V",
         {2, 2}},
        {"es51922",
         2,
         Bytes(EncodeEs51922Packet('1', "21999", kVolts, "dc")),
         "DC 21.999   V",
         "  +21.999 V",
         21.999,
         1e3,
         "V",
         {25, 40}},
        {"es51922",
         2,
         Bytes(EncodeEs51922Packet('0', "03999", kVolts, "dc")),
         "DC 0.3999   V",
         "  +0.3999 V",
         0.3999,
         1e3,
         "V",
         {1, 1}},
        {"es51922",
         2,
         Bytes(EncodeEs51922Packet('0', "03999", kVolts, "dc minus")),
         "DC-0.3999   V",
         "  -0.3999 V",
         -0.3999,
         1e3,
         "V",
         {1, 1}},
        // A 6000-count meter's counts beyond 1999 and 3999.
        {"fs9922",
         17,
         Bytes(EncodeFs9922Packet("56.78", "dc m A")),
         "DC  56.78  mA",
         "  +56.780 mA",
         56.78,
         1e6,
         "mA",
         {100, 100}},
        {"fs9922",
         17,
         Bytes(EncodeFs9922Packet("5.999", "dc V")),
         "DC  5.999   V",
         "   +5.999 V",
         5.999,
         1e3,
         "V",
         {10, 10}},
        // A 4000-count meter's.
        {"fs9721",
         1,
         Bytes(EncodeFs9721Packet("3.999", "rs232 dc V")),
         "DC  3.999   V",
         "   +3.999 V",
         3.999,
         1e3,
         "V",
         {5, 4}},
        // A frequency: every digit, and no warning box (that is the polled meters' limit).
        {"es51922",
         2,
         Bytes(EncodeEs51922Packet('3', "12345", kHertz, "auto")),
         "FR 12.345 KHz",
         "  +12.345 KHz",
         12.345,
         1,
         "KHz",
         {20, 20}},
    };
}

// Some six seconds of recording, the live screen, the viewer with the statistics, the file.
std::string RecordAndSave() {
    return ToRecording() + "wait 6\nsnap live.png\n" + Key("Esc") + "key Enter\nwait 1\n" +
           "snap viewer.png\n" + Key("Esc") + Key("Enter") + Key("Enter") +
           "type digits\nkey Enter\nwait 3\n" + QuitYes();
}

void CheckEveryDigit(int meterType) {
    for (const DigitCase& c : DigitCases()) {
        SCOPED_TRACE(std::string(c.meter) + " " + c.reply + ", meter type " +
                     std::to_string(meterType));
        PtyStream peer({c.packet}, c.perSecond);
        Journey j = MakeJourney("every-digit");
        run_program::WriteFile(j.dir + "/Tracelog.CFG",
                               " 1 \r\n " + std::to_string(meterType) + " \r\n 0 \r\n");
        Play(j, RecordAndSave(), {"--com1", peer.device, "--meter1", c.meter});
        peer.Stop();

        const platform::Surface live = j.Snap("live");
        EXPECT_EQ(screen_test::RowText(live, 30).substr(0, 21), std::string(c.reply) + "  Time: ");
        EXPECT_TRUE(screen_test::RowHas(live, 26, c.readOut)) << screen_test::RowText(live, 26);
        EXPECT_TRUE(screen_test::RowHas(live, 27, std::string("Min:") + c.readOut))
            << screen_test::RowText(live, 27);
        EXPECT_EQ(screen_test::RowText(live, 14).find("200kHz"), std::string::npos);
        const platform::Surface viewer = j.Snap("viewer");
        EXPECT_TRUE(screen_test::RowHas(viewer, 28, std::string("Min:") + c.readOut))
            << screen_test::RowText(viewer, 28);
        EXPECT_TRUE(screen_test::RowHas(viewer, 28, std::string("\xED:") + c.readOut))
            << screen_test::RowText(viewer, 28);

        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        EXPECT_EQ(m.description, "digits");
        EXPECT_EQ(m.unitText, c.unitText);
        EXPECT_EQ(m.unitFactor, c.unitFactor);
        EXPECT_EQ(m.fullScale, c.fullScale[meterType - 1]);
        EXPECT_GT(m.sampleEnd, 5);
        for (int i = 1; i < m.sampleEnd; ++i)
            EXPECT_EQ(m.slots[i], static_cast<float>(c.shown / c.unitFactor)) << "slot " << i;
    }
}

} // namespace

TEST(StreamDigits, EveryDigitReachesTheScreenAndTheFileWithTheThreeAndAHalfDigitType) {
    CheckEveryDigit(1);
}

TEST(StreamDigits, EveryDigitReachesTheScreenAndTheFileWithTheThreeAndThreeQuarterDigitType) {
    CheckEveryDigit(2);
}
