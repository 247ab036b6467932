// The main menu's Load item: the picker, then "Loading." with one dot a sample on row 30,
// then the viewer over the loaded recording.
#include "files/load.h"

#include "files/measurement_file.h"
#include "runtime/screen.h"
#include "scope/viewer.h"
#include "ui/mouse.h"

#include <string>

void ViewMeasurementFile(const std::string& path, const std::string& portName,
                         SampleBuffer& samples, SampleTimes& times) {
    ShowMouseCursor(0);
    MoveTextCursor(30, 1);
    PrintText("Loading." + std::string(72, ' ')); // the rest of the status row cleared
    ShowMouseCursor(1);

    // The recording's own time per page is used for viewing only; the menu keeps its setting.
    Recording recording;
    ReadMeasurementFile(path, samples, recording, times);
    PrintText("ok.");
    RunViewer(recording, samples, times, portName);
}

void LoadMeasurement(const std::string& portName, SampleBuffer& samples, SampleTimes& times,
                     int16_t& savedCount) {
    int16_t fileNumber = 0;
    if (savedCount > 0) fileNumber = PickMeasurement(savedCount);
    if (fileNumber == 0) return; // nothing saved yet, or the user cancelled
    ViewMeasurementFile(MeasurementFileName(fileNumber), portName, samples, times);
}
