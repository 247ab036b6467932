/*
 * Gives the state declared extern in the header its single definition.
 */
#include "runtime/program_types.h"

ProgramState gProgram;
