// Tracelog.CFG: three integer lines (port number, meter type, saved count), each written as
// PrintedNumber and CR LF, so the defaults make the 15 bytes " 1 \r\n 1 \r\n 0 \r\n".
#include "app/shell.h"
#include "runtime/error_codes.h"
#include "runtime/numbers.h"
#include "runtime/text_file.h"

namespace {
const std::string kSettingsPath = "Tracelog.CFG";
}

void ReadSettings(Settings& settings) {
    // No settings file in any letter case: a fresh install, which keeps the defaults and is no
    // failure. Any entry of the name (a folder, a FIFO, a dangling link) is the user's file.
    if (!NameTakenInAnyCase(kSettingsPath)) return;
    gProgram.app.readingSettings = 1; // 53 now reads "Cannot read config file!"
    InputTextFile file;
    // Whatever keeps the file from being read (no plain file, too big, no permission, a failing
    // disk) gets the one report that names the settings, not the disk.
    try {
        OpenInputFile(kSettingsPath, file, kSettingsFileLimit, ErrorCode::kFileNotFound);
    } catch (const RuntimeError&) {
        RaiseError(ErrorCode::kFileNotFound);
    }
    // Each value is stored as soon as it is read: a short file keeps what came before it.
    settings.portNumber = ReadIntegerItem(file);
    settings.meterType = ReadIntegerItem(file);
    settings.savedCount = ReadIntegerItem(file);
    gProgram.app.readingSettings = 0;
}

void WriteSettings(const Settings& settings) {
    // Written beside the old file and renamed over it once complete: a failure leaves the old
    // file as it was and removes the unfinished one.
    OutputTextFile file;
    CreateOutputFile(kSettingsPath, file);
    WriteLine(file, PrintedNumber(settings.portNumber));
    WriteLine(file, PrintedNumber(settings.meterType));
    WriteLine(file, PrintedNumber(settings.savedCount));
    CommitOutputFile(file);
}

void BuildPortName(Settings& settings) {
    settings.portName = "COM" + TrimmedNumberText(settings.portNumber);
}

void StoreRaisedCount(const Settings& settings, int16_t countBefore) {
    if (settings.savedCount != countBefore) RunTrapped([&] { WriteSettings(settings); });
}
