#pragma once
// The interactive browser over a finished or loaded recording.
#include "scope/recording.h"

#include <cstdint>
#include <string>

// The viewer over the recording's samples until the user leaves; the frame names portName.
// When the times are known, the right-hand panel shows the start and the cursor's time.
void RunViewer(const Recording& recording, const SampleBuffer& samples, const SampleTimes& times,
               const std::string& portName);

// The viewer's screen as its entry draws it, on the given page at zoom 1: the statistics, the
// description and the key help in the status rows, the page and the cursor line at x 40.
// tracelog-export writes these screens as pictures.
void DrawViewerScreen(const Recording& recording, const SampleBuffer& samples,
                      const std::string& portName, int16_t page);

// How many pages the viewer lets the user reach at zoom 1 (at least 1).
int16_t ViewerPageCount(int16_t sampleEnd);
