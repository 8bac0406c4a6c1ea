#include "setup/program.h"

#include "common/run_error.h"
#include "setup/header.h"
#include "setup/settings_file.h"
#include "setup/settings_screen.h"

void runSetup(SetupState& setup) {
    // A fresh SetupState has no pop-up window open.
    setTextMode(setup.console, 3);
    setup.saveRequested = false;
    setup.settingsLines = loadSettings();
    for (;;) {
        drawScreenHeader(setup.console);
        drawSettingsItems(setup);
        runSettingsSelection(setup);
    }
}

void runSetup(Console& console, Terminal& terminal) {
    SetupState setup(console, terminal);
    runSetup(setup);
}
