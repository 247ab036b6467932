// The measurement viewer: the recording's minimum, maximum and average with the description
// and the key help in the status rows, then page after page (zoomable) with a white cursor
// line whose sample is read out at row 26, until the user confirms leaving.
#include "scope/viewer.h"

#include "platform/keys.h"
#include "runtime/colours.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "runtime/wall_time.h"
#include "scope/page_plot.h"
#include "scope/read_out.h"
#include "scope/scope_frame.h"
#include "scope/scope_layout.h"
#include "ui/message_box.h"
#include "ui/mouse.h"

#include <algorithm>
#include <cmath>

namespace {

namespace keys = platform::keys;

constexpr char kArrowRight = 26, kArrowLeft = 27; // CP437 glyphs -> and <-
constexpr char kAverageSign = '\xED';             // CP437 phi

// clang-format off
// Text places of the status rows (row, column); the cursor's read-out is scope::kReadOutAt.
constexpr TextPlace kMinimumAt     = {28, 6};
constexpr TextPlace kMaximumAt     = {28, 30};
constexpr TextPlace kAverageAt     = {28, 52};
constexpr TextPlace kDescriptionAt = {29, 6};
constexpr TextPlace kKeyHelpAt     = {30, 1}; // also "Wait..." while the statistics are computed
// The right-hand panel under the frame's "Time:" (row 6), shown when the times are known; each
// text within columns 70-80.
constexpr TextPlace kStartLabelAt  = {8, 70};  // "Start"
constexpr TextPlace kStartDateAt   = {9, 70};  // the first sample's date, "2026-12-26"
constexpr TextPlace kStartClockAt  = {10, 70}; // and its time, "14:03:00"
constexpr TextPlace kCursorLabelAt = {12, 70}; // "Cursor"
constexpr TextPlace kCursorClockAt = {13, 70}; // the time of the cursor's sample, with its read-out
// clang-format on

// The recording as the viewer works on it, with what only a damaged file can bring already
// made sound: a sample count within the buffer and a page that rounds to a minute at least.
struct Recorded {
    const SampleBuffer& samples;
    float fullScale;
    double unitFactor;
    int end;     // sampleEnd, 1 to 9901
    int seconds; // timePerPage at zoom 1, 31 or more (ShownPageSeconds)
    const std::string& unitText;
    bool logicLevel;             // samples 0, 0.5, 1 read out as LO, MI, HI
    int places;                  // digits after the point its read-outs show (RecordingPlaces)
    const std::string& portName; // on the frame's header
    const SampleTimes* times;    // null when the times are not known or not shown
};

struct Statistics {
    float minimum = kOverflowValue;
    float maximum = 0; // not the first sample: an all-negative recording shows 0
    float average = 0;
};

struct ViewerState {
    int page = 0;
    int zoom = 1;
    int cursor = 0; // pixels from x 40, a multiple of zoom
    int previousCursor = 0;
    Block cursorColumn; // the pixels under the cursor line, x 40 + cursor, y 25 to 385
    bool goPreviousPage = false, goNextPage = false, goCursorLeft = false, goCursorRight = false,
         plotClicked = false;
    bool cancelClicked = false;
};

// Overload samples count in the divisor but not in the sum; the sum is single precision.
Statistics ComputeStatistics(const SampleBuffer& samples, int end) {
    Statistics stats;
    float sum = 0;
    for (int slot = 1; slot < end; ++slot) {
        const float s = samples[slot];
        if (s < stats.minimum) stats.minimum = s;
        if (s > stats.maximum) stats.maximum = s;
        if (s < kOverflowValue) sum += s;
    }
    if (end > 1) stats.average = sum / float(end - 1);
    return stats;
}

ShownUnit UnitOf(const Recorded& rec) {
    return {rec.unitFactor, rec.unitText};
}

void WriteStatusRows(const std::string& description, const Recorded& rec, const Statistics& stats) {
    for (int16_t row = 28; row <= 30; ++row) {
        MoveTextCursor(row, 1);
        PrintText(std::string(79, ' ')); // column 80 is not written
    }
    MoveTextCursor(kDescriptionAt);
    PrintText(description);
    MoveTextCursor(kKeyHelpAt);
    PrintText(std::string(1, kArrowLeft));
    PrintText(",");
    PrintText(std::string(1, kArrowRight));
    PrintText("=select page   CTRL+");
    PrintText(std::string(1, kArrowLeft));
    PrintText(",CTRL+");
    PrintText(std::string(1, kArrowRight));
    PrintText("=move cursor   +,-=Zoom   ESC=exit");
    PrintText(std::string(10, ' '));

    // A recording without samples has no statistics: row 28 stays blank.
    if (rec.logicLevel || rec.end <= 1) return;
    PrintStatistic(kMinimumAt, "Min:", stats.minimum, stats.minimum == kOverflowValue,
                   "Min: OVERFLOW", UnitOf(rec), rec.places);
    PrintStatistic(kMaximumAt, "Max:", stats.maximum, !(stats.maximum < kOverflowValue),
                   "Max: OVERFLOW     ", UnitOf(rec), rec.places);
    MoveTextCursor(kAverageAt);
    PrintText(std::string(1, kAverageSign) + ":");
    PrintReading(stats.average, UnitOf(rec), rec.places);
}

// Below page 20 x zoom, and the next page starts below sampleEnd.
bool HasNextPage(int page, int zoom, int end) {
    return page < 20 * zoom && (page + 1) * plot::kPageSamples < end * zoom;
}

double PageStart(const ViewerState& v) {
    return double(v.page) * plot::kPageSamples / v.zoom;
}

// The cursor's position in samples; its slot is the one the page plot uses there.
double CursorPosition(const ViewerState& v) {
    return PageStart(v) + v.cursor / v.zoom;
}

// The start's date and time and the cursor's label in the right-hand panel, which every page
// drawn clears.
void WriteTimeRows(const Recorded& rec) {
    if (rec.times == nullptr || rec.end <= 1) return;
    const int64_t start = SampleUtcMillis(*rec.times, 1);
    MoveTextCursor(kStartLabelAt);
    PrintText("Start");
    MoveTextCursor(kStartDateAt);
    PrintText(LocalDateText(start));
    MoveTextCursor(kStartClockAt);
    PrintText(LocalClockText(start));
    MoveTextCursor(kCursorLabelAt);
    PrintText("Cursor");
}

// The cursor sample's time beside its read-out; blank at slot 0, which no sample holds.
void WriteCursorTime(const Recorded& rec, int slot) {
    if (rec.times == nullptr || rec.end <= 1) return;
    MoveTextCursor(kCursorClockAt);
    PrintText(slot >= 1 && slot < rec.end ? LocalClockText(SampleUtcMillis(*rec.times, slot))
                                          : std::string(8, ' '));
}

void ShowPage(const Recorded& rec, ViewerState& v) {
    ShowMouseCursor(0);
    DrawPage(rec.samples, rec.portName, int16_t(rec.seconds), int16_t(rec.end), int16_t(v.page),
             rec.fullScale, rec.unitFactor, int16_t(v.zoom), rec.unitText);
    WriteTimeRows(rec);
    SaveBlock(plot::kLeft, plot::kTop, plot::kLeft, plot::kBottom, v.cursorColumn);
    ShowMouseCursor(1);
}

void WriteReadOut(const Recorded& rec, const ViewerState& v) {
    const double position = CursorPosition(v);
    if (!(position >= 0 && position <= kSampleSlots - 1)) return; // never past the buffer
    const int slot = RoundToInt(position);
    const float s = rec.samples[slot];
    WriteCursorTime(rec, slot);
    MoveTextCursor(scope::kReadOutAt);
    if (rec.logicLevel) {
        PrintText("      "); // written for any sample, a level or not
        const std::string_view level = LogicLevelName(s);
        if (!level.empty()) PrintLine(level);
    } else if (s < kOverflowValue) {
        PrintReading(s, UnitOf(rec), rec.places);
    } else {
        PrintLine("   OVERFLOW   ");
    }
}

void MoveCursorLine(const Recorded& rec, ViewerState& v) {
    ShowMouseCursor(0);
    RestoreBlock(int16_t(plot::kLeft + v.previousCursor), plot::kTop, v.cursorColumn);
    const int16_t x = int16_t(plot::kLeft + v.cursor);
    SaveBlock(x, plot::kTop, x, plot::kBottom, v.cursorColumn);
    DrawLine(x, plot::kTop, x, plot::kBottom, colour::kCursorLine);
    WriteReadOut(rec, v);
    ShowMouseCursor(1);
}

// The left button held: Cancel, the graticule and the page buttons, by the pointer's place.
void ReadMouse(const Recorded& rec, ViewerState& v) {
    using namespace scope;
    if (!LeftButtonDown()) return;
    int16_t x = 0, y = 0, buttons = 0;
    GetMouseState(x, y, buttons);
    v.cancelClicked = Inside(kCancel.hit, x, y);
    if (Inside(kPlotArea.hit, x, y)) {
        v.plotClicked = true;
        const int offset = x - plot::kLeft;
        v.cursor = (offset + v.zoom - 1) / v.zoom * v.zoom;
        // A click right of the recording's end leaves the cursor where it was.
        if (CursorPosition(v) > rec.end - 1) v.cursor = v.previousCursor;
    }
    // Several ranges may hold the press; each sets its request.
    if (Inside(kPageButtons[kPreviousPage].box.hit, x, y)) v.goPreviousPage = true;
    if (Inside(kPageButtons[kNextPage].box.hit, x, y)) v.goNextPage = true;
    if (Inside(kPageButtons[kCursorLeft].box.hit, x, y)) v.goCursorLeft = true;
    if (Inside(kPageButtons[kCursorRight].box.hit, x, y)) v.goCursorRight = true;
}

void ReadArrowKey(const std::string& key, ViewerState& v) {
    // clang-format off
    if (key == keys::kLeft)      v.goPreviousPage = true;
    if (key == keys::kRight)     v.goNextPage = true;
    if (key == keys::kCtrlLeft)  v.goCursorLeft = true;
    if (key == keys::kCtrlRight) v.goCursorRight = true;
    // clang-format on
}

// "+" doubles the zoom while a page still spans a whole number of minutes; "-" halves it
// and goes back to the first page when the current one would start past the end.
void ChangeZoom(const std::string& key, const Recorded& rec, ViewerState& v) {
    v.cursor = 0;
    v.previousCursor = 0;
    if (key == keys::kMinus && v.zoom >= 2) {
        v.zoom = RoundToInt(v.zoom / 2.0);
        if (plot::kPageSamples * v.page > rec.end * v.zoom) v.page = 0;
    } else if (key == keys::kPlus) {
        const int doubled = v.zoom * 2;
        const double minutes = double(rec.seconds) / (doubled * 60.0);
        if (minutes == FloorToInt(minutes)) v.zoom = doubled; // at least 1: seconds > 0
    }
    ShowPage(rec, v);
}

// The first request whose condition holds is carried out; the others wait for another pass.
void CarryOutOneAction(const Recorded& rec, ViewerState& v) {
    if (v.cursor < plot::kPageSamples && v.goCursorRight) {
        WaitLeftRelease();
        if (CursorPosition(v) + 1 <= rec.end - 1) v.cursor += v.zoom;
    } else if (v.cursor > 0 && v.goCursorLeft) {
        WaitLeftRelease();
        v.cursor -= v.zoom;
    } else if (v.page > 0 && v.goPreviousPage) {
        WaitLeftRelease();
        v.cursor = v.previousCursor = 0;
        --v.page;
        ShowPage(rec, v);
    } else if (HasNextPage(v.page, v.zoom, rec.end) && v.goNextPage) {
        WaitLeftRelease();
        v.cursor = v.previousCursor = 0;
        ++v.page;
        ShowPage(rec, v);
    }
}

bool LogicLevel(const std::string& unitText, float fullScale) {
    const bool blankUnit = unitText.find_first_not_of(' ') == std::string::npos;
    return blankUnit && fullScale == 1;
}

// The places after the point that the recording's read-outs show: as many as its most precise
// sample has in the display's unit (SamplePlaces), so that every sample shows every digit it
// was stored with, and all of them, the statistics too, in one form.
int RecordingPlaces(const Recording& recording, const SampleBuffer& samples) {
    const ShownUnit unit{recording.unitFactor, recording.unitText};
    int places = kPicturePlaces;
    const int end = std::clamp<int>(recording.sampleEnd, 1, kSampleSlots);
    for (int slot = 1; slot < end; ++slot)
        if (samples[slot] < kOverflowValue)
            places = std::max(places, SamplePlaces(samples[slot], unit));
    return places;
}

Recorded MakeRecorded(const Recording& recording, const SampleBuffer& samples,
                      const std::string& portName, const SampleTimes* times) {
    return Recorded{samples,
                    recording.fullScale,
                    recording.unitFactor,
                    std::clamp<int>(recording.sampleEnd, 1, kSampleSlots),
                    ShownPageSeconds(recording.timePerPage),
                    recording.unitText,
                    LogicLevel(recording.unitText, recording.fullScale),
                    RecordingPlaces(recording, samples),
                    portName,
                    times != nullptr && TimesKnown(*times) ? times : nullptr};
}

// The entry: "Wait..." while the statistics are computed, then, with the pointer hidden, the
// status rows, the page at zoom 1 and the cursor line at x 40, whose column is kept.
void DrawEntry(const std::string& description, const Recorded& rec, int page, Block& cursorColumn) {
    MoveTextCursor(kKeyHelpAt);
    PrintText("Wait..." + std::string(65, ' '));
    const Statistics stats = ComputeStatistics(rec.samples, rec.end);
    ShowMouseCursor(0);
    WriteStatusRows(description, rec, stats);
    DrawPage(rec.samples, rec.portName, int16_t(rec.seconds), int16_t(rec.end), int16_t(page),
             rec.fullScale, rec.unitFactor, 1, rec.unitText);
    WriteTimeRows(rec);
    SaveBlock(plot::kLeft, plot::kTop, plot::kLeft, plot::kBottom, cursorColumn);
    DrawLine(plot::kLeft, plot::kTop, plot::kLeft, plot::kBottom, colour::kCursorLine);
    ShowMouseCursor(1);
}

} // namespace

int16_t ViewerPageCount(int16_t sampleEnd) {
    const int end = std::clamp<int>(sampleEnd, 1, kSampleSlots);
    int16_t page = 0;
    while (HasNextPage(page, 1, end))
        ++page;
    return int16_t(page + 1);
}

void DrawViewerScreen(const Recording& recording, const SampleBuffer& samples,
                      const std::string& portName, int16_t page) {
    // The pages tracelog-export writes are the viewer's screens of a file as such.
    const Recorded rec = MakeRecorded(recording, samples, portName, nullptr);
    Block cursorColumn;
    DrawEntry(recording.description, rec, page, cursorColumn);
}

void RunViewer(const Recording& recording, const SampleBuffer& samples, const SampleTimes& times,
               const std::string& portName) {
    const Recorded rec = MakeRecorded(recording, samples, portName, &times);
    ViewerState v;
    DrawEntry(recording.description, rec, 0, v.cursorColumn);

    for (;;) {
        const std::string key = ReadKey();
        v.goPreviousPage = v.goNextPage = v.goCursorLeft = v.goCursorRight = false;
        v.plotClicked = false;
        v.previousCursor = v.cursor;

        ReadMouse(rec, v);
        ReadArrowKey(key, v);
        if (key == keys::kPlus || key == keys::kMinus) ChangeZoom(key, rec, v);
        CarryOutOneAction(rec, v);
        if (v.goPreviousPage || v.goNextPage || v.goCursorLeft || v.goCursorRight || v.plotClicked)
            MoveCursorLine(rec, v);

        if (key == keys::kEsc || key == keys::kCloseRequest || v.cancelClicked) { // close: Esc
            v.cancelClicked = false;
            if (MessageBox("Do you really want to leave this screen?", 1)) return;
        }
    }
}
