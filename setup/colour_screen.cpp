/*
 * Draws the custom colour screen and runs its selection. Each of the four items joins a label with
 * the settings line it shows, and the items are rebuilt from the current settings lines before
 * drawing and before each selection. Enter on an item steps that line to the next name in a
 * nine-colour cycle; F3 and F5 leave the lines unchanged.
 */
#include "setup/colour_screen.h"

#include <array>
#include <string_view>

#include "setup/header.h"
#include "setup/keys.h"
#include "setup/selection.h"
#include "setup/settings_file.h"

namespace {

constexpr int colourItemCount = 4;
// All four labels are 22 characters wide, so the values line up in one column.
constexpr std::array<std::string_view, colourItemCount> colourLabels = {
    "Border Color..........",
    "First Plot Color......",
    "Second Plot Color.....",
    "Volume Plot Color.....",
};
constexpr std::array<std::string_view, 9> colourCycle = {
    "YELLOW", "WHITE", "BLUE", "GREEN", "CYAN", "BROWN", "RED", "MAGENTA", "LIGHTRED",
};

// Colour item k shows settings line 5 + k.
int lineOfColourItem(int k) {
    return line::customBorder - 1 + k;
}

std::array<std::string, colourItemCount> buildColourItems(SetupState& setup) {
    std::array<std::string, colourItemCount> items;
    for (int k = 1; k <= colourItemCount; ++k)
        items[k - 1] = itemText(colourLabels[k - 1], settingsLine(setup, lineOfColourItem(k)));
    return items;
}

}  // namespace

void drawColourScreen(SetupState& setup) {
    // showHelp reads this to choose the colour section of the help file.
    setup.activeScreen = 2;
    drawScreenHeader(setup.console);
    const auto items = buildColourItems(setup);
    for (int k = 1; k <= colourItemCount; ++k) writeItem(setup.console, k, items[k - 1], itemAttr);
}

void runColourSelection(SetupState& setup) {
    const auto items = buildColourItems(setup);
    // F3 and F5 only lead back to the settings screen, which alone saves and quits.
    if (runSelection(setup, setup.selectedColourItem, items, false) != SelectionEnd::enter) return;
    restoreCursor(setup.console);
    // std::find compares exactly, so a line holding a name outside the cycle, such as one in lower
    // case, stays unchanged.
    stepThroughCycle(settingsLine(setup, lineOfColourItem(setup.selectedColourItem)), colourCycle);
}
