#pragma once
// The read-out texts of a sample, which the live recording and the viewer both write: a value
// in the display's unit, a logic level's name, and a labelled minimum or maximum with its
// overload text. What each screen writes around them (its overload text for the value, the
// blanks about a logic level) stays its own: each clears what its own longest text leaves on
// the row.
#include "runtime/layout.h"

#include <string>
#include <string_view>

// The unit a recording's samples are shown in: a sample times factor is the reading in text.
struct ShownUnit {
    double factor;
    const std::string& text;
};

// The places after the point of the picture "+####.###", which a reading with no more shows.
constexpr int kPicturePlaces = 3;

// The reading (ReadingText) with `places` digits after the point in the display's unit, a
// blank and the unit, each written on where the last one ended.
void PrintReading(float sample, const ShownUnit& unit, int places);

// The fewest places after the point at which the sample, shown in unit and read back, is the
// same single-precision value: the digits the reading it was stored from showed, as far as the
// stored value tells (trailing zeros it cannot). A value that needs more digits than a meter's
// display has (five) was never a reading as it stands: the picture's places.
int SamplePlaces(float sample, const ShownUnit& unit);

// "LO", "MI" or "HI" for the logic levels 0, 0.5 and 1; empty for any other sample.
std::string_view LogicLevelName(float sample);

// At its place: the label ("Min:", "Max:") and the reading, or for an overload the screen's
// overload text ("Min: OVERFLOW") with a line end.
void PrintStatistic(TextPlace at, std::string_view label, float value, bool overload,
                    std::string_view overloadText, const ShownUnit& unit, int places);
