// What the settings screen and the custom colour screen share: a list of items from column 20 of
// row 11 down, and the selection loop that moves a highlight over it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "setup/setup_state.h"

constexpr uint8_t itemAttr = 9;       // light blue on black
constexpr uint8_t selectedAttr = 15;  // white on black

// Label followed directly by value, cut to the 78 characters of an item.
std::string itemText(std::string_view label, std::string_view value);
// Writes item k (1-based) at column 20 of row 10 + k in `attr`, which becomes the text attribute.
void writeItem(Console& console, int k, std::string_view text, uint8_t attr);

// How a selection loop ended; currentKey still holds the key that ended it.
enum class SelectionEnd { enter, f3, f5, anyKey };

// The selection loop over `items`, with the cursor hidden: highlights item `selected`, reads a
// key into currentKey and, for an extended key, takes the highlight away, then moves `selected`
// (arrows, Home, End, wrapping around) or shows help (F1). Ends on Enter, F3 or F5, or with
// `endAfterEveryKey` after any key.
//
// The mouse: a click on an item selects it and a double click acts as Enter on it; a click on a
// key of the key line acts as that key (the wheel comes as Up and Down).
SelectionEnd runSelection(SetupState& setup, uint8_t& selected, std::span<const std::string> items,
                          bool endAfterEveryKey);
