// The heights of samples on the graticule and the pixel rows of their trace points.
#include "scope/trace_height.h"

#include "runtime/numbers.h"
#include "scope/recording.h"
#include "scope/scope_layout.h"

#include <algorithm>
#include <cmath>

double LiveTraceHeight(float sample, float fullScale, double unitFactor) {
    return EdgeSnapped(double(sample) * 180.0 / double(fullScale) * unitFactor);
}

double PageTraceHeight(float sample, float fullScale, double unitFactor) {
    return EdgeSnapped(double(sample) / fullScale * 180.0 * unitFactor);
}

double EdgeSnapped(double height) {
    // The slack is 0.00018 pixel; without it a reading of -fullScale stored a hair too large would
    // fail ClippedTraceY's range test and jump from the bottom line to the top.
    if (std::fabs(height) > 180 && std::fabs(height) <= 180 * (1 + 1e-6))
        return std::copysign(180.0, height);
    return height;
}

int16_t ClippedTraceY(double height) {
    // NaN fails both comparisons and so falls through to the top edge.
    if (height >= -180 && height <= 180) return RoundToInt(plot::kZeroY - height);
    return plot::kTop;
}

int16_t UnclippedTraceY(float sample, double height, double highest, double lowest) {
    if (sample >= kOverflowValue) return plot::kTop;
    const double y = plot::kZeroY - height;
    // std::clamp would hand NaN on to the rounding.
    if (std::isnan(y)) return plot::kTop;
    // Rows grow downwards, so highest is the smaller y; it must not exceed lowest, or std::clamp
    // is undefined.
    return RoundToInt(std::clamp(y, highest, lowest));
}
