/*
 * On POSIX the command tail is the arguments joined with blanks.
 */
#include "common/command_tail.h"

std::string processCommandTail(int argc, const char* const* argv) {
    return joinCommandTail(argc, argv);
}
