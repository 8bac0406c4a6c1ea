// The custom colour screen: the four colours of the custom scheme (settings lines 6 to 9), each
// stepped through a cycle of nine colour names by Enter.
#pragma once

#include "setup/setup_state.h"

// Sets activeScreen to 2 and draws the header and the four colour items.
void drawColourScreen(SetupState& setup);
// Moves the highlight until Enter, F3 or F5. Enter steps the selected colour and returns; F3 and
// F5 return at once, with the cursor hidden. currentKey holds the key that ended it.
void runColourSelection(SetupState& setup);
