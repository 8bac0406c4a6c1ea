// The real terminal: the console model shown to the user and keys read from them, on POSIX
// through the controlling terminal (/dev/tty, real_terminal_posix.cpp), on Windows through the
// console the program runs in (CONIN$ and CONOUT$, real_terminal_windows.cpp). Closing it
// (destroying it) leaves the terminal as it was found: its modes, cursor, colours and, after the
// full screen, the main screen (on Windows: the user's screen buffer, the console's input modes
// with quick-edit, and the cursor's size and visibility).
//
// While it is open, Ctrl-C, SIGTERM and SIGHUP end the program with exit status 128 + signal
// (on Windows Ctrl-C and Ctrl-Break as SIGINT, closing the window as SIGHUP): a conversion
// (normal screen) ends at once with its unfinished plot file removed; the settings program (full
// screen) ends from readKey, which throws ProgramEnd, so that the program's main gives the
// terminal back as on any other way out. On POSIX, Ctrl-Z gives the terminal back and `fg`
// brings the screen back; a crash gives it back before the program dies.
#pragma once

#include <memory>

#include "common/terminal.h"

enum class ScreenUse {
    // CAPTX: output stays visible after the program ends. Until the console is first cleared,
    // its output is printed at the terminal's cursor and scrolls like any program's.
    normalScreen,
    // vtwcfg: the alternate screen (on Windows a screen buffer of its own), 80 x 25 at its
    // top-left corner; a smaller terminal shows a notice instead until it is made large enough.
    fullScreen,
};

// Nullptr when the program has no controlling terminal (on Windows no console, as for a
// service) or, on POSIX, one that cannot place the cursor, and for the normal screen also when
// the program runs in the background; `why` then says which. Only one may be open at a time.
std::unique_ptr<Terminal> openRealTerminal(ScreenUse use, NoTerminalReason* why = nullptr);
