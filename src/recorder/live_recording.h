#pragma once
// The state of one live recording, shared by the live loop and the end of the recording, and
// the pacing arithmetic of a pass.
#include "meter/meter_port.h"
#include "platform/serial.h"
#include "recorder/journal.h"
#include "scope/recording.h"
#include "scope/scope_layout.h"

#include <cstdint>
#include <string>

struct LiveRecording {
    platform::SerialPort port;
    MeterStream stream;     // the adapter's state of a streaming port
    std::string reply;      // the latest 14-character reply
    StreamReading streamed; // the reading it was rendered from, from a meter that streams
    std::string startMode;  // characters 1-2 of the first reply
    int16_t decimalPos = 0;
    float fullScale = 0; // range of the display
    std::string unitText;
    double unitFactor = 0;       // unit factor of the display; 0 until the first evaluation
    double readingFactor = 0;    // unit factor of the latest decoded unit text
    std::string readingUnitText; // that unit text: a reply in another is evaluated anew
    float previousFullScale = 0;
    double previousUnitFactor = 0;
    std::string previousUnitText;
    int16_t sampleEnd = 1; // next free slot
    int16_t traceX = plot::kLeft;
    int16_t pageIndex = 0; // page of the latest stored slot
    float minValue = kOverflowValue;
    float maxValue = 0; // starts at 0, not at the first reading
    // The places after the point of the latest reading, of the minimum and of the maximum in
    // the stored unit (its decimals plus the tens in its factor), for the read-outs of a meter
    // that streams; a polled meter's read-outs keep the picture's form.
    int valuePlaces = 0, minPlaces = 0, maxPlaces = 0;
    Journal journal;               // every stored sample, for a start after an end nobody chose
    bool unprotectedShown = false; // row 29 says that the journal failed
    double firstSampleAt = 0;      // monotonic seconds at which slot 1's reply was read
};

// What row 29 of the live screen, and a box at the recording's end, say when the journal
// cannot be written: a kill or a power cut would then lose the recording.
constexpr const char* kUnprotectedText = "Not protected: journal cannot be written";

// The range of a reply without a point, the largest of the meter type's ranges: 2000 x
// meterType (2000 for a meter type that is not above 0).
float LargestFullScale(int16_t meterType);

// Seconds a pass still waits: a page of 495 samples takes timePerPage seconds, and the time
// the pass has already taken counts 1.1 times, so a slow meter shortens the wait to nothing.
double PacingWait(int16_t timePerPage, double passSeconds);

// Closes the port and the journal, tells the user, then finishes the recording.
void EndRecording(LiveRecording& live, SampleBuffer& samples, SampleTimes& times,
                  int16_t& savedCount, const std::string& portName, const int16_t& timePerPage);
// The end of a recording from the unit check on: the range fit, the viewer, the saving. Live
// recordings and recovered ones alike. The journal goes once it is over: removed when the file
// was written, set aside as declined when it was not. A failure that reaches the error trap
// leaves it (a recovered recording's is then set aside as bad).
void FinishRecording(LiveRecording& live, SampleBuffer& samples, const SampleTimes& times,
                     int16_t& savedCount, const std::string& portName, const int16_t& timePerPage);
