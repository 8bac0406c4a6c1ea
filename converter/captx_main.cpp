#include "common/platform.h"
#include "converter/converter.h"
#include "terminal/tty_terminal.h"

int main(int argc, char** argv) {
    if (auto answered = answerStandardOption(argc, argv, converterProgram())) return *answered;
    Console console;
    NoTerminal noTerminal;
    auto tty = openTtyTerminal(ScreenUse::normalScreen);
    Terminal& terminal = tty ? *tty : noTerminal;
    return runProgram([&] { runConverter(console, terminal, joinCommandTail(argc, argv)); },
                      [&] {
                          terminal.show(console);
                          tty.reset();
                      });
}
