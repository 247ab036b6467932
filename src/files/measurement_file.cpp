// The measurement files: one item a line, CR LF, in the text forms of ui/numbers.h, so that
// files written by the DOS-era program load unchanged and the other way round.
//   line 1  description        line 4  unitFactor (double)
//   line 2  sampleEnd          line 5  unitText
//   line 3  fullScale          line 6  timePerPage
//   line 7 onward: the samples of slots 1 to sampleEnd - 1, at most 9900
#include "files/measurement_file.h"

#include "files/time_file.h"
#include "runtime/error_codes.h"
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"

#include <algorithm>

namespace {

constexpr int16_t kProgressRow = 30;
constexpr int16_t kLastSlot = kSampleSlots - 1; // 9900: the highest slot a file fills

// One dot a sample after "Writing." or "Loading.": columns 9 to 21, a column per 810 samples.
void PrintProgressDot(int slot) {
    int n = slot + 1;
    MoveTextCursor(kProgressRow, RoundToInt(n / 810.0 + 9));
    PrintText(".");
}

// A Ctrl+Z ends a text file for every reader of these files, so one typed into a
// description would leave the header unreadable and the recording lost. It is saved as a
// space instead.
std::string StorableDescription(const std::string& description) {
    std::string text = description;
    std::replace(text.begin(), text.end(), '\x1a', ' ');
    return text;
}

} // namespace

std::string MeasurementFileName(int16_t fileNumber) {
    return "M" + TrimmedNumberText(fileNumber) + ".SAV";
}

bool MeasurementFileExists(int16_t fileNumber) {
    return NameTakenInAnyCase(MeasurementFileName(fileNumber));
}

int16_t NextFreeFileNumber(int16_t savedCount) {
    for (int16_t n = std::max<int16_t>(savedCount, 0) + 1; n <= kMaxMeasurementFiles; ++n)
        if (!MeasurementFileExists(n)) return n;
    return 0;
}

void CountSavedFiles(int16_t& savedCount) {
    savedCount = std::clamp<int16_t>(savedCount, 0, kMaxMeasurementFiles);
    while (savedCount < kMaxMeasurementFiles && MeasurementFileExists(int16_t(savedCount + 1)))
        ++savedCount;
}

void WriteMeasurementFile(int16_t fileNumber, const Recording& recording,
                          const SampleBuffer& samples, const SampleTimes& times, Naming naming,
                          const BeforeNaming& beforeNaming) {
    OutputTextFile file;
    CreateOutputFile(MeasurementFileName(fileNumber), file);
    WriteLine(file, StorableDescription(recording.description));
    WriteLine(file, PrintedNumber(recording.sampleEnd));
    WriteLine(file, PrintedNumber(recording.fullScale));
    WriteLine(file, PrintedNumber(recording.unitFactor));
    WriteLine(file, ItemSafeText(recording.unitText)); // read back as it stands
    WriteLine(file, PrintedNumber(recording.timePerPage));
    for (int slot = 1; slot <= kLastSlot && slot < recording.sampleEnd; ++slot) {
        WriteLine(file, PrintedNumber(samples[slot]));
        PrintProgressDot(slot);
    }
    const uint32_t check = FinishOutputFile(file);
    if (beforeNaming) beforeNaming(check);
    NameOutputFile(file, naming);
    // The time file names the measurement file by the check of its bytes.
    WriteTimeFile(MeasurementFileName(fileNumber), check, recording.sampleEnd, times);
}

void ReadMeasurement(InputTextFile& file, SampleBuffer& samples, Recording& recording) {
    recording.description = ReadWholeLine(file);
    // A hand-written count may lie outside the buffer's 9901 slots; the viewer and every
    // later save rely on 1 to 9901.
    recording.sampleEnd = std::clamp<int16_t>(ReadIntegerItem(file), 1, kSampleSlots);
    recording.fullScale = ReadSingleItem(file);
    recording.unitFactor = ReadDoubleItem(file);
    recording.unitText = ReadTextItem(file);
    recording.timePerPage = ReadIntegerItem(file);
    // A file that ends among its samples is no error: the announced sampleEnd stays.
    for (int slot = 1; AtEndOfFile(file) == 0 && slot <= kLastSlot && slot < recording.sampleEnd;
         ++slot) {
        samples[slot] = ReadSingleItem(file);
        PrintProgressDot(slot);
    }
}

void OpenMeasurementFile(const std::string& path, InputTextFile& file) {
    OpenInputFile(path, file, kMeasurementFileLimit, ErrorCode::kInputPastEnd);
}

void ReadMeasurementFile(int16_t fileNumber, SampleBuffer& samples, Recording& recording) {
    InputTextFile file;
    OpenMeasurementFile(MeasurementFileName(fileNumber), file);
    ReadMeasurement(file, samples, recording);
}

void ReadMeasurementFile(const std::string& path, SampleBuffer& samples, Recording& recording,
                         SampleTimes& times) {
    InputTextFile file;
    OpenMeasurementFile(path, file);
    ReadMeasurement(file, samples, recording);
    ReadTimeFile(path, file.bytes, recording.sampleEnd, times);
}

std::string ReadDescription(int16_t fileNumber) {
    InputTextFile file;
    OpenMeasurementFile(MeasurementFileName(fileNumber), file);
    return ReadWholeLine(file);
}
