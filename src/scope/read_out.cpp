// The read-out texts the live recording and the viewer share.
#include "scope/read_out.h"

#include "runtime/numbers.h"
#include "runtime/screen.h"

void PrintReading(float sample, const ShownUnit& unit) {
    PrintText(PictureText("+####.###", double(sample) * unit.factor));
    PrintText(" ");
    PrintText(unit.text);
}

std::string_view LogicLevelName(float sample) {
    if (sample == 0) return "LO";
    if (sample == 0.5f) return "MI";
    if (sample == 1) return "HI";
    return "";
}

void PrintStatistic(TextPlace at, std::string_view label, float value, bool overload,
                    std::string_view overloadText, const ShownUnit& unit) {
    MoveTextCursor(at);
    if (overload) {
        PrintLine(overloadText);
        return;
    }
    PrintText(label);
    PrintReading(value, unit);
}
