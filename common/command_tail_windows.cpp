#include <windows.h>

#include "common/command_tail.h"
#include "common/win32_support.h"

// The arguments the C runtime split from the command line have lost its quotes and blanks; the
// line itself is what a DOS program was given.
std::string processCommandTail(int, const char* const*) {
    return std::string(tailAfterProgramName(utf8Name(GetCommandLineW())));
}
