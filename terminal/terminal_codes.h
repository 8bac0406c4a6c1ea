// What a terminal understands, as the byte strings to send: built from its terminfo description,
// or the ANSI codes of an xterm where there is none.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

// How the PC's characters go out: as Unicode (UTF-8), or, where the terminal's character set is
// not UTF-8 or it draws box drawing characters two columns wide, frames in the terminal's
// line-drawing set and every other glyph as a close ASCII stand-in; or, where even the
// line-drawing set is drawn wide (GNU screen with cjkwidth on), everything in ASCII.
enum class GlyphSet { unicode, lineDrawing, ascii };

struct TerminalCodes {
    std::vector<std::string> moveTo;  // [row * screenColumns + column], 0-based
    // Any cell of a terminal larger than the PC's screen, 0-based.
    std::function<std::string(int row, int column)> moveAnywhere;
    std::array<std::string, 256> colours;  // selects the colours of a PC attribute
    std::array<std::string, 256> glyphs;   // shows a code page 437 character in one column
    std::string resetColours;
    std::string clearScreen;  // blanks everything in the current colours, cursor top-left
    std::string hideCursor;
    std::string normalCursor;  // visible again
    // Asks the terminal which cursor style is in force (DECRQSS for DECSCUSR); empty where the
    // question is not asked.
    std::string cursorStyleRequest;
    // Only once the terminal has answered that question: a blinking underline, and the style it
    // answered, given back on the way out. Empty otherwise: no shape is ever set.
    std::string underlineCursor;
    std::string userCursorShape;
    // Alternate screen, keypad transmit mode, mouse reporting and bracketed paste, and back.
    std::string enterFullScreen;
    std::string leaveFullScreen;
    std::string lineDrawingOn;  // sent once, so that the line-drawing set can be switched to
    // Erasing runs of blanks: to the end of the line, and n cells ([n]; empty where missing).
    std::string eraseToLineEnd;
    std::vector<std::string> eraseCells;
    // Whether an erased cell shows attribute a exactly as a written blank would.
    std::array<bool, 256> erasesAs{};
    // Around the bottom-right cell, so that writing it does not scroll the screen; `skip` where
    // the terminal can do neither.
    std::string bottomRightBefore, bottomRightAfter;
    bool skipBottomRight = false;
    bool reportsMouse = false;
    // On the normal screen, the normal attribute 0x07 is the terminal's own colours, so that
    // output there looks like any other program's.
    bool normalInOwnColours = false;
};

// An xterm-like terminal of `colourCount` colours: also what an unknown TERM is taken for.
TerminalCodes ansiTerminalCodes(int colourCount, bool normalInOwnColours);
// The codes of the terminfo description loaded for the terminal (loadTerminfo), or the ANSI
// ones where none is loaded. `term` is the terminal's name, for what its description leaves out.
TerminalCodes terminalCodes(std::string_view term, bool normalInOwnColours);
// Whether the loaded description can place the cursor; no description counts as an xterm.
bool describedTerminalPlacesCursor();
// Chooses how characters go out; Unicode is the default of both builders above.
void useGlyphSet(TerminalCodes& codes, GlyphSet set);
// Whether the user's locale (setlocale(LC_CTYPE, "")) has UTF-8 for its character set.
bool localeIsUtf8();
// Once the terminal has answered which cursor style is in force (DECSCUSR's parameter): the
// cursor is shown as the PC's blinking underline, and that style is given back.
void useAnsweredCursorStyle(TerminalCodes& codes, std::string_view style);
