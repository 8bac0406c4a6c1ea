// The plot file: the target parameter, "HILOCLOS", three lines of one blank, then the rows.
#pragma once

#include <string_view>

#include "converter/converter_state.h"

// Writes the plot file `name` (cut to 12 characters), replacing a file of that name whole: on
// a failure the old file stays as it was and the program stops with the run-time error report.
void writePlotFile(const ConverterState& state, std::string_view name);
// True where something stands under the plot file's name (cut to 12 characters, looked up as
// DOS did, blind to case).
bool plotFileExists(std::string_view name);
