// The settings screen: five items over the settings lines, the selection loop with its function
// keys, and what Enter does on each item.
#pragma once

#include <cstdint>
#include <string_view>

#include "setup/setup_state.h"

constexpr uint8_t promptAttr = 4;  // red on black

// Sets activeScreen to 1 and draws the five items and the restart notice.
void drawSettingsItems(SetupState& setup);
// Moves the highlight until Enter, then carries out the selected item's Enter action. F3 quits,
// F5 saves and quits (ProgramEnd). Once saveRequested is set, returns after every key instead.
void runSettingsSelection(SetupState& setup);
// Writes `text` (at most 78 characters) at column 42 of `row` in attribute 4 and leaves the cursor
// at column 60 of that row.
void showPrompt(Console& console, std::string_view text, int row);
