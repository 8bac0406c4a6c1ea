// The state that the settings program's screens share. It lives in one place, so that a test
// can start from a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/terminal.h"
#include "setup/settings_file.h"
#include "textwin/window_stack.h"

struct SetupState {
    Console& console;
    Terminal& terminal;
    SettingsLines settingsLines{};  // use settingsLine()
    KeyEvent currentKey;
    bool saveRequested = false;
    int16_t activeScreen = 1;        // 1 settings screen, 2 custom colour screen
    uint8_t selectedItem = 1;        // 1 to 5
    uint8_t selectedColourItem = 1;  // 1 to 4
    uint8_t entryColumn = 1;         // where the text entry field writes next
    uint8_t entryRow = 1;
    WindowStack windows;
    // Where the help file is looked for after PATH: the installation's data folders.
    std::vector<std::string> helpDataFolders;

    SetupState(Console& c, Terminal& t) : console(c), terminal(t) {}
};

// Settings line k, 1 to 20.
inline std::string& settingsLine(SetupState& setup, int k) {
    return setup.settingsLines[k - 1];
}
