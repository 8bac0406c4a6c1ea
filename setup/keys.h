// Key reading and the single-line text entry field of the settings program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "setup/setup_state.h"

// Scan codes of the extended keys the program acts on.
namespace scan {
constexpr uint8_t shiftTab = 0x0F;
constexpr uint8_t f1 = 0x3B;
constexpr uint8_t f3 = 0x3D;
constexpr uint8_t f5 = 0x3F;
constexpr uint8_t f7 = 0x41;
constexpr uint8_t home = 0x47;
constexpr uint8_t up = 0x48;
constexpr uint8_t left = 0x4B;
constexpr uint8_t right = 0x4D;
constexpr uint8_t end = 0x4F;
constexpr uint8_t down = 0x50;
}  // namespace scan

// Character codes of the plain keys the program acts on.
namespace charCode {
constexpr uint8_t backspace = 8;
constexpr uint8_t enter = 13;
}  // namespace charCode

// Waits for one key press and stores it in `event`.
void readKeyEvent(Setup& setup, KeyEvent& event);
// Text entry at (entryColumn, entryRow); at most maxLen - 1 characters. No text when F3 ended it.
std::optional<std::string> editTextField(Setup& setup, int maxLen);
