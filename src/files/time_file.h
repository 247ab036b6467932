#pragma once
// The time file beside a measurement file (M1.SAV has M1.TIM): when each of its samples was
// taken. The measurement file keeps its DOS-era form byte for byte, so DOS-era readers load it
// unchanged; the times live here, tied to the very measurement file they belong to by its
// sample count and its content check. Text, one item a line, CR LF:
//   Tracelog sample times 1
//   start 1798290180000      the first sample on the wall clock, UTC milliseconds since 1970
//   samples 1680             the measurement file's sample count
//   check 1a2b3c4d           ContentCheck of the measurement file's bytes, hex
//   0                        each sample's offset from the start, milliseconds on the monotonic
//   714                      clock: slot 1 first, never decreasing
//   ...
//   end 5e6f7a8b             ContentCheck of every byte above this line
#include "scope/recording.h"

#include <cstdint>
#include <string>
#include <string_view>

// "M1.SAV" -> "M1.TIM" (".sav" -> ".tim"); a name without that extension gets ".TIM" added.
std::string TimeFileName(const std::string& measurementPath);

// Writes the time file of a measurement file just written (its bytes checked by
// measurementCheck), replacing any of its name by rename once it is on the disk. Times that are
// not known write none and remove a time file left by an earlier recording of that name.
void WriteTimeFile(const std::string& measurementPath, uint32_t measurementCheck, int16_t sampleEnd,
                   const SampleTimes& times);

// The times of a measurement file read whole (its bytes and its sampleEnd): from its time file
// when that belongs to it; otherwise not known. A time file that is there but damaged, or that
// belongs to another measurement file, is said in one line on standard error and ignored.
void ReadTimeFile(const std::string& measurementPath, std::string_view measurementBytes,
                  int16_t sampleEnd, SampleTimes& times);

// The text of a time file, and the reading of one: true with the times when the text is whole
// and belongs to the measurement file of that check and count, else false with why.
std::string TimeFileText(uint32_t measurementCheck, int16_t sampleEnd, const SampleTimes& times);
bool ParseTimeFile(std::string_view text, uint32_t measurementCheck, int16_t sampleEnd,
                   SampleTimes& times, std::string& why);
