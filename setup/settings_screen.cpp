/*
 * Draws the settings screen's five items and restart notice, runs its selection loop, and carries
 * out Enter on the highlighted item. drawSettingsItems and runSettingsSelection both build the
 * item text from the current settings lines, so an edited value shows once the items are rebuilt.
 * Enter on items 1 to 4 edits settings lines in memory, and item 5 opens the custom colour screen.
 * F3 ends the program without saving, and F5 saves the settings lines first.
 */
#include "setup/settings_screen.h"

#include <array>

#include "common/run_error.h"
#include "setup/colour_screen.h"
#include "setup/keys.h"
#include "setup/selection.h"
#include "setup/settings_file.h"

namespace {

constexpr int settingsItemCount = 5;
constexpr std::array<std::string_view, settingsItemCount> settingsLabels = {
    "Program Sounds........", "Graphics Mode.........",  "Graphics Color........",
    "Text Editor...........", "Go To Custom Color Menu",
};
constexpr std::string_view restartNotice = "You must restart the program to activate changes.";
constexpr int noticeColumn = 10;
constexpr int noticeRow = 18;

constexpr std::string_view editorPrompt = "Enter Editor Name:        ";
constexpr int editorRow = 14;
constexpr int editorMaxLen = 13;  // admits 12 characters
constexpr std::size_t promptLength = 78;
constexpr int promptColumn = 42;
constexpr int promptCursorColumn = 60;

constexpr std::array<std::string_view, 2> soundsCycle = {"ON", "OFF"};
constexpr std::array<std::string_view, 4> graphicsModeCycle = {"AUTO", "CGA-HI RES", "EGA-VGA",
                                                               "HERC-MONO"};
constexpr std::string_view defaultScheme = "DEFAULT";
constexpr std::string_view customScheme = "CUSTOM";

std::array<std::string, settingsItemCount> buildSettingsItems(SetupState& setup) {
    std::array<std::string, settingsItemCount> items;
    for (int k = 1; k <= 4; ++k)
        items[k - 1] = itemText(settingsLabels[k - 1], settingsLine(setup, k));
    items[4] = itemText(settingsLabels[4], "");
    return items;
}

// Saving comes before the text mode is set to 3. The function never returns, so the switch cases
// that call it need no break.
[[noreturn]] void quit(SetupState& setup, bool save) {
    if (save) saveSettings(setup.settingsLines);
    setTextMode(setup.console, 3);
    endProgram(0);
}

// A scheme line that reads neither DEFAULT nor CUSTOM leaves every line unchanged. Switching to
// CUSTOM copies the four stored custom colours into the in-force lines, and switching to DEFAULT
// writes fixed colours over them.
void switchColourScheme(SetupState& setup) {
    std::string& scheme = settingsLine(setup, line::colourScheme);
    if (scheme == defaultScheme) {
        scheme = customScheme;
        settingsLine(setup, line::borderInForce) = settingsLine(setup, line::customBorder);
        settingsLine(setup, line::firstPlotInForce) = settingsLine(setup, line::customFirstPlot);
        settingsLine(setup, line::secondPlotInForce) = settingsLine(setup, line::customSecondPlot);
        settingsLine(setup, line::volumePlotInForce) = settingsLine(setup, line::customVolumePlot);
    } else if (scheme == customScheme) {
        scheme = defaultScheme;
        settingsLine(setup, line::borderInForce) = "YELLOW";
        settingsLine(setup, line::firstPlotInForce) = "BLUE";
        settingsLine(setup, line::secondPlotInForce) = "RED";
        settingsLine(setup, line::volumePlotInForce) = "MAGENTA";
    }
}

// The entry field starts one column past where the prompt leaves the cursor, on the same row, in
// the selected attribute.
void enterEditorName(SetupState& setup) {
    showPrompt(setup.console, editorPrompt, editorRow);
    setup.console.textAttr = selectedAttr;
    setup.entryColumn = static_cast<uint8_t>(whereX(setup.console) + 1);
    setup.entryRow = static_cast<uint8_t>(whereY(setup.console));
    // An entry ended with F3 gives no text; the old name then stays.
    if (auto name = editTextField(setup, editorMaxLen))
        storeLine(setup.settingsLines, line::editorName, *name);
}

// The colour screen is drawn and run again until the key left in currentKey is an extended one.
void runColourScreen(SetupState& setup) {
    do {
        drawColourScreen(setup);
        runColourSelection(setup);
    } while (!setup.currentKey.extended);
}

// A selectedItem outside 1 to 5 does nothing.
void runEnterAction(SetupState& setup) {
    switch (setup.selectedItem) {
        case 1:
            stepThroughCycle(settingsLine(setup, line::sounds), soundsCycle);
            break;
        case 2:
            stepThroughCycle(settingsLine(setup, line::graphicsMode), graphicsModeCycle);
            break;
        case 3:
            switchColourScheme(setup);
            break;
        case 4:
            enterEditorName(setup);
            break;
        case 5:
            runColourScreen(setup);
            break;
    }
}

}  // namespace

// Setting activeScreen to 1 marks the settings screen as the one shown.
void drawSettingsItems(SetupState& setup) {
    setup.activeScreen = 1;
    const auto items = buildSettingsItems(setup);
    for (int k = 1; k <= settingsItemCount; ++k)
        writeItem(setup.console, k, items[k - 1], itemAttr);
    gotoXY(setup.console, noticeColumn, noticeRow);
    setup.console.textAttr = selectedAttr;
    writeText(setup.console, restartNotice);
}

void runSettingsSelection(SetupState& setup) {
    const auto items = buildSettingsItems(setup);
    // After F5 ended an editor-name entry, every key only redraws; Enter no longer acts.
    switch (runSelection(setup, setup.selectedItem, items, setup.saveRequested)) {
        case SelectionEnd::f3:
            quit(setup, false);
        case SelectionEnd::f5:
            quit(setup, true);
        case SelectionEnd::anyKey:
            return;
        case SelectionEnd::enter:
            break;
    }
    // The cursor is restored before the action, which may write a prompt and read typed text.
    restoreCursor(setup.console);
    runEnterAction(setup);
}

void showPrompt(Console& console, std::string_view text, int row) {
    console.textAttr = promptAttr;
    gotoXY(console, promptColumn, row);
    // substr keeps a shorter text whole, so only text past 78 characters is cut.
    writeText(console, text.substr(0, promptLength));
    gotoXY(console, promptCursorColumn, row);
}
