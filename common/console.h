// The PC text console as an in-memory model: screen memory, the BIOS data the programs read,
// the current window, cursor, and text attribute. Every screen of both programs is written
// here; a Terminal shows it to the user, and tests read it back cell by cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One character position of the text screen: code page 437 character, then attribute.
struct ScreenCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const ScreenCell&) const = default;
};

// The console's current window: 0-based screen coordinates, both corners inclusive.
struct WindowRect {
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t right = 79;
    uint8_t bottom = 24;
    bool operator==(const WindowRect&) const = default;
};

constexpr int screenColumns = 80;
constexpr int screenRows = 25;
// Each adapter's text memory is 32 KiB; a store beyond it goes nowhere, as on the bus.
constexpr std::size_t screenPageBytes = 0x8000;
constexpr uint8_t monochromeMode = 7;

struct Console {
    std::array<uint8_t, screenPageBytes> colourPage{};  // segment 0xB800
    std::array<uint8_t, screenPageBytes> monoPage{};    // segment 0xB000
    uint8_t videoMode = 3;                              // BIOS data 0x40:0x49
    uint16_t columns = screenColumns;                   // BIOS data 0x40:0x4A
    WindowRect window;
    uint8_t cursorX = 0;      // absolute screen column, 0-based
    uint8_t cursorY = 0;      // absolute screen row, 0-based
    uint8_t cursorStart = 6;  // bit 5 set: the cursor is hidden
    uint8_t cursorEnd = 7;
    uint8_t textAttr = 0x07;
    uint8_t normAttr = 0x07;  // a terminal's own colours stand for light grey on black
    bool snowCheck = false;   // no CGA behind a terminal
    // Until the screen is first cleared it still shows the terminal's own lines, so what is
    // written then also goes here, for a terminal to print at its cursor as a teletype would.
    bool screenCleared = false;
    std::string teletypeOutput;

    Console();
};

// Screen memory of the page that the video mode selects (0xB000 in mode 7, else 0xB800).
uint8_t* activePage(Console& console);
const uint8_t* activePage(const Console& console);
// The cell at 0-based screen column x, row y of the active page, laid out with the BIOS column
// count; a cell beyond the page reads as a blank.
ScreenCell cellAt(const Console& console, int x, int y);
// The text of screen row y (1-based) from column `from` (1-based), `length` characters long.
std::string rowText(const Console& console, int row, int from = 1, int length = screenColumns);

// Set text mode: clears the whole screen in the normal attribute, makes it the window, resets
// the text attribute and cursor. Mode 3 is 80 x 25 colour; mode 7 monochrome.
void setTextMode(Console& console, uint8_t mode);
// Restricts output to the rectangle (1-based, inclusive); an invalid one is ignored. The
// cursor goes to the window's top-left cell.
void setWindow(Console& console, int left, int top, int right, int bottom);
void setWindow(Console& console, WindowRect rect);
void clearWindow(Console& console);
// Window-relative cursor positions, 1-based; a position outside the window is ignored.
void gotoXY(Console& console, int column, int row);
int whereX(const Console& console);
int whereY(const Console& console);
// Writes every byte as its glyph in the text attribute; past the window's last column the text
// goes on at the start of the next row, and the window scrolls up below its bottom row.
void writeText(Console& console, std::string_view text);
void writeLineEnd(Console& console);

// BIOS video service 01h (set cursor type) and 0Fh (get video mode).
void setCursorType(Console& console, uint8_t startLine, uint8_t endLine);
uint8_t getVideoMode(const Console& console);
bool cursorHidden(const Console& console);
// The cursor operations both programs use.
void hideCursor(Console& console);
void restoreCursor(Console& console);
