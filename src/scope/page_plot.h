#pragma once
// One page of a stored recording on a fresh scope screen.
#include "ui/shared.h"

#include <cstdint>
#include <string>

void DrawPage(const SampleBuffer& samples, int16_t timePerPage, int16_t sampleEnd, int16_t page,
              float fullScale, double unitFactor, int16_t zoom, const std::string& unitText);
