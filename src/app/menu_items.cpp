// The main menu's items: the table of their rows, the texts that show a setting, and what each
// item does when it is chosen.
#include "app/menu_items.h"

#include "app/shell.h"
#include "files/load.h"
#include "recorder/record.h"
#include "runtime/numbers.h"
#include "scope/scope_frame.h"
#include "ui/message_box.h"
#include "ui/mouse.h"

namespace {

std::string PortText(const Settings& settings, int16_t) {
    return "Port: " + settings.portName;
}

// "3½   " and "3 3/4" are both five characters, so either overwrites the other.
std::string MeterTypeText(const Settings& settings, int16_t) {
    if (settings.meterType == 1) return "DMM: 3\xAB   "; // 0xAB: the one-half glyph
    if (settings.meterType == 2) return "DMM: 3 3/4";
    return "DMM: ";
}

// The two-character minutes keep the text's length from " 6" to "60".
std::string TimePerPageText(const Settings&, int16_t timePerPage) {
    return "Time/page: " + PictureText("##", static_cast<float>(timePerPage) / 60.0f) + "min";
}

bool StartRecording(Settings& settings, SampleBuffer& samples) {
    if (MessageBox("Attention! Switch on your DMM!", 2)) {
        ShowMouseCursor(0);
        DrawScopeFrame(settings.portName, settings.timePerPage);
        ShowMouseCursor(1);
        const int16_t countBefore = settings.savedCount;
        RecordFromMeter(settings.portNumber, settings.meterType, settings.portName,
                        settings.timePerPage, samples, gProgram.sampleTimes, settings.savedCount);
        StoreRaisedCount(settings, countBefore);
    }
    return false;
}

bool NextPort(Settings& settings, SampleBuffer&) {
    settings.portNumber += 1;
    if (settings.portNumber > 2) settings.portNumber = 1;
    BuildPortName(settings);
    return false;
}

bool NextMeterType(Settings& settings, SampleBuffer&) {
    settings.meterType += 1;
    if (settings.meterType > 2) settings.meterType = 1;
    return false;
}

bool Load(Settings& settings, SampleBuffer& samples) {
    LoadMeasurement(settings.portName, samples, gProgram.sampleTimes, settings.savedCount);
    return false;
}

bool LongerPages(Settings& settings, SampleBuffer&) {
    settings.timePerPage += 120;
    if (settings.timePerPage > 3600) settings.timePerPage = 360;
    return false;
}

bool AskToQuit(Settings&, SampleBuffer&) {
    return MessageBox("Do you really want to quit?", 1);
}

} // namespace

// An item that changes a setting redraws only the texts; Start and Load drew other screens.
// clang-format off
constexpr std::array<MenuRow, 6> kMenuRows = {{
    //  item                     row  text     text made by      action          redraw after
    {MenuItem::kStart,           10,  "Start", nullptr,          StartRecording, 1},
    {MenuItem::kPort,            12,  "",      PortText,         NextPort,       0},
    {MenuItem::kDmm,             14,  "",      MeterTypeText,    NextMeterType,  0},
    {MenuItem::kLoad,            16,  "Load",  nullptr,          Load,           1},
    {MenuItem::kTimePerPage,     18,  "",      TimePerPageText,  LongerPages,    0},
    {MenuItem::kQuit,            20,  "Quit",  nullptr,          AskToQuit,      0},
}};
// clang-format on

static_assert(
    [] {
        for (size_t i = 0; i < kMenuRows.size(); ++i)
            if (static_cast<size_t>(kMenuRows[i].item) != i) return false;
        return true;
    }(),
    "each item's row stands at the item's index");

std::string MenuText(const MenuRow& row, const Settings& settings, int16_t timePerPage) {
    return row.makeText != nullptr ? row.makeText(settings, timePerPage) : std::string(row.text);
}

bool CarryOut(MenuItem item, Settings& settings, SampleBuffer& samples) {
    const MenuRow& row = kMenuRows[static_cast<size_t>(item)];
    const bool quitConfirmed = row.action(settings, samples);
    gProgram.app.redrawMenu = row.redrawAfter;
    return quitConfirmed;
}
