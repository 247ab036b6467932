// The live recording screen: after the first reply fixes mode, range and unit, every pass polls
// for a stop, exchanges one request and reply with the meter, shows the value, minimum, maximum
// and reply line, draws one trace segment on the scope frame, stores the value and waits out the
// rest of the sample interval. The end of the recording follows in end_of_recording.cpp.
#include "recorder/record.h"
#include "meter/decode.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "recorder/live_recording.h"
#include "runtime/colours.h"
#include "runtime/error_codes.h"
#include "runtime/error_text.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "scope/read_out.h"
#include "scope/recording.h"
#include "scope/scope_frame.h"
#include "scope/scope_layout.h"
#include "scope/stroke_digits.h"
#include "scope/trace_height.h"
#include "ui/message_box.h"
#include "ui/mouse.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// clang-format off
// Text places of the recording screen (row, column); the page number and the latest value
// stand where the viewer shows its page number and read-out.
constexpr TextPlace kPageNumberAt = scope::kPageNumberAt;
constexpr TextPlace kPageTimeAt   = {26, 6};  // time of day at which the page began
constexpr TextPlace kValueAt      = scope::kReadOutAt; // latest value, logic level or overload
constexpr TextPlace kMinimumAt    = {27, 6};
constexpr TextPlace kMaximumAt    = {27, 30};
constexpr TextPlace kUnprotectedAt = {29, 1}; // that the journal cannot be written
constexpr TextPlace kReplyLineAt  = {30, 1};  // reply characters 1-13 and the time of day

// Below the graticule: the read-out rows of the last page.
constexpr PixelBox kBelowGraticule = {0, 417, 535, 447};
// clang-format on

// One request "D" + CR and its 14-character reply, through the port's meter adapter; a meter
// that streams also hands over the reading the reply was rendered from.
std::string Exchange(LiveRecording& live) {
    MeterAnswer answer = MeterExchange(live.port, live.stream);
    live.streamed = answer.reading;
    return std::move(answer.reply);
}

// Where the reply's range point stands: a polled reply's first "."; for a streaming reading,
// whose reply shows every digit, the point of the smallest range of the meter type that holds
// it, as a polled meter would have shown it.
int16_t RangePointOf(const LiveRecording& live, const int16_t& meterType) {
    return live.streamed.valid ? StreamRangePoint(live.streamed, meterType)
                               : PointPosition(live.reply);
}

// The reading as a sample: a streaming reading's every digit, a polled reply's number text.
float ReadingValue(const LiveRecording& live) {
    return live.streamed.valid ? DecodeStreamedValue(live.streamed, live.readingFactor)
                               : DecodeValue(live.reply, live.readingFactor);
}

// Tens in a unit factor: 3 for V, 6 for mV, 0 for K, -3 for M.
int TensIn(double factor) {
    return factor > 0 ? int(std::lround(std::log10(factor))) : 0;
}

// The places after the point of the latest reading in the stored unit.
int ReadingPlaces(const LiveRecording& live) {
    return live.streamed.decimals + TensIn(live.readingFactor);
}

// The places a read-out shows of a reading with `places` in the stored unit: converted to the
// display's unit for a streaming meter (220.00 mV in a V display: 0.22000 V); the picture's
// form for a polled one.
int ShownPlaces(const LiveRecording& live, int places) {
    if (!SendsOnItsOwn(*live.stream.family)) return kPicturePlaces;
    return std::max(places - TensIn(live.unitFactor), 0);
}

// The unit text as the recording keeps it: the reply's unit field (characters 10-13), each
// character a measurement file would not give back as it stands (a quote, a comma, a control
// character such as Ctrl+Z) made '?', so that a damaged or crafted reply cannot leave a saved
// file that does not load, or loads other values.
std::string StoredUnit(const std::string& reply) {
    return ItemSafeText(DecodeUnit(reply));
}

// Characters 1-2: the meter's mode ("LO" is logic mode).
std::string ModeOf(const std::string& reply) {
    return reply.substr(0, 2);
}

// The points of a redrawn page are not held to the graticule; far-out samples are clipped in
// floating point, well off the surface either way, yet any two differ by less than 16 bits.
constexpr double kRedrawnHighest = -16000, kRedrawnLowest = 16000;

int16_t RedrawnY(float sample, const LiveRecording& live) {
    return UnclippedTraceY(sample, LiveTraceHeight(sample, live.fullScale, live.unitFactor),
                           kRedrawnHighest, kRedrawnLowest);
}

// Draws the current page again in the newly adopted range and unit.
void RedrawPage(const LiveRecording& live, const SampleBuffer& samples, const std::string& portName,
                const int16_t& timePerPage) {
    DrawScopeFrame(portName, timePerPage);
    DrawValueAxis(live.fullScale, live.unitText);
    int first = plot::kPageSamples * live.pageIndex; // slot 0 on the first page
    PlotPoint(plot::kLeft, RedrawnY(samples[first], live));
    for (int g = 0; g <= plot::kPageSamples; ++g) {
        int slot = first + g;
        if (slot < live.sampleEnd)
            LineTo(int16_t(plot::kLeft + g), RedrawnY(samples[slot], live), colour::kTrace);
    }
}

// The reply's unit text is another than the one its reading factor belongs to: a prefix that
// changed with the point where it was (1.234 kOhm to 1.234 MOhm), which the factor must follow.
bool UnitTextChanged(const LiveRecording& live) {
    return StoredUnit(live.reply) != live.readingUnitText;
}

// Range evaluation: the display adopts a new range or unit only when it needs more room.
void EvaluateRange(LiveRecording& live, SampleBuffer& samples, const int16_t& meterType,
                   const std::string& portName, const int16_t& timePerPage, int16_t pointPosition) {
    live.decimalPos = int16_t(pointPosition - 4);
    live.previousFullScale = live.fullScale;
    DecodeRangeAt(pointPosition, live.reply, meterType, live.fullScale);
    if (ModeOf(live.reply) == "LO") live.unitFactor = 1;
    live.previousUnitText = live.unitText;
    live.unitText = StoredUnit(live.reply);
    live.readingUnitText = live.unitText;
    live.previousUnitFactor = live.unitFactor;
    live.unitFactor = UnitFactorOf(live.unitText);
    live.readingFactor = live.unitFactor;
    ShowMouseCursor(0);
    bool largerUnit = live.unitFactor < live.previousUnitFactor;
    bool largerRange =
        live.unitFactor == live.previousUnitFactor && live.fullScale > live.previousFullScale;
    if (largerUnit || largerRange) {
        RedrawPage(live, samples, portName, timePerPage);
    } else {
        if (live.previousUnitFactor != 0) live.unitFactor = live.previousUnitFactor;
        live.fullScale = live.previousFullScale;
        live.unitText = live.previousUnitText;
    }
}

ShownUnit DisplayUnit(const LiveRecording& live) {
    return {live.unitFactor, live.unitText};
}

// The latest value: an overload, a logic level in logic mode (nothing for another value), or
// the reading in the display's unit.
void ShowValue(float value, const LiveRecording& live) {
    MoveTextCursor(kValueAt);
    if (value == kOverflowValue) {
        PrintLine("    OVERFLOW    ");
    } else if (live.startMode == "LO") {
        const std::string_view level = LogicLevelName(value);
        if (!level.empty()) PrintLine("      " + std::string(level) + "       ");
    } else {
        PrintReading(value, DisplayUnit(live), ShownPlaces(live, live.valuePlaces));
    }
}

void ShowMinimumAndMaximum(const LiveRecording& live) {
    if (live.startMode == "LO") return;
    PrintStatistic(kMinimumAt, "Min:", live.minValue, live.minValue == kOverflowValue,
                   "Min: OVERFLOW", DisplayUnit(live), ShownPlaces(live, live.minPlaces));
    PrintStatistic(kMaximumAt, "Max:", live.maxValue, live.maxValue == kOverflowValue,
                   "Max: OVERFLOW        ", DisplayUnit(live), ShownPlaces(live, live.maxPlaces));
}

void ShowReplyLine(const LiveRecording& live) {
    MoveTextCursor(kReplyLineAt);
    PrintText(live.reply.substr(0, 13)); // characters 1-13; the 14th is the line end
    PrintText("  Time: ");
    PrintText(TimeOfDayText());
}

// The trace point of a reading: within the range at its height (a reading of exactly
// -fullScale on the bottom line), anything beyond (an overload, a reading past the range
// either way) at the top edge of the graticule.
int16_t TraceY(float value, const LiveRecording& live) {
    return ClippedTraceY(LiveTraceHeight(value, live.fullScale, live.unitFactor));
}

// When a stored sample was taken, its reply just read: the recording's start is the wall clock
// at the first sample, and every sample's offset from it is counted on the monotonic clock, so
// that a clock step (NTP, a change of zone) never reorders samples or stretches a recording.
void StampSample(int slot, double takenAt, LiveRecording& live, SampleTimes& times) {
    if (slot == 1) {
        live.firstSampleAt = takenAt;
        times.startUtcMillis = platform::WallClockMillis();
    }
    times.offsetMillis[slot] = std::llround((takenAt - live.firstSampleAt) * 1000);
}

void StoreSample(float value, double takenAt, LiveRecording& live, SampleBuffer& samples,
                 SampleTimes& times) {
    live.pageIndex = int16_t(FloorToInt(float(live.sampleEnd) / float(plot::kPageSamples)));
    MoveTextCursor(kPageNumberAt);
    PrintLine(PrintedNumber(int16_t(live.pageIndex + 1)));
    if (live.sampleEnd < kSampleSlots) {
        samples[live.sampleEnd] = value;
        StampSample(live.sampleEnd, takenAt, live, times);
        ++live.sampleEnd;
    }
}

// Advances the trace; a full page starts a new frame that continues from the last point.
void AdvanceTrace(LiveRecording& live, const std::string& portName, const int16_t& timePerPage,
                  int16_t lastY) {
    ++live.traceX;
    if (live.traceX < plot::kRight) return;
    live.traceX = plot::kLeft;
    DrawScopeFrame(portName, timePerPage);
    DrawValueAxis(live.fullScale, live.unitText);
    MoveTextCursor(kPageTimeAt);
    PrintText(TimeOfDayText());
    PlotPoint(plot::kLeft, lastY);
}

// Once the journal has failed, row 29 says so for the rest of the recording: a kill or a power
// cut would now lose it. The scope frame leaves the status rows as they are.
void ShowIfUnprotected(LiveRecording& live) {
    if (!live.journal.failed || live.unprotectedShown) return;
    ShowMouseCursor(0);
    MoveTextCursor(kUnprotectedAt); // in the read-outs' colour
    PrintText(kUnprotectedText);
    ShowMouseCursor(1);
    live.unprotectedShown = true;
}

// The stop test, once a pass: the left button alone (the pointer is held inside Cancel), Esc,
// the window's close button (as Esc: the recording's end follows, and nothing is lost), or a
// reply of another mode.
bool StopRequested(const LiveRecording& live) {
    platform::LookWithoutWaiting(); // the pass paces itself: its polls never wait for input
    bool cancel = LeftButtonDown() != 0;
    std::string key = ReadKey();
    return cancel || key == platform::keys::kEsc || key == platform::keys::kCloseRequest ||
           ModeOf(live.reply) != live.startMode;
}

// One pass. The stop test before it costs no time: its key and mouse reads follow the pass's
// waits (the exchange, the pacing), so they do not rest, and the pass lasts what its exchange
// and its pacing wait make it.
void RunPass(LiveRecording& live, SampleBuffer& samples, SampleTimes& times,
             const int16_t& meterType, const std::string& portName, const int16_t& timePerPage) {
    double passStart = platform::MonotonicSeconds(); // never the time of day: midnight-proof
    live.reply = Exchange(live);
    const double takenAt = platform::MonotonicSeconds(); // the reading is the reply's
    int16_t pointPosition = RangePointOf(live, meterType);
    if (pointPosition - 4 != live.decimalPos || live.unitFactor == 0 || UnitTextChanged(live))
        EvaluateRange(live, samples, meterType, portName, timePerPage, pointPosition);
    float value = ReadingValue(live);
    live.valuePlaces = ReadingPlaces(live);
    ShowValue(value, live);
    if (value <= live.minValue) {
        live.minValue = value;
        live.minPlaces = live.valuePlaces;
    }
    if (value >= live.maxValue) {
        live.maxValue = value;
        live.maxPlaces = live.valuePlaces;
    }
    ShowReplyLine(live);
    ShowMinimumAndMaximum(live);
    int16_t y = TraceY(value, live);
    LineTo(live.traceX, y, colour::kTrace);
    StoreSample(value, takenAt, live, samples, times);
    UpdateJournal(live.journal, live, timePerPage, samples, times);
    ShowIfUnprotected(live);
    MeterWait(live.port, live.stream,
              PacingWait(timePerPage, platform::MonotonicSeconds() - passStart));
    AdvanceTrace(live, portName, timePerPage, y);
    ShowMouseCursor(1);
}

// Opens the port and takes the first reply, which fixes the mode, range and unit; then the
// empty trace starts on the zero line.
void StartRecording(LiveRecording& live, const int16_t& portNumber, const int16_t& meterType) {
    OpenMeterPort(portNumber, live.port, live.stream);
    live.reply = Exchange(live);
    live.startMode = ModeOf(live.reply);
    live.fullScale = 0;
    live.decimalPos =
        DecodeRangeAt(RangePointOf(live, meterType), live.reply, meterType, live.fullScale);
    // A point position outside the range table gives no full scale; the display then takes
    // the range without a point, so that it never divides by 0.
    if (live.fullScale == 0) live.fullScale = LargestFullScale(meterType);
    // The polled meters' own limit; a meter that streams says what it can measure itself.
    if (!SendsOnItsOwn(*live.stream.family) && IsKilohertzReply(live.reply))
        MessageBox("Do not measure frequencies above 200kHz!", 0);
    live.unitText = StoredUnit(live.reply);
    live.previousUnitText = live.unitText;
    live.readingUnitText = live.unitText;
    ConfineMouse(scope::kCancel.confined); // a left press anywhere is then Cancel
    ShowMouseCursor(0);
    FillBox(kBelowGraticule, colour::kBackground);
    DrawValueAxis(live.fullScale, live.unitText);
    MoveTextCursor(kPageTimeAt);
    PrintText(TimeOfDayText());
    PlotPoint(plot::kLeft, plot::kZeroY);
    ShowMouseCursor(1);
}

} // namespace

float LargestFullScale(int16_t meterType) {
    return meterType > 0 ? 2000.0f * float(meterType) : 2000.0f;
}

double PacingWait(int16_t timePerPage, double passSeconds) {
    return double(timePerPage) / plot::kPageSamples - 1.1 * passSeconds;
}

void RecordFromMeter(const int16_t& portNumber, const int16_t& meterType,
                     const std::string& portName, const int16_t& timePerPage, SampleBuffer& samples,
                     SampleTimes& times, int16_t& savedCount) {
    LiveRecording live;
    // A failure here (no port, no first reply) goes to the error trap: nothing is recorded.
    StartRecording(live, portNumber, meterType);
    times.startUtcMillis = kTimeUnknown; // until the first sample is stored
    OpenJournal(live.journal, kJournalPath, live, timePerPage, times);
    ShowIfUnprotected(live);
    try {
        while (!StopRequested(live))
            RunPass(live, samples, times, meterType, portName, timePerPage);
    } catch (const RuntimeError& failure) {
        // A failing meter, port or reading must not lose what was recorded: report it and
        // end the recording as a stop does, with the samples so far.
        CloseMeterPort(live.port, live.stream);
        ShowErrorBoxes(failure.errorCode, 0, failure.reason);
    }
    EndRecording(live, samples, times, savedCount, portName, timePerPage);
}
