// Shows the console model on a terminal: the bytes that bring what the terminal shows up to date
// with the model, and none when nothing changed. Pure: the terminal writes the bytes out.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

// What the terminal understands, as the byte strings to send.
struct TerminalCodes {
    std::vector<std::string> moveTo;       // [row * screenColumns + column], 0-based
    std::array<std::string, 256> colours;  // selects the colours of a PC attribute
    std::string resetColours;
    std::string clearScreen;  // blanks everything in the current colours, cursor top-left
    std::string hideCursor;
    std::string normalCursor;     // visible again
    std::string underlineCursor;  // a blinking underline; empty where the shape cannot be set
    std::string resetCursorShape;
    std::string enterFullScreen;  // alternate screen and keypad transmit mode
    std::string leaveFullScreen;
    // On the normal screen, the normal attribute 0x07 is the terminal's own colours, so that
    // output there looks like any other program's.
    bool normalInOwnColours = false;
};

// An xterm-like terminal of `colourCount` colours: also what an unknown TERM is taken for.
TerminalCodes ansiTerminalCodes(int colourCount, bool normalInOwnColours);
// The codes of the terminfo description loaded for the terminal (loadTerminfo), or the ANSI
// ones where none is loaded. `term` is the terminal's name, for its cursor shape.
TerminalCodes terminalCodes(std::string_view term, bool normalInOwnColours);

// What the terminal shows, as far as the program knows; -1 where it does not know.
struct TerminalShadow {
    std::array<int, screenColumns * screenRows> cells;  // character | attribute << 8
    int attr = -1;                                      // the colours it writes in
    int column = -1, row = -1;                          // its cursor
    int cursorVisible = -1;
    int columns = screenColumns, rows = screenRows;  // its size; cells beyond it are not drawn
    TerminalShadow() { cells.fill(-1); }
};

// Forgets what the terminal shows, so that the next presentScreen draws everything.
void forgetShadow(TerminalShadow& shadow);
// Clears the terminal in its own colours.
void clearTerminal(const TerminalCodes& codes, TerminalShadow& shadow, std::string& out);
// Appends what brings the terminal from `shadow` to the console's screen, cursor position and
// cursor visibility, and notes it in `shadow`. The cursor is placed where the model's cursor is,
// hidden or not, so that screen readers follow it.
void presentScreen(const TerminalCodes& codes, TerminalShadow& shadow, const Console& console,
                   std::string& out);
// Appends the console's teletype output as text at the terminal's cursor, line ends as CR LF,
// and empties it.
void presentTeletype(Console& console, std::string& out);
// Replaces the screen with a one-line notice, cut to the terminal's width.
void presentNotice(const TerminalCodes& codes, TerminalShadow& shadow, std::string_view notice,
                   std::string& out);
