#include "common/run_error.h"
#include "setup/setup.h"

void runSetup(Console&, Terminal&) { endProgram(0); }
