// The measurement picker: a framed list of the saved descriptions over whatever the caller
// showed. Draws the cleared frame with its grey band, the prompt on row 30, the 25 entry rows
// and the marker "■" in front of the selected entry; the caller redraws its own screen after.
#include "files/load.h"

#include "files/measurement_file.h"
#include "files/picker_layout.h"
#include "platform/keys.h"
#include "runtime/colours.h"
#include "runtime/error_codes.h"
#include "runtime/screen.h"
#include "ui/mouse.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace picker;

constexpr int kMaxEntries = 25;
constexpr size_t kEntryWidth = 55;
constexpr char kMarker[] = "\xFE"; // CP437 254, the small square

namespace keys = platform::keys;

void DrawFrame() {
    FillBox(kFrame, colour::kBackground);
    DrawBox(kFrame, colour::kOutline);
    DrawBox(kList.drawn, colour::kOutline);
    FloodFill(kBandX, kBandY, colour::kRing, colour::kOutline); // the band between the outlines
}

void PrintMarker(int16_t selected, const char* text) {
    MoveTextCursor(selected + kFirstEntryRow - 1, kMarkerColumn);
    PrintText(text);
}

} // namespace

int16_t PickMeasurement(int16_t count) {
    // Every file is read before anything is drawn. A missing or unreadable one keeps its place
    // with an empty description: loading it reports why, overwriting it writes it anew.
    // Sized for a count beyond 25 too, which lists only 25.
    std::vector<std::string> entries(std::max<int>(count, kMaxEntries));
    for (int16_t n = 1; n <= count; ++n) {
        std::string& entry = entries[n - 1];
        try {
            entry = ReadDescription(n);
        } catch (const RuntimeError&) {
            entry.clear();
        }
        if (entry.size() > kEntryWidth) entry.resize(kEntryWidth);
    }

    ShowMouseCursor(0);
    DrawFrame();
    MoveTextCursor(kPromptAt);
    PrintText("Select file.        ");
    for (int16_t n = 1; n <= kMaxEntries; ++n) {
        MoveTextCursor(n + kFirstEntryRow - 1, kEntryColumn);
        PrintLine(entries[n - 1]);
    }
    ShowMouseCursor(1);

    int16_t selected = 1;
    PrintMarker(selected, kMarker);

    std::string key;
    bool leftPressed = false, rightPressed = false;
    int16_t x = 0, y = 0, buttons = 0;
    for (;;) {
        key = ReadKey();
        if (key == keys::kDown && count > selected) {
            PrintMarker(selected, " ");
            ++selected;
            PrintMarker(selected, kMarker);
        } else if (key == keys::kUp && selected > 1) {
            PrintMarker(selected, " ");
            --selected;
            PrintMarker(selected, kMarker);
        }
        int16_t left = LeftButtonDown();
        rightPressed = RightButtonDown() != 0;
        GetMouseState(x, y, buttons);
        leftPressed = left != 0 && Inside(kList.hit, x, y);
        if (key == keys::kEnter || key == keys::kEsc || leftPressed || rightPressed) break;
    }

    // The entry shown on the clicked text row (row y div 16 + 1); the band above the first
    // entry gives 0, an empty row below the list the last entry.
    if (leftPressed) selected = static_cast<int16_t>(y / 16 - 1);
    if (selected > count) selected = count;
    if (key == keys::kEsc || rightPressed) selected = 0;
    return selected;
}
