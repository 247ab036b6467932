// The tracelog program: the platform's options first, then the program itself. A scripted
// headless run ends here when its script is used up.
#include "app/shell.h"
#include "platform/machine.h"
#include "platform/options.h"

int main(int argc, char** argv) {
    int status = platform::ParseOptions(argc, argv);
    if (status >= 0) return status;
    try {
        status = StartUp();
    } catch (const platform::ScriptEnded&) {
        status = 0;
    }
    platform::CloseDisplay();
    return status;
}
