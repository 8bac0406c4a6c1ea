// Key reading and the single-line text entry field of the settings program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/pc_keys.h"
#include "setup/setup_state.h"

// Waits for one key press and stores it in `event`. Pasted text is passed over.
void readKeyEvent(SetupState& setup, KeyEvent& event);
// Text entry at (entryColumn, entryRow); at most maxLen - 1 characters. No text when F3 ended it.
// Pasted characters go in as typed; pasted control codes are dropped.
std::optional<std::string> editTextField(SetupState& setup, int maxLen);
