/*
 * Answers a lone --help or --version by writing the text to standard output and returning the exit
 * status.
 */
#include "common/standard_options.h"

#include <cstdio>

std::string versionLine(std::string_view name) {
    return std::string(name) + " " + PACKAGE_VERSION;
}

std::optional<int> answerStandardOption(int argc, const char* const* argv,
                                        const ProgramDescription& program) {
    // Exactly one argument after the program name; anything else leaves the program to run
    // normally.
    if (argc != 2) return std::nullopt;
    const std::string_view option = argv[1];
    std::string answer;
    if (option == "--help")
        answer = program.help;
    else if (option == "--version")
        answer = versionLine(program.name) + "\n";
    else
        return std::nullopt;
    // A short write or a failed flush each count as failure, giving status 1 and a message on
    // standard error.
    bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
    if (std::fflush(stdout) == 0 && written) return 0;
    std::fprintf(stderr, "%.*s: cannot write to standard output\n",
                 static_cast<int>(program.name.size()), program.name.data());
    return 1;
}
