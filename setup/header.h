// The header that both screens of the settings program are drawn on: title bar, key line and hint.
#pragma once

#include <cstdint>

#include "common/console.h"
#include "common/pc_keys.h"

constexpr uint8_t barAttr = 0x1E;  // yellow on blue: title bar and key line
constexpr uint8_t hintAttr = 3;    // cyan on black

// Clears the screen in the text attribute in force and draws the title bar (row 1), the key line
// (row 24) and the hint (row 4). Leaves the text attribute 3 and the cursor right after the hint.
void drawScreenHeader(Console& console);

// The key whose label in the key line (row 24) covers this cell: F1, F3 or F5; else no key (a
// blank KeyEvent).
KeyEvent keyLineKeyAt(int column, int row);
