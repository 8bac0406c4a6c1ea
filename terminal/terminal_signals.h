// What the program's signal handlers do with the terminal while a program holds it: give it
// back as found, take it again after Ctrl-Z, wake the wait for a key. The handlers themselves,
// and what each signal does, are in common/program_signals. Everything here that a handler
// calls is async-signal-safe: it writes bytes prepared beforehand and sets the terminal's modes.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "common/program_signals.h"

struct TerminalHold {
    int fd = -1;
    termios original{};         // the modes as found
    termios program{};          // the modes the program runs in
    std::string takeBytes;      // what sets the terminal up again after Ctrl-Z
    std::string giveBackBytes;  // what leaves it as found
    bool waitsForKeys = false;  // a stop signal ends the wait for a key instead of the program
};

void holdTerminal(const TerminalHold& hold);
// Puts the handling without a terminal back. A stop signal that came and was not taken stays
// recorded for runProgram.
void releaseTerminal();
// The bytes that leave the terminal as found, once the program has changed more of it.
void setGiveBackBytes(std::string_view bytes);
// Sets the terminal's modes back as found and writes the give-back bytes; async-signal-safe.
void giveTerminalBack();

// Readable when a signal has come; drain it before waiting again.
int wakeupDescriptor();
void drainWakeups();
