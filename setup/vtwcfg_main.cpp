#include "common/platform.h"
#include "setup/program.h"
#include "terminal/tty_terminal.h"

int main(int argc, char** argv) {
    if (auto answered = answerStandardOption(argc, argv, setupProgram())) return *answered;
    NoTerminalReason why{};
    auto tty = openTtyTerminal(ScreenUse::fullScreen, &why);
    if (!tty) return refuseWithoutTerminal(why);
    Console console;
    return runProgram([&] { runSetup(console, *tty); }, [&] { tty.reset(); });
}
