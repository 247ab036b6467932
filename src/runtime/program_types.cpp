#include "runtime/program_types.h"

Settings gSettings;
