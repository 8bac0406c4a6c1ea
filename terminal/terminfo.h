// The terminal's own description, read through ncursesw's terminfo. Kept apart because
// <term.h> defines macros (columns, lines, tab...) that clash with ordinary names.
#pragma once

#include <string>

// Loads the description of TERM for the terminal on `fd`; false when TERM is unset or unknown.
bool loadTerminfo(int fd);
void unloadTerminfo();
bool terminfoLoaded();
// A string capability with its padding removed; empty when the terminal lacks it.
std::string terminfoString(const char* capability);
// A boolean capability; false when the terminal lacks it.
bool terminfoFlag(const char* capability);
// A numeric capability; -1 when the terminal lacks it.
int terminfoNumber(const char* capability);
// A string capability with its parameters filled in; empty when the terminal lacks it.
std::string terminfoFormat(const char* capability, int first, int second = 0);
