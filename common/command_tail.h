// The DOS command line: the arguments joined with single blanks into one command tail, split
// again at every character of code 32 or less. Quotes mean nothing; a blank inside an
// argument therefore makes two parameters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

std::string joinCommandTail(int argc, const char* const* argv);
std::vector<std::string> splitCommandTail(std::string_view tail);

// The command tail of this process: on POSIX its arguments joined (command_tail_posix.cpp); on
// Windows, where a program is given one command line, that line after the program name, in
// UTF-8 (command_tail_windows.cpp).
std::string processCommandTail(int argc, const char* const* argv);
// What follows the program name in a Windows command line: the name is quoted ("...") or ends at
// the first blank or tab, as the system's own start-up code reads it.
std::string_view tailAfterProgramName(std::string_view commandLine);

// A DOS file name holds at most 12 characters, a name of 8 with a point and an extension of 3;
// a longer name given on the command line is cut to its first 12 characters.
constexpr std::size_t dosFileNameMax = 12;
std::string dosFileName(std::string_view name);
