/*
 * Runs CAPTX with its console model shown on the real terminal, or on NoTerminal when none opens.
 */
#include "common/platform.h"
#include "converter/converter.h"
#include "terminal/real_terminal.h"

int main(int argc, char** argv) {
    Console console;
    NoTerminal noTerminal;
    auto tty = openRealTerminal(ScreenUse::normalScreen);
    Terminal& terminal = tty ? *tty : noTerminal;
    return runProgram([&] { runConverter(console, terminal, processCommandTail(argc, argv)); },
                      [&] {
                          // The last console is shown first, since tty.reset destroys what
                          // terminal may refer to.
                          terminal.show(console);
                          tty.reset();
                      });
}
