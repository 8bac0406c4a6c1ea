// The help screen: the help file's section for the screen the user came from, in a pop-up window.
#pragma once

#include <string_view>

#include "setup/setup_state.h"

void showHelp(Setup& setup);
void showHelpSection(Setup& setup, std::string_view key);
