// Measurement files damaged by hand or by a broken disk, met by the picker and by Load: each
// gives a clear outcome, the viewer with the file's description (damaged_opens.script) or an
// error box (damaged_refused.script), then the menu, and never a crash or a hang. Each case is a
// file of its own; the screens it leads to are in the expectation files under the case's name.
#include "support/golden.h"

namespace {

using namespace scripted;
using namespace screen_test;

// A whole header around the given values, and two samples of 1 V and 0.5 V.
std::string FileWith(const std::string& description, const std::string& sampleEnd,
                     const std::string& fullScale, const std::string& timePerPage) {
    return description + "\r\n" + sampleEnd + "\r\n" + fullScale + "\r\n 1000 \r\nV\r\n" +
           timePerPage + "\r\n .001 \r\n .0005 \r\n";
}

struct Case {
    const char* name; // the key of its screens in the expectation file
    std::string file;
    bool traced = true; // the viewer draws slot 1 (only for the files that open)
};

void PlayCases(golden::JourneyCase& journey, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journey j = MakeJourney("damaged");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
        run_program::WriteFile(j.dir + "/M1.SAV", c.file);
        golden::PlayPart(journey, j, "", {}, {}, c.name);
        if (!c.traced) {
            EXPECT_EQ(TraceY(j.Snap("outcome"), 41), -1);
        }
        EXPECT_EQ(j.File("M1.SAV"), c.file) << "a file is never changed by reading it";
    }
}

} // namespace

// The viewer opens: counts outside 1 to 9901 are kept within them, no range is drawn as if it
// were 1, pages shorter than a minute are shown as one minute, and text that holds no number
// reads as 0 (no samples, no range, no time).
JOURNEY(damaged_opens) {
    PlayCases(journey, {
                           {"sampleEnd-0", FileWith("no samples", " 0 ", " 2 ", " 360 "), false},
                           {"sampleEnd-30000", FileWith("too many", " 30000 ", " 2 ", " 360 ")},
                           {"fullScale-0", FileWith("no range", " 3 ", " 0 ", " 360 ")},
                           {"timePerPage-0", FileWith("no time", " 3 ", " 2 ", " 0 ")},
                           {"timePerPage-7", FileWith("seven seconds", " 3 ", " 2 ", " 7 ")},
                           {"letters", "letters\r\nabc\r\nxyz\r\nfoo\r\nV\r\nbar\r\nqq\r\n", false},
                       });
}

// Load refuses: a count beyond 16 bits, a sample beyond the single range, a header cut short,
// and not even a description (listed with an empty one, and Load tells why).
JOURNEY(damaged_refused) {
    PlayCases(journey, {
                           {"sampleEnd-40000", FileWith("far too many", " 40000 ", " 2 ", " 360 ")},
                           {"huge-sample",
                            "huge\r\n 3 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n 1E+39 \r\n .0005 \r\n"},
                           {"cut-in-header", "cut short\r\n 3 \r\n 2 \r\n"},
                           {"empty", ""},
                       });
}
