/*
 * Opens no terminal: openTtyTerminal returns nullptr for either screen use.
 */
#include "common/tty_terminal.h"

std::unique_ptr<Terminal> openTtyTerminal(ScreenUse) { return nullptr; }
