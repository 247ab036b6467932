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
    const double shown = double(sample) * unit.factor;
    if (!std::isfinite(shown) || unit.factor == 0) return kPicturePlaces; // a damaged file
    double power = 1;
    for (int places = 0; places < kMostPlaces; ++places, power *= 10)
        if (static_cast<float>(std::round(shown * power) / power / unit.factor) == sample)
            return places;
    return kMostPlaces;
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
