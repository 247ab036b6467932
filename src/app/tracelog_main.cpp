// The tracelog program: the platform's options first, then the program itself.
#include "app/shell.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    int status = platform::ParseOptions(argc, argv);
    if (status >= 0) return status;
    return StartUp();
}
