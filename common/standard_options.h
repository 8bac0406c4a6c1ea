// The options that today's command line expects of every program, --help and --version, each as
// the only argument. They cannot clash with a DOS caller: no DOS file name starts with "--".
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct ProgramDescription {
    std::string_view name;  // as the version line shows it: "CAPTX", "vtwcfg"
    std::string help;       // what --help prints, lines ending in "\n"
};

// "CAPTX 1.0.0": the name and the package's version.
std::string versionLine(std::string_view name);
// Where the arguments are exactly --help or exactly --version: prints the answer on standard
// output and gives the exit status (0; 1 where standard output cannot be written). Touches no
// file and no terminal. Nothing for any other arguments.
std::optional<int> answerStandardOption(int argc, const char* const* argv,
                                        const ProgramDescription& program);
