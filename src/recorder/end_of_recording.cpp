// The end of a live recording: the port is closed, the stop is announced, the range is fitted to
// the largest reading, the recording opens in the viewer, and the user may save it as the next
// numbered measurement file with a short description typed on the status rows. A recording
// rebuilt from its journal at start-up takes the same way from the range fit on.
#include "files/load.h"
#include "files/measurement_file.h"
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

// The journal of a recording whose end is over, or that cannot be offered again.
void SetJournalAside(const char* asidePath) {
    if (std::rename(kJournalPath, asidePath) != 0 && errno != ENOENT)
        std::fprintf(stderr, "tracelog: cannot set %s aside as %s\n", kJournalPath, asidePath);
}

void RemoveJournal() {
    std::remove(kJournalPath);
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

// The number the save goes to: the next free one, or past 25 the file the user picks to
// overwrite (0 when nothing is to be saved).
int16_t ChooseFileNumber(int16_t& savedCount, const std::string& portName,
                         const int16_t& timePerPage) {
    const int16_t next = NextFreeFileNumber(savedCount);
    if (next != 0) return next;
    savedCount = kMaxMeasurementFiles;
    if (!MessageBox("Select file to overwrite!", 2)) return 0;
    const int16_t fileNumber = PickMeasurement(savedCount);
    ClearScreen();
    DrawScopeFrame(portName, timePerPage); // the description is asked over an empty frame
    return fileNumber;
}

// Writes the file with its progress on row 30. A failure is shown in its error box and the
// recording stays in the buffer for another try.
bool WriteReported(int16_t fileNumber, const Recording& recording, const SampleBuffer& samples) {
    SetTextColour(colour::kHighlight);
    MoveTextCursor(30, 1);
    PrintText("Writing." + std::string(60, ' ')); // the blanks clear the rest of the status row
    if (const std::optional<RuntimeError> failure =
            FailureOf([&] { WriteMeasurementFile(fileNumber, recording, samples); })) {
        ShowErrorBoxes(failure->errorCode, 0, failure->reason);
        return false;
    }
    PrintText("ok.");
    return true;
}

} // namespace

bool SaveMeasurement(Recording& recording, SampleBuffer& samples, int16_t& savedCount,
                     const std::string& portName, const int16_t& timePerPage) {
    // Until the user answers No, a save that fails is offered again, with the description
    // already typed and a fresh choice of number.
    bool described = false;
    for (;;) {
        if (!MessageBox("Save measurement ?", 1)) return false;
        const int16_t fileNumber = ChooseFileNumber(savedCount, portName, timePerPage);
        if (fileNumber == 0) return false;
        if (!described) {
            SetTextColour(colour::kEntry);
            MoveTextCursor(29, 1);
            recording.description =
                InputLine("Enter a short description:").substr(0, kDescriptionLength);
            described = true;
        }
        if (WriteReported(fileNumber, recording, samples)) {
            // The count names files that exist, so it rises only once the file is complete.
            savedCount = std::max(savedCount, fileNumber);
            return true;
        }
    }
}

void EndRecording(LiveRecording& live, SampleBuffer& samples, int16_t& savedCount,
                  const std::string& portName, const int16_t& timePerPage) {
    CloseMeterPort(live.port, live.stream);
    CloseJournal(live.journal); // on the disk now: the file holds the whole recording
    SetMouseXRange(0, 639);
    SetMouseYRange(0, 479);
    MessageBox("Measurement stoped.", 0);
    FinishRecording(live, samples, savedCount, portName, timePerPage);
}

void FinishRecording(LiveRecording& live, SampleBuffer& samples, int16_t& savedCount,
                     const std::string& portName, const int16_t& timePerPage) {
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
    RunViewer(recording, samples, portName);
    const bool saved = SaveMeasurement(recording, samples, savedCount, portName, timePerPage);
    if (saved)
        RemoveJournal();
    else
        SetJournalAside(kDeclinedJournalPath); // a No by mistake can still be undone by hand
}

void RecoverInterruptedRecording(const std::string& portName, SampleBuffer& samples,
                                 int16_t& savedCount) {
    LiveRecording live;
    int16_t timePerPage = 0; // the recording's own, which the menu's may no longer be
    auto found = std::make_unique<SampleBuffer>();
    switch (ReadJournal(kJournalPath, live, timePerPage, *found)) {
    case JournalContents::kNone:
        return;
    case JournalContents::kNoSample:
        RemoveJournal();
        return;
    case JournalContents::kDamaged:
        std::fprintf(stderr, "tracelog: %s is no journal of a recording; kept as %s\n",
                     kJournalPath, kBadJournalPath);
        SetJournalAside(kBadJournalPath);
        return;
    case JournalContents::kRecording:
        break;
    }
    if (!MessageBox("Recover interrupted measurement?", 1)) {
        SetJournalAside(kDeclinedJournalPath);
        return;
    }
    std::copy(found->begin() + 1, found->begin() + live.sampleEnd, samples.begin() + 1);
    if (const std::optional<int16_t> code = FailureCode(
            [&] { FinishRecording(live, samples, savedCount, portName, timePerPage); })) {
        SetJournalAside(kBadJournalPath); // kept for the user, never offered again
        RaiseError(*code);                // and the failure goes on to the error trap
    }
}
