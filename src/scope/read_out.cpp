// The read-out texts the live recording and the viewer share.
#include "scope/read_out.h"

#include "runtime/numbers.h"
#include "runtime/screen.h"

#include <cmath>

void PrintReading(float sample, const ShownUnit& unit, int places) {
    PrintText(ReadingText(double(sample) * unit.factor, places));
    PrintText(" ");
    PrintText(unit.text);
}

int SamplePlaces(float sample, const ShownUnit& unit) {
    constexpr int kMostPlaces = 9;
    // The most digits a meter's display shows: five (a 22000-count meter's 21.999).
    constexpr double kMostDisplayCounts = 99999;
    const double shown = double(sample) * unit.factor;
    if (!std::isfinite(shown) || unit.factor == 0) return kPicturePlaces; // a damaged file
    double power = 1;
    for (int places = 0; places < kMostPlaces; ++places, power *= 10) {
        const double counts = std::round(shown * power);
        if (std::fabs(counts) > kMostDisplayCounts) break; // more digits than a display has
        // Read back within one step of single precision: the M factor's 0.001 is no exact one.
        const float back = static_cast<float>(counts / power / unit.factor);
        if (back == sample || std::nextafter(back, sample) == sample) return places;
    }
    // A value no display showed (computed, or a reading in a far smaller unit): it has no
    // digits of its own to keep.
    return kPicturePlaces;
}

std::string_view LogicLevelName(float sample) {
    if (sample == 0) return "LO";
    if (sample == 0.5f) return "MI";
    if (sample == 1) return "HI";
    return "";
}

void PrintStatistic(TextPlace at, std::string_view label, float value, bool overload,
                    std::string_view overloadText, const ShownUnit& unit, int places) {
    MoveTextCursor(at);
    if (overload) {
        PrintLine(overloadText);
        return;
    }
    PrintText(label);
    PrintReading(value, unit, places);
}
