// vtwcfg, the settings program: edits konphig.sys on an 80 x 25 colour text screen.
#pragma once

#include "common/console.h"
#include "common/standard_options.h"
#include "common/terminal.h"
#include "setup/setup_state.h"

// The whole program; ends it (ProgramEnd) on F3, F5 or a run-time error.
void runSetup(Console& console, Terminal& terminal);
// The same on a given, fresh state, which a test can look into afterwards.
void runSetup(SetupState& setup);

// What vtwcfg --help and --version answer.
ProgramDescription setupProgram();
// Says in one line on standard error why the program cannot run there; the exit status, 1.
int refuseWithoutTerminal(NoTerminalReason why);
