#include "common/terminal.h"

#include "common/run_error.h"

KeyEvent NoTerminal::readKey(Console&) {
    // Nothing can ever be typed: end as a quit would, without saving anything.
    throw ProgramEnd{1, "No terminal to read keys from."};
}
