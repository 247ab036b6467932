// The tracelog program: platform options first, then the program itself.
#include "platform/platform.h"

int main(int argc, char** argv) {
    int status = platform::ParseOptions(argc, argv);
    return status >= 0 ? status : 0;
}
