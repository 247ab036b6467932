// meter_lost.script with the meter lost three ways: the simulated meter falling silent, and a
// meter on a real serial line whose cable is pulled out or which stops answering. Each time the
// user is told (the screens in the expectation file under the case's name), and the file saved
// holds the twelve samples.
#include "support/golden.h"
#include "support/pty_meter.h"

#include <memory>

namespace {

using namespace scripted;
using namespace screen_test;

// meter_pulled_out.txt: the first reply and twelve samples of 0.1 V to 1.2 V, then nothing.
// The same replies for the meters on a serial line.
std::vector<std::string> LineReplies() {
    std::vector<std::string> replies = {"DC  0.050   V"};
    for (int i = 1; i <= 12; ++i) {
        char reply[16];
        std::snprintf(reply, sizeof reply, "DC  %d.%03d   V", i / 10, i % 10 * 100);
        replies.push_back(reply);
    }
    return replies;
}

} // namespace

JOURNEY(meter_lost) {
    enum class Meter { kSimulated, kCablePulled, kSwitchedOff };
    struct Case {
        const char* name;
        Meter meter;
    };
    const Case cases[] = {
        {"simulated-silent", Meter::kSimulated},
        // A hang-up reads as a device input/output error, reported by its number.
        {"cable-pulled", Meter::kCablePulled},
        {"line-silent", Meter::kSwitchedOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journey j = MakeJourney("meter-lost");
        std::unique_ptr<PtyMeter> line;
        std::vector<std::string> args = MeterPlaying("meter_pulled_out.txt");
        if (c.meter != Meter::kSimulated) {
            using After = PtyMeter::AfterLastReply;
            line = std::make_unique<PtyMeter>(LineReplies(), c.meter == Meter::kCablePulled
                                                                 ? After::kHangUp
                                                                 : After::kStaySilent);
            args = {"--com1", line->device};
        }
        if (c.meter == Meter::kCablePulled) {
            // The hang-up's reason comes in a box of its own after the error box.
            golden::JourneyCase pulled = journey;
            std::string& script = pulled.parts.front().second;
            const std::string lost = "snap lost.png\nkey Enter\nwait 1\n";
            script.replace(script.find(lost), lost.size(),
                           lost + "snap reason.png\nkey Enter\nwait 1\n");
            golden::PlayPart(pulled, j, "", args, {}, c.name);
            journey.expected = pulled.expected;
            EXPECT_EQ(BoxText(j.Snap("reason")),
                      line->device.substr(5) + " hung up: cable pulled or meter off");
        } else {
            golden::PlayPart(journey, j, "", args, {}, c.name);
        }
        if (line) {
            line->Stop();
            EXPECT_EQ(line->requests, 14) << "the first reply, twelve samples, one unanswered";
        }

        // Nothing after the twelve samples in the viewer.
        const platform::Surface viewer = j.Snap("viewer");
        for (int x = 53; x <= 534; x += 13)
            EXPECT_EQ(TraceY(viewer, x), -1) << "x " << x;

        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        EXPECT_EQ(m.description, "what was left");
        ASSERT_EQ(m.sampleEnd, 13);
        for (int i = 1; i <= 12; ++i)
            EXPECT_NEAR(m.slots[i], 0.0001 * i, 1e-9) << "slot " << i;

        golden::PlayPart(journey, j, "again", {}, {}, c.name);
        EXPECT_TRUE(SameIn(viewer, j.Snap("loaded"), 0, 0, 639, 431));
    }
}
