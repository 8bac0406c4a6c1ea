/*
 * Ties the settings program together. runSetup loads konphig.sys into the state's settings lines
 * once, then repeats drawing the header and settings items and running the settings selection,
 * with no exit of its own; it leaves only by the ProgramEnd raised on quitting, saving or a
 * run-time error. setupProgram supplies the help and version text, and refuseWithoutTerminal
 * reports why no terminal can be used.
 */
#include "setup/program.h"

#include <cstdio>

#include "common/run_error.h"
#include "setup/header.h"
#include "setup/settings_file.h"
#include "setup/settings_screen.h"

void runSetup(SetupState& setup) {
    // A fresh SetupState has no pop-up window open.
    setTextMode(setup.console, 3);
    // Cleared before the loop, so no save is pending when the first selection starts.
    setup.saveRequested = false;
    setup.settingsLines = loadSettings();
    for (;;) {
        // Each pass redraws the header and every item before the next selection.
        drawScreenHeader(setup.console);
        drawSettingsItems(setup);
        runSettingsSelection(setup);
    }
}

void runSetup(Console& console, Terminal& terminal) {
    SetupState setup(console, terminal);
    runSetup(setup);
}

ProgramDescription setupProgram() {
    return {"vtwcfg",
            "Usage: vtwcfg\n"
            "Edits konphig.sys, the Varnock Tickers Workbench settings, in the current directory\n"
            "on a full-screen terminal of at least 80 x 25.\n"
            "Keys: arrows, Home and End move; Enter toggles or selects; F1 help; F3 quits\n"
            "without saving; F5 saves and quits. Esc and a digit is that F-key (Esc 3 is F3).\n"
            "Files: konphig.sys in the current directory; help from vtwcfg.hlp, in the current\n"
            "directory or along PATH.\n"
            "Options: --help, --version (each as the only argument).\n"};
}

int refuseWithoutTerminal(NoTerminalReason why) {
    std::fputs(why == NoTerminalReason::cannotPlaceCursor
                   ? "vtwcfg: needs a full-screen terminal that can place the cursor (check "
                     "TERM).\n"
                   : "vtwcfg: needs a terminal; it has no controlling terminal to run on.\n",
               stderr);
    return 1;
}
