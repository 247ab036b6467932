#pragma once
// The measurement files M1.SAV ... M25.SAV in the current folder.
#include "runtime/text_file.h"
#include "scope/recording.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr int16_t kMaxMeasurementFiles = 25; // M1.SAV to M25.SAV

std::string MeasurementFileName(int16_t fileNumber);
// Whether the folder holds anything by the file's name, in any letter case: a file, a folder,
// a FIFO or a link. A save to the next number never replaces any of them.
bool MeasurementFileExists(int16_t fileNumber);
// The number a save to "the next number" takes: the first above savedCount whose name is free,
// or 0 when none up to 25 is. Holes below savedCount + 1 are left to the overwrite picker.
int16_t NextFreeFileNumber(int16_t savedCount);
// The saved count read from the settings file, made to name the files there: kept within 0 to
// 25, then raised over the run of files that follow it (a lost or stale settings file).
void CountSavedFiles(int16_t& savedCount);
// What a save does once the new file's bytes are on the disk and before the file takes its name:
// given the ContentCheck of those bytes.
using BeforeNaming = std::function<void(uint32_t check)>;
// Writes the file whole, prints one "." a sample on row 30, and only then gives it its name:
// kReplace puts it in place of the file of that number (the picker's choice), kNewName only
// where the name is still free (raising 58 when it was taken meanwhile). Then the time file
// beside it (time_file.h): written when the times are known, else removed. Both are on the
// disk when it returns.
void WriteMeasurementFile(int16_t fileNumber, const Recording& recording,
                          const SampleBuffer& samples, const SampleTimes& times = kNoSampleTimes,
                          Naming naming = Naming::kReplace, const BeforeNaming& beforeNaming = {});
// Reads a measurement file whole: one that is no regular file, or larger than 1 MiB, raises 62
// as a file that cannot be read whole does.
void OpenMeasurementFile(const std::string& path, InputTextFile& file);
// Fills slots from 1; prints one "." a sample on row 30. The file alone, as DOS-era readers
// read it.
void ReadMeasurementFile(int16_t fileNumber, SampleBuffer& samples, Recording& recording);
// The same from any path, and the times from its time file when that belongs to it (else not
// known): what Load and `tracelog FILE` open.
void ReadMeasurementFile(const std::string& path, SampleBuffer& samples, Recording& recording,
                         SampleTimes& times);
// The same from a file already in memory (the fuzz target reads without touching the disk).
void ReadMeasurement(InputTextFile& file, SampleBuffer& samples, Recording& recording);
std::string ReadDescription(int16_t fileNumber);
