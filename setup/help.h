// The help screen: the help file's section for the screen the user came from, in a pop-up window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/setup_state.h"

void showHelp(SetupState& setup);
void showHelpSection(SetupState& setup, std::string_view key);

// Where the help file is looked for, in this order: the current directory, then each directory
// of `pathVariable`, the value of PATH (none when it is missing or empty).
std::vector<std::string> helpFileCandidates(const char* pathVariable);
// The first candidate that is a regular file, or nothing.
std::optional<std::string> findHelpFile();
