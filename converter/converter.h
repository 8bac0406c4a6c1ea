// CAPTX, the quote capture converter: turns a captured Dow Jones historical quotes screen into
// a HILOCLOS plot file, target.STK, with decimal prices in date order.
#pragma once

#include <string_view>

#include "common/console.h"
#include "common/standard_options.h"
#include "common/terminal.h"

// The whole run for a DOS command tail; ends the program (ProgramEnd) with its exit status.
void runConverter(Console& console, Terminal& terminal, std::string_view commandTail);
// What CAPTX --help and --version answer; --help is the usage text.
ProgramDescription converterProgram();
