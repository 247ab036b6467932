#pragma once
// The measurement files M1.SAV ... M25.SAV in the current folder.
#include "runtime/program_types.h"

#include <cstdint>
#include <string>

struct InputTextFile;

std::string MeasurementFileName(int16_t fileNumber);
// Replaces the file only once the new one is complete; prints one "." a sample on row 30.
void WriteMeasurementFile(int16_t fileNumber, const Recording& recording,
                          const SampleBuffer& samples);
// Fills slots from 1; prints one "." a sample on row 30.
void ReadMeasurementFile(int16_t fileNumber, SampleBuffer& samples, Recording& recording);
// The same from a file already in memory (the fuzz target reads without touching the disk).
void ReadMeasurement(InputTextFile& file, SampleBuffer& samples, Recording& recording);
std::string ReadDescription(int16_t fileNumber);
