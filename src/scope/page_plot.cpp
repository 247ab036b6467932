// One page of a stored recording: the frame with the zoomed page's time span, the page
// buttons, the value axis, the page number, the trace as one green polyline, and the start
// and end minute of the page under the graticule.
#include "scope/page_plot.h"

#include "runtime/colours.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "scope/scope_frame.h"
#include "scope/scope_layout.h"
#include "scope/stroke_digits.h"
#include "scope/trace_height.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLastSlot = kSampleSlots - 1; // 9900

// The slot that a (possibly fractional) position takes its sample from, by RoundToInt.
// False for a position whose slot lies outside the buffer.
bool SlotAt(double position, int& slot) {
    if (!(position >= -0.5 && position <= kLastSlot + 0.5)) return false;
    slot = RoundToInt(position); // 9900.5 goes to the even 9900
    return true;
}

// The first point is not held to the graticule: the segment to point 0 then joins it to its
// limited height at x 40. Below, it is clipped at y 431, the last pixel row of the page area,
// so the vertical stroke shows the same pixels on the page and leaves the status rows 28-30
// (y 432 on) untouched; above, at a point off the surface.
constexpr double kFirstPointHighest = -16384, kFirstPointLowest = 431;

} // namespace

void DrawPage(const SampleBuffer& samples, const std::string& portName, int16_t timePerPage,
              int16_t sampleEnd, int16_t page, float fullScale, double unitFactor, int16_t zoom,
              const std::string& unitText) {
    // What only a damaged recording file carries is drawn as the nearest sound recording: a
    // count within the buffer, a page of one minute for one that rounds to no minute, a range
    // of 1 for a range of 0 or no number, and no zoom below 1.
    const int end = std::clamp<int>(sampleEnd, 1, kSampleSlots);
    const int seconds = ShownPageSeconds(timePerPage);
    const int z = std::max<int>(zoom, 1);
    const float scale = (fullScale != 0 && std::isfinite(fullScale)) ? fullScale : 1.0f;

    DrawScopeFrame(portName, RoundToInt(double(seconds) / z));
    DrawPageButtons();
    DrawValueAxis(scale, unitText);
    MoveTextCursor(scope::kPageNumberAt);
    PrintLine(PrintedNumber(static_cast<int16_t>(page + 1)));

    const double pageStart = double(page) * plot::kPageSamples / z; // not rounded
    const int steps = RoundToInt(double(plot::kPageSamples) / z);
    int slot = 0;
    if (SlotAt(pageStart, slot)) {
        const float first = samples[slot];
        PlotPoint(plot::kLeft, UnclippedTraceY(first, PageTraceHeight(first, scale, unitFactor),
                                               kFirstPointHighest, kFirstPointLowest));

        for (int i = 0; i <= steps; ++i) {
            const double position = pageStart + i;
            // The polyline ends with the last position below sampleEnd (whose slot may be
            // sampleEnd itself) and never reads past the buffer.
            if (!(position < end) || !SlotAt(position, slot)) break;
            const int offset = z * i;
            const int x = plot::kLeft + offset - (offset >= plot::kPageSamples ? 1 : 0);
            // Overloads and every value beyond +/-fullScale, below included, go to the top.
            LineTo(static_cast<int16_t>(x),
                   ClippedTraceY(PageTraceHeight(samples[slot], scale, unitFactor)),
                   colour::kTrace);
        }
    }

    const double startMinute = double(seconds) * page / (z * 60.0);
    const double endMinute = startMinute + seconds / (z * 60.0);
    DrawStrokeNumber(float(startMinute), 34, 388, 0.8f); // digits from x 40, under the edge
    DrawStrokeNumber(float(endMinute), 505, 388, 0.8f);
    MoveTextCursor(scope::kMinuteLabelAt);
    PrintLine("min");
}
