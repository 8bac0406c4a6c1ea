/*
 * Converts between argument lists and the DOS command tail. Arguments are joined with single
 * blanks and split back at every control character or blank. A Windows command line loses its
 * program name first.
 */
#include "common/command_tail.h"

std::string joinCommandTail(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

std::vector<std::string> splitCommandTail(std::string_view tail) {
    std::vector<std::string> params;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 32) ++i;
        std::size_t start = i;
        while (i < tail.size() && static_cast<unsigned char>(tail[i]) > 32) ++i;
        if (i > start) params.emplace_back(tail.substr(start, i - start));
    }
    return params;
}

std::string_view tailAfterProgramName(std::string_view commandLine) {
    std::size_t end;
    if (commandLine.starts_with('"')) {
        end = commandLine.find('"', 1);
        end = end == std::string_view::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(" \t");
        if (end == std::string_view::npos) end = commandLine.size();
    }
    // An unquoted name leaves the tail with its leading blank, which splitCommandTail skips.
    return commandLine.substr(end);
}

std::string dosFileName(std::string_view name) {
    return std::string(name.substr(0, dosFileNameMax));
}
