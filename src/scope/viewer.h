#pragma once
// The interactive browser over a finished or loaded recording.
#include "ui/shared.h"

#include <cstdint>
#include <string>

void RunViewer(const std::string& description, const SampleBuffer& samples, float fullScale,
               double unitFactor, int16_t sampleEnd, const std::string& unitText,
               int16_t timePerPage);
