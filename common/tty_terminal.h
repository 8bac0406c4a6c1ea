// The real terminal: the console model shown on the controlling terminal (/dev/tty), keys read
// from it. Closing it (destroying it) leaves the terminal as it was found.
#pragma once

#include <memory>

#include "common/terminal.h"

enum class ScreenUse {
    normalScreen,  // CAPTX: output stays visible after the program ends
    fullScreen,    // vtwcfg: the alternate screen, 80 x 25 at its top-left corner
};

// Nullptr when the program has no controlling terminal.
std::unique_ptr<Terminal> openTtyTerminal(ScreenUse use);
