#pragma once
// Numbers drawn from line strokes at exact pixel places, and the value-axis labels.
#include <cstdint>
#include <string>

void DrawStrokeNumber(float number, int16_t x, int16_t y, float size);
void DrawValueAxis(float fullScale, const std::string& unitText);
