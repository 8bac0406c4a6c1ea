#include "common/terminal.h"

#include <cstdio>

#include "common/run_error.h"

KeyEvent NoTerminal::readKey(Console&) {
    // Nothing can ever be typed: end as a quit would, without saving anything.
    throw ProgramEnd{1, "No terminal to read keys from."};
}

void NoTerminal::show(const Console& console) {
    const std::string& text = console.teletypeOutput;
    if (printed >= text.size()) return;
    std::fwrite(text.data() + printed, 1, text.size() - printed, stdout);
    std::fflush(stdout);
    printed = text.size();
}
