#pragma once
// One picture of a whole recording for a report (tracelog-export --plot), drawn with cairo:
// the description as its title, the value axis in the recording's unit, the time axis in clock
// time when the times are known (else elapsed time), the trace, and a red mark at the top edge
// for every overload.
//
// Geometry, for a picture of width W and height H, with s = min(W, 2H) / 1600 (1 at the
// default 1600 x 800): the plot area's frame runs from x 110 s to W - 40 s and from y 60 s to
// H - 80 s (rounded); the value axis's lowest and highest ticks lie on its bottom and top
// lines, the first sample on its left line, the last one on its right line.
#include "scope/recording.h"

#include <string>

constexpr int kDefaultPlotWidth = 1600, kDefaultPlotHeight = 800;
constexpr int kLargestPlotSide = 8192, kSmallestPlotSide = 100;

struct PlotFrame {
    int left, top, right, bottom; // the frame's lines
};
PlotFrame PlotFrameFor(int width, int height);

// Draws samples 1 to count into a PNG file. False, with why, when it cannot be written.
bool WriteRecordingPlot(const std::string& path, int width, int height, const Recording& recording,
                        const SampleBuffer& samples, int count, const SampleTimes& times,
                        std::string& why);

// Gives back the caches that cairo and fontconfig keep for the fonts, once, at the end of a
// program that drew plots (the next plot would fill them again): a leak check then sees only
// the program's own memory.
void ReleasePlotCaches();
