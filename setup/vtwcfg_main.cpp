#include <cstdio>

#include "common/platform.h"
#include "common/program_file.h"
#include "setup/help.h"
#include "setup/program.h"
#include "terminal/tty_terminal.h"

namespace {
constexpr char needsFullScreen[] =
    "vtwcfg: needs a full-screen terminal that can place the cursor (check TERM).\n";
}  // namespace

int main(int, char** argv) {
    Console console;
    auto tty = openTtyTerminal(ScreenUse::fullScreen);
    if (!tty) {
        std::fputs(needsFullScreen, stderr);
        return 1;
    }
    SetupState setup(console, *tty);
    setup.helpDataFolders = installedDataFolders(programFile(argv[0]));
    return runProgram([&] { runSetup(setup); }, [&] { tty.reset(); });
}
