// The help screen: the help file's section for the screen the user came from, in a pop-up window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "setup/setup_state.h"

void showHelp(SetupState& setup);
void showHelpSection(SetupState& setup, std::string_view key);

// Where the help file is looked for, in this order: the current directory, each directory of
// `pathVariable`, the value of PATH (none when it is missing or empty), then `dataFolders`.
std::vector<std::string> helpFileCandidates(const char* pathVariable,
                                            std::span<const std::string> dataFolders = {});
// The folders that an installation keeps its data in: share/vtw beside the `bin` folder that
// holds `programFile` (so that a moved installation still finds its help; on Windows the
// program's own folder, as the release zip has it), then the folder configured at build time. Only
// the configured one where the program's file is not known.
std::vector<std::string> installedDataFolders(const std::string& programFile);
// The first candidate that is a regular file, its name looked up as DOS did (blind to case), or
// nothing.
std::optional<std::string> findHelpFile(std::span<const std::string> candidates);
