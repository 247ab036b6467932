// The places a stored sample shows itself with: the digits its reading showed, converted to
// the display's unit, as far as single precision tells them.
#include "scope/read_out.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReadOut, ASampleShowsThePlacesItWasStoredWith) {
    const std::string volts = "V", microfarads = "uF", megahertz = "MHz";
    const double mega = static_cast<double>(0.001f);
    struct Case {
        double reading; // in the reading's unit
        double readingFactor;
        const std::string& shownIn;
        double shownFactor;
        int places;
    };
    // clang-format off
    const Case cases[] = {
        {1.2345,  1e3,  volts,       1e3, 4},
        {21.999,  1e3,  volts,       1e3, 3},
        {-0.3999, 1e3,  volts,       1e3, 4},
        {1.234,   1e3,  volts,       1e3, 3},
        {230.5,   1e3,  volts,       1e3, 1},
        {5,       1e3,  volts,       1e3, 0},
        {56.78,   1e6,  volts,       1e3, 5},   // mA read in a display of A: 0.05678
        {220.00,  1e6,  volts,       1e3, 2},   // trailing zeros are not stored
        {47,      1e12, microfarads, 1e9, 3},   // 47 nF in a display of uF: 0.047
        {0,       1e3,  volts,       1e3, 0},
        {12.345,  1,    megahertz,   mega, 6},  // 12.345 kHz in a display of MHz: 0.012345
        {0.9999999, 1e3, volts,      1e3, 0},   // a step of single precision from 1 V
        {0.9999996, 1e3, volts,      1e3, 3},   // more digits than a display has: computed
        {1.234567,  1e3, volts,      1e3, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        const float sample = static_cast<float>(c.reading / c.readingFactor);
        EXPECT_EQ(SamplePlaces(sample, {c.shownFactor, c.shownIn}), c.places) << c.reading;
    }
    // A damaged file's factor shows the picture's places.
    EXPECT_EQ(SamplePlaces(0.5f, {0, volts}), kPicturePlaces);
}

} // namespace
