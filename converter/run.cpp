#include "common/run_error.h"
#include "converter/converter.h"

void runConverter(Console&, Terminal&, std::string_view) { endProgram(0); }
