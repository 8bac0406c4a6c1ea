/*
 * Opens a full-screen terminal and runs setup on it, with a callback that releases it; without
 * such a terminal, prints an error and returns 1.
 */
#include <cstdio>

#include "common/platform.h"
#include "setup/program.h"
#include "terminal/real_terminal.h"

namespace {
constexpr char needsFullScreen[] =
    "vtwcfg: needs a full-screen terminal that can place the cursor (check TERM).\n";
}  // namespace

int main() {
    Console console;
    auto tty = openRealTerminal(ScreenUse::fullScreen);
    if (!tty) {
        std::fputs(needsFullScreen, stderr);
        return 1;
    }
    return runProgram([&] { runSetup(console, *tty); }, [&] { tty.reset(); });
}
