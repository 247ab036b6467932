// The streaming meter families through the whole recorder: a peer on a pseudo-terminal sends
// each family's packets at its rate (stream_meters.script), and a simulated FS9721 that falls
// silent (stream_lost.script).
#include "support/golden.h"
#include "support/pty_meter.h"

#include <cstdio>
#include <string>

namespace {

using namespace scripted;
using namespace screen_test;

std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (int b : bytes)
        text += static_cast<char>(b);
    return text;
}

} // namespace

JOURNEY(stream_meters) {
    struct Case {
        const char* family;
        double perSecond;
        std::string packet;
        const char* reply;   // the reply line, characters 1-13
        const char* readOut; // the latest value as the live screen shows it
        float stored;        // the value in the file's unit, as the meter showed it
    };
    const Case cases[] = {
        // DC 1.234 V, AUTO
        {"fs9721", 1,
         Bytes(
             {0x17, 0x20, 0x35, 0x4D, 0x5B, 0x61, 0x7F, 0x82, 0x97, 0xA0, 0xB0, 0xC0, 0xD4, 0xE0}),
         "DC  1.234   V", "+1.234 V", static_cast<float>(1.234 / 1e3)},
        // DC -12.34 mA, AUTO, bar graph
        {"fs9922", 17,
         Bytes({'-', '1', '2', '3', '4', ' ', '2', 0x31, 0x00, 0x40, 0x40, 0x8C, '\r', '\n'}),
         "DC -12.34  mA", "-12.340 mA", static_cast<float>(-12.34 / 1e6)},
        // DC 05.000 V in the 22 V range: every digit, in the 3 1/2-digit meter type's 20 V range
        {"es51922", 2,
         Bytes({'1', '0', '5', '0', '0', '0', 0x3B, '0', '0', '0', 0x3A, '0', '\r', '\n'}),
         "DC  5.000   V", "+5.000 V", static_cast<float>(5.0 / 1e3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        PtyStream peer({c.packet}, c.perSecond);
        Journey j = MakeJourney(std::string("stream-") + c.family);
        golden::PlayPart(journey, j, "", {"--com1", peer.device, "--meter1", c.family}, {},
                         c.family);
        peer.Stop();
        EXPECT_EQ(peer.heard, 0) << "a streaming meter is never asked: " << peer.heardBytes;

        const platform::Surface live = j.Snap("live");
        EXPECT_TRUE(RowHas(live, 30, std::string(c.reply) + "  Time: ")) << RowText(live, 30);
        EXPECT_TRUE(RowHas(live, 26, c.readOut)) << RowText(live, 26);

        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        EXPECT_EQ(m.description, "streamed");
        ASSERT_GT(m.sampleEnd, 10);
        for (int i = 1; i < m.sampleEnd; ++i)
            EXPECT_EQ(m.slots[i], c.stored) << "slot " << i;
    }
}

JOURNEY(stream_lost) {
    Journey j = MakeJourney("stream-lost");
    std::vector<std::string> args = MeterPlaying("fs9721_fades.txt");
    args.insert(args.end(), {"--meter1", "fs9721"});
    golden::PlayPart(journey, j, "", args);

    // Each sample is the newest packet at its time: 0.1 V to 1.2 V, rising, each value kept
    // for a second, the last for the three seconds it still answers.
    const Measurement m = ParseMeasurement(j.File("M1.SAV"));
    EXPECT_EQ(m.description, "what was left");
    ASSERT_GT(m.sampleEnd, 16);
    float previous = 0;
    int seen = 0;
    for (int i = 1; i < m.sampleEnd; ++i) {
        const float v = m.slots[i];
        EXPECT_GE(v, previous) << "slot " << i;
        if (v != previous) ++seen;
        previous = v;
    }
    EXPECT_EQ(seen, 12) << "every packet was a reading";
    EXPECT_EQ(m.slots[m.sampleEnd - 1], static_cast<float>(1.2 / 1e3));
}
