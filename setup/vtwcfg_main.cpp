#include "common/platform.h"
#include "common/program_file.h"
#include "setup/help.h"
#include "setup/program.h"
#include "terminal/real_terminal.h"

int main(int argc, char** argv) {
    if (auto answered = answerStandardOption(argc, argv, setupProgram())) return *answered;
    NoTerminalReason why{};
    auto tty = openRealTerminal(ScreenUse::fullScreen, &why);
    if (!tty) return refuseWithoutTerminal(why);
    Console console;
    SetupState setup(console, *tty);
    setup.helpDataFolders = installedDataFolders(programFile(argv[0]));
    return runProgram([&] { runSetup(setup); }, [&] { tty.reset(); });
}
