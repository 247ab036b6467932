#pragma once
// One page of a stored recording on a fresh scope screen.
#include "scope/recording.h"

#include <cstdint>
#include <string>

// The frame (naming portName) and one page of the samples.
void DrawPage(const SampleBuffer& samples, const std::string& portName, int16_t timePerPage,
              int16_t sampleEnd, int16_t page, float fullScale, double unitFactor, int16_t zoom,
              const std::string& unitText);
