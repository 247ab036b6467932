// Placeholder until the shell lands.
#include "app/shell.h"

int StartUp() { return 0; }
