#include "setup/program.h"

#include "common/run_error.h"
#include "setup/header.h"
#include "setup/settings_file.h"
#include "setup/settings_screen.h"

void runSetup(Setup& setup) {
    // A fresh Setup has no pop-up window open.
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
    Setup setup(console, terminal);
    runSetup(setup);
}
