// The Win32 console's records and the PC's: key and mouse records into PC key events as the
// BIOS delivered them, and the console model into the console's character cells. Pure, so that
// tests feed it records and read cells back; the console terminal does the reading and writing.
#pragma once

#include <windows.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/pc_keys.h"

// What the decoder keeps from one record to the next.
struct RecordDecoder {
    DWORD buttons = 0;     // the mouse buttons held at the last mouse record
    COORD origin{0, 0};    // the buffer cell where the model's top-left cell is shown
    bool resized = false;  // a window-size record came; the terminal clears it
};

// Appends the keys that the records stand for: key presses with their repeats, a left click (a
// double click as the console judged it), the wheel as Up and Down. Releases, motion, other
// buttons, focus and menu records mean nothing here.
void decodeRecords(RecordDecoder& decoder, std::span<const INPUT_RECORD> records,
                   std::vector<KeyEvent>& keys);

constexpr int screenCells = screenColumns * screenRows;
using ConsoleCells = std::array<CHAR_INFO, screenCells>;

// The model's active page as console cells: code page 437 as Unicode, the attribute bit for bit
// without the blink bit. `greyOnBlack` is what attribute 0x07 becomes (the user's own colours
// where the program writes on the user's screen).
void consoleCells(const Console& console, WORD greyOnBlack, ConsoleCells& cells);

// The part of one row that differs between what is shown and what is wanted.
struct RowSpan {
    SHORT row, first, last;  // 0-based, inclusive
    bool operator==(const RowSpan&) const = default;
};
// The changed part of each row, within `columns` x `rows` (the console's visible size).
std::vector<RowSpan> changedSpans(const ConsoleCells& shown, const ConsoleCells& wanted,
                                  int columns, int rows);
// A cell that matches no cell the model makes, so that everything counts as changed.
constexpr CHAR_INFO unknownCell{{0}, 0xFFFF};

// The console cursor for the model's: hidden with bit 5 of the start line, its size the share
// of the cell that the start and end lines cover.
CONSOLE_CURSOR_INFO consoleCursor(const Console& console);

// Text written at the cursor before the screen is first cleared, as the console prints it: code
// page 437 glyphs, line ends as CR LF.
std::wstring teletypeText(std::string_view text);
