// The DOS command line: the arguments joined with single blanks into one command tail, split
// again at every character of code 32 or less. Quotes mean nothing; a blank inside an
// argument therefore makes two parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string joinCommandTail(int argc, const char* const* argv);
std::vector<std::string> splitCommandTail(std::string_view tail);
