#include <cstdio>

#include "common/platform.h"
#include "setup/program.h"
#include "terminal/tty_terminal.h"

int main() {
    Console console;
    auto tty = openTtyTerminal(ScreenUse::fullScreen);
    if (!tty) {
        std::fprintf(stderr, "vtwcfg: needs a terminal to run in.\n");
        return 1;
    }
    return runProgram([&] { runSetup(console, *tty); }, [&] { tty.reset(); });
}
