// The progress screen of a conversion: its texts and where they stand, all from column 10.
//
//   row 5   Converting <capture> from Dow Jones screen capture
//   row 6   to Varnock Tickers Workbench data format.File not found.   (only without a capture)
//   row 8   Sorting..... <busy mark>
//   row 10  Done!
#pragma once

#include <string_view>

#include "common/console.h"

// Clears the screen and writes rows 5 and 6; the cursor stays behind row 6's text.
void showConversionStart(Console& console, std::string_view sourceName);
// "File not found." and a line end at the cursor: behind row 6's text.
void showFileNotFound(Console& console);
void showSorting(Console& console);
// The busy mark right behind "Sorting..... ", with the cursor hidden.
void drawBusyMark(Console& console, char mark);
// "Done!" and a line end, and the cursor in its usual shape again.
void showDone(Console& console);
