// The tracelog program: the platform's options first (with the meter families' names), then
// the program itself. A scripted
// headless run ends here when its script is used up.
#include "app/shell.h"
#include "meter/meter_families.h"
#include "platform/machine.h"
#include "platform/options.h"

int main(int argc, char** argv) {
    // The meters' names are the meter floor's: it judges and lists them for the options.
    int status = platform::ParseOptions(argc, argv, MeterFamilyWords());
    if (status >= 0) return status;
    try {
        status = StartUp();
    } catch (const platform::ScriptEnded&) {
        status = 0;
    }
    platform::CloseDisplay();
    return status;
}
