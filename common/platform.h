// What the programs may use of the platform: the text console, the terminal seam, DOS text
// files, the DOS command line and the run-time error stop.
#pragma once

#include "common/command_tail.h"
#include "common/console.h"
#include "common/dos_text_file.h"
#include "common/run_error.h"
#include "common/terminal.h"
