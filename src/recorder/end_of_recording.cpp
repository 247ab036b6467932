// The end of a live recording: the port is closed, the stop is announced, the range is fitted to
// the largest reading, the recording opens in the viewer, and the user may save it as the next
// numbered measurement file with a short description typed on the status rows. A recording
// rebuilt from its journal at start-up takes the same way from the range fit on.
#include "files/load.h"
#include "files/measurement_file.h"
#include "meter/decode.h"
#include "platform/serial.h"
#include "recorder/journal.h"
#include "recorder/live_recording.h"
#include "recorder/record.h"
#include "runtime/colours.h"
#include "runtime/error_codes.h"
#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "scope/scope_frame.h"
#include "scope/viewer.h"
#include "ui/message_box.h"
#include "ui/mouse.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr size_t kDescriptionLength = 63;

// The last character of a unit text names the quantity (V, A, z ...); empty for an empty text.
std::string LastCharacter(const std::string& text) {
    return text.empty() ? std::string() : text.substr(text.size() - 1);
}

} // namespace

float FitFullScale(float fullScale, float maxValue, double unitFactor) {
    // Halve while the largest reading stays below half the range and the range stays whole.
    float remembered = 0;
    while (double(maxValue) * unitFactor < double(fullScale / 2) &&
           fullScale == std::floor(fullScale) && std::isfinite(fullScale)) {
        remembered = fullScale;
        fullScale /= 2;
    }
    if (fullScale != std::floor(fullScale)) fullScale = remembered;
    if (fullScale < 1) fullScale = 1;
    return fullScale;
}

namespace {

// Where a save goes: the next free number, a name that must still be free when the file takes
// it; or past 25 the file the user picks, which is replaced. File number 0: nothing is saved.
struct SaveTarget {
    int16_t fileNumber = 0;
    Naming naming = Naming::kNewName;
};

SaveTarget ChooseSaveTarget(int16_t& savedCount, const std::string& portName,
                            const int16_t& timePerPage) {
    const int16_t next = NextFreeFileNumber(savedCount);
    if (next != 0) return {next, Naming::kNewName};
    savedCount = kMaxMeasurementFiles;
    if (!MessageBox("Select file to overwrite!", 2)) return {};
    const int16_t fileNumber = PickMeasurement(savedCount);
    ClearScreen();
    DrawScopeFrame(portName, timePerPage); // the description is asked over an empty frame
    return {fileNumber, Naming::kReplace};
}

// Writes the file with its progress on row 30; before the file takes its name the journal notes
// it, so that a start after a cut knows the save was done. A failure is shown in its error box
// (all but a new name taken meanwhile, which the caller takes up) and its code given back; the
// recording stays in the buffer for another try.
std::optional<int16_t> WriteReported(const SaveTarget& target, const Recording& recording,
                                     const SampleBuffer& samples, const SampleTimes& times) {
    SetTextColour(colour::kHighlight);
    MoveTextCursor(30, 1);
    PrintText("Writing." + std::string(60, ' ')); // the blanks clear the rest of the status row
    const std::optional<RuntimeError> failure = FailureOf([&] {
        WriteMeasurementFile(target.fileNumber, recording, samples, times, target.naming,
                             [&](uint32_t check) { NoteSaveInJournal(target.fileNumber, check); });
    });
    if (!failure) {
        PrintText("ok.");
        return std::nullopt;
    }
    if (failure->errorCode != ErrorCode::kFileAlreadyExists)
        ShowErrorBoxes(failure->errorCode, 0, failure->reason);
    return failure->errorCode;
}

// A journal's values made fit for the end of a recording, whatever a damaged or hand-made
// journal holds: a sample that is no number, or an infinite one, is an overload; a full scale
// that is no number, infinite or not above 0 is the largest of the meter type's ranges; a unit
// factor that is no number, infinite or not above 0 is that of its unit text; the unit texts
// are those a measurement file holds as they stand.
void MakeRecoverable(LiveRecording& live, SampleBuffer& samples, int16_t meterType) {
    const auto usable = [](double value) { return std::isfinite(value) && value > 0; };
    for (float* fullScale : {&live.fullScale, &live.previousFullScale})
        if (!usable(*fullScale)) *fullScale = LargestFullScale(meterType);
    live.unitText = ItemSafeText(live.unitText);
    live.previousUnitText = ItemSafeText(live.previousUnitText);
    if (!usable(live.unitFactor)) live.unitFactor = UnitFactorOf(live.unitText);
    if (!usable(live.previousUnitFactor))
        live.previousUnitFactor = UnitFactorOf(live.previousUnitText);
    float largest = 0; // as the live recording's maximum starts
    for (int slot = 1; slot < live.sampleEnd; ++slot) {
        if (!std::isfinite(samples[size_t(slot)])) samples[size_t(slot)] = kOverflowValue;
        largest = std::max(largest, samples[size_t(slot)]);
    }
    if (!std::isfinite(live.maxValue) || largest > live.maxValue) live.maxValue = largest;
}

// Whether the save the journal noted was done: its file is there with the very bytes noted.
bool NotedSaveDone(const JournalFindings& findings) {
    if (findings.savedFile < 1 || findings.savedFile > kMaxMeasurementFiles) return false;
    InputTextFile file;
    return !FailureOf([&] {
        OpenMeasurementFile(MeasurementFileName(findings.savedFile), file);
    }) && ContentCheck(file.bytes) == findings.savedCheck;
}

} // namespace

bool SaveMeasurement(Recording& recording, SampleBuffer& samples, const SampleTimes& times,
                     int16_t& savedCount, const std::string& portName, const int16_t& timePerPage) {
    // Until the user answers No, a save that fails is offered again, with the description
    // already typed and a fresh choice of number.
    bool described = false;
    for (;;) {
        if (!MessageBox("Save measurement ?", 1)) return false;
        // A next number that someone took while the file was written: the next free one,
        // without asking again.
        for (;;) {
            const SaveTarget target = ChooseSaveTarget(savedCount, portName, timePerPage);
            if (target.fileNumber == 0) return false;
            if (!described) {
                SetTextColour(colour::kEntry);
                MoveTextCursor(29, 1);
                recording.description =
                    InputLine("Enter a short description:").substr(0, kDescriptionLength);
                described = true;
            }
            const std::optional<int16_t> failure = WriteReported(target, recording, samples, times);
            if (!failure) {
                // The count names files that exist, so it rises only once the file is complete.
                savedCount = std::max(savedCount, target.fileNumber);
                return true;
            }
            if (*failure != ErrorCode::kFileAlreadyExists) break;
        }
    }
}

void EndRecording(LiveRecording& live, SampleBuffer& samples, SampleTimes& times,
                  int16_t& savedCount, const std::string& portName, const int16_t& timePerPage) {
    CloseMeterPort(live.port, live.stream);
    CloseJournal(live.journal); // on the disk now: the file holds the whole recording
    SetMouseXRange(0, 639);
    SetMouseYRange(0, 479);
    MessageBox("Measurement stoped.", 0);
    if (live.journal.failed) MessageBox(kUnprotectedText, 0); // said on row 29 as it happened
    FinishRecording(live, samples, times, savedCount, portName, timePerPage);
}

void FinishRecording(LiveRecording& live, SampleBuffer& samples, const SampleTimes& times,
                     int16_t& savedCount, const std::string& portName, const int16_t& timePerPage) {
    // Nothing to browse or save.
    if (live.sampleEnd <= 1) {
        RemoveJournal();
        return;
    }
    // Undo the last range evaluation when it adopted another quantity, as the reply that
    // changed the meter's mode can do.
    if (LastCharacter(live.unitText) != LastCharacter(live.previousUnitText)) {
        live.unitText = live.previousUnitText;
        live.fullScale = live.previousFullScale;
        live.unitFactor = live.previousUnitFactor;
    }
    live.fullScale = FitFullScale(live.fullScale, live.maxValue, live.unitFactor);

    Recording recording;
    recording.sampleEnd = live.sampleEnd;
    recording.fullScale = live.fullScale;
    recording.unitFactor = live.unitFactor;
    recording.unitText = live.unitText;
    recording.timePerPage = timePerPage;
    RunViewer(recording, samples, times, portName);
    const bool saved =
        SaveMeasurement(recording, samples, times, savedCount, portName, timePerPage);
    if (saved)
        RemoveJournal();
    else
        SetJournalAside(JournalAside::kDeclined); // a No by mistake can still be undone by hand
}

void RecoverInterruptedRecording(const std::string& portName, const int16_t& meterType,
                                 SampleBuffer& samples, SampleTimes& times, int16_t& savedCount) {
    LiveRecording live;
    int16_t timePerPage = 0; // the recording's own, which the menu's may no longer be
    auto found = std::make_unique<SampleBuffer>();
    auto foundTimes = std::make_unique<SampleTimes>();
    JournalFindings findings;
    const JournalContents contents =
        ReadJournal(kJournalPath, live, timePerPage, *found, *foundTimes, findings);
    switch (contents) {
    case JournalContents::kNone:
        return;
    case JournalContents::kEmpty:
    case JournalContents::kDamaged: {
        // Nothing to offer, and still never thrown away unread.
        const std::string aside = SetJournalAside(JournalAside::kBad);
        std::fprintf(stderr, "tracelog: %s %s; kept as %s\n", kJournalPath,
                     contents == JournalContents::kEmpty ? "holds no sample"
                                                         : "holds no recording that can be read",
                     aside.empty() ? kJournalPath : aside.c_str());
        return;
    }
    case JournalContents::kRecording:
        break;
    }
    // A save that was done before the end came: the recording is in its file already.
    if (NotedSaveDone(findings)) {
        RemoveJournal();
        return;
    }
    if (findings.skipped > 0)
        std::fprintf(stderr, "tracelog: %s: %d damaged sample%s skipped, the rest kept\n",
                     kJournalPath, findings.skipped, findings.skipped == 1 ? "" : "s");
    if (!MessageBox("Recover interrupted measurement?", 1)) {
        SetJournalAside(JournalAside::kDeclined);
        return;
    }
    MakeRecoverable(live, *found, meterType);
    std::copy(found->begin() + 1, found->begin() + live.sampleEnd, samples.begin() + 1);
    times.startUtcMillis = foundTimes->startUtcMillis;
    std::copy(foundTimes->offsetMillis.begin() + 1,
              foundTimes->offsetMillis.begin() + live.sampleEnd, times.offsetMillis.begin() + 1);
    if (const std::optional<int16_t> code = FailureCode(
            [&] { FinishRecording(live, samples, times, savedCount, portName, timePerPage); })) {
        SetJournalAside(JournalAside::kBad); // kept for the user, never offered again
        RaiseError(*code);                   // and the failure goes on to the error trap
    }
}
