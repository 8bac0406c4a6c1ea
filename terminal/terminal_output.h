// Shows the console model on a terminal: the bytes that bring what the terminal shows up to date
// with the model, and none when nothing changed. Pure: the terminal writes the bytes out.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/pc_keys.h"
#include "terminal/terminal_codes.h"

// What the terminal shows, as far as the program knows; -1 where it does not know.
struct TerminalShadow {
    std::array<int, screenColumns * screenRows> cells;  // character | attribute << 8
    int attr = -1;                                      // the colours it writes in
    int column = -1, row = -1;                          // its cursor
    int cursorVisible = -1;
    int columns = screenColumns, rows = screenRows;  // its size; cells beyond it are not drawn
    std::size_t teletypeShown = 0;  // how much of the console's teletype output it has printed
    TerminalShadow() { cells.fill(-1); }
};

// Forgets what the terminal shows, so that the next presentScreen draws everything.
void forgetShadow(TerminalShadow& shadow);
// Clears the terminal in its own colours.
void clearTerminal(const TerminalCodes& codes, TerminalShadow& shadow, std::string& out);
// Clears the terminal for the full screen: in its own colours, and where it is larger than the
// PC's screen, the cells beyond that are blank on black (attribute 0x07).
void clearFullScreen(const TerminalCodes& codes, TerminalShadow& shadow, std::string& out);
// Appends what brings the terminal from `shadow` to the console's screen, cursor position and
// cursor visibility, and notes it in `shadow`. The cursor is placed where the model's cursor is,
// hidden or not, so that screen readers follow it. Runs of blanks go out as the terminal's erase
// codes where those are shorter.
void presentScreen(const TerminalCodes& codes, TerminalShadow& shadow, const Console& console,
                   std::string& out);
// Appends the console's teletype output that the terminal has not printed yet as text at its
// cursor, line ends as CR LF.
void presentTeletype(const TerminalCodes& codes, TerminalShadow& shadow, const Console& console,
                     std::string& out);
// Replaces the screen with a notice, its words wrapped to the terminal's width.
void presentNotice(const TerminalCodes& codes, TerminalShadow& shadow, std::string_view notice,
                   std::string& out);
// What the full screen shows instead of a clipped screen on a terminal of `columns` x `rows`.
std::string tooSmallNotice(int columns, int rows);
// Keys typed while the notice stands would act blindly on a screen the user cannot see: they are
// dropped, except that F3 quits without saving, as on the settings screen (ProgramEnd, status 0).
void takeKeysUnderNotice(std::vector<KeyEvent>& keys);
// The notice's lines at `width` columns: whole words, and a word wider than a line cut.
std::vector<std::string> wrapWords(std::string_view text, int width);
