#include "terminal/real_terminal.h"

// Until the console is shown, the programs run on Windows as they do without a terminal.
std::unique_ptr<Terminal> openRealTerminal(ScreenUse) {
    return nullptr;
}
