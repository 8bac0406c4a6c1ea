// Where the running program's own file is, so that it can find what is installed beside it.
#pragma once

#include <string>

// The program's file as an absolute path with its symbolic links resolved, or "" where it
// cannot be found. `argv0` is the name the program was started under, which is used where the
// system cannot say (a name without a "/" is looked for along PATH, as the shell found it).
std::string programFile(const char* argv0);
// The same from `argv0` alone, as on systems that cannot say.
std::string programFileFromName(const char* argv0);
