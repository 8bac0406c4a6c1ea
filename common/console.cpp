/*
 * Keeps the text screen in two 32 KiB byte arrays, one per adapter, and writes cells, moves the
 * window and cursor, and changes modes on whichever array the video mode selects. Every cell goes
 * through cellOffset, laid out by the BIOS column count, and a cell past the page is dropped or
 * reads as a blank. Until the first clear, written text is also collected as teletype output.
 */
#include "common/console.h"

#include <algorithm>

namespace {

constexpr uint8_t blank = ' ';

bool cellInPage(std::size_t offset) {
    // Both the character and the attribute byte must fit: offset 0x7FFE passes, 0x7FFF does not.
    return offset + 1 < screenPageBytes;
}

std::size_t cellOffset(const Console& console, int x, int y) {
    // Only the low byte of the column count is used; with 80 columns, cell (2, 1) sits at (1 * 80
    // + 2) * 2 = 164.
    return (static_cast<std::size_t>(y) * (console.columns & 0xFF) + x) * 2;
}

void putCell(Console& console, int x, int y, ScreenCell cell) {
    std::size_t offset = cellOffset(console, x, y);
    if (!cellInPage(offset)) return;
    uint8_t* page = activePage(console);
    page[offset] = cell.ch;
    page[offset + 1] = cell.attr;
}

void fillRows(Console& console, int top, int bottom, ScreenCell cell) {
    for (int y = top; y <= bottom; ++y)
        for (int x = console.window.left; x <= console.window.right; ++x)
            putCell(console, x, y, cell);
}

void scrollUp(Console& console) {
    const WindowRect& w = console.window;
    // Rows are copied top to bottom, so each source row is read before it is overwritten; the
    // bottom row is then blanked in the current text attribute.
    for (int y = w.top; y < w.bottom; ++y)
        for (int x = w.left; x <= w.right; ++x) putCell(console, x, y, cellAt(console, x, y + 1));
    fillRows(console, w.bottom, w.bottom, {blank, console.textAttr});
}

void nextRow(Console& console) {
    // The row advances only inside the window; at the bottom row the window scrolls instead.
    console.cursorX = console.window.left;
    if (console.cursorY < console.window.bottom)
        ++console.cursorY;
    else
        scrollUp(console);
}

void clearWholePage(Console& console, uint8_t attr) {
    uint8_t* page = activePage(console);
    for (std::size_t i = 0; i + 1 < screenPageBytes; i += 2) {
        page[i] = blank;
        page[i + 1] = attr;
    }
}

}  // namespace

Console::Console() {
    // Both pages start blank in light grey on black, so either mode first shows an empty screen.
    for (auto* page : {&colourPage, &monoPage})
        for (std::size_t i = 0; i < screenPageBytes; i += 2) {
            (*page)[i] = blank;
            (*page)[i + 1] = 0x07;
        }
}

uint8_t* activePage(Console& console) {
    return console.videoMode == monochromeMode ? console.monoPage.data()
                                               : console.colourPage.data();
}

const uint8_t* activePage(const Console& console) {
    return console.videoMode == monochromeMode ? console.monoPage.data()
                                               : console.colourPage.data();
}

ScreenCell cellAt(const Console& console, int x, int y) {
    std::size_t offset = cellOffset(console, x, y);
    if (!cellInPage(offset)) return {};
    const uint8_t* page = activePage(console);
    return {page[offset], page[offset + 1]};
}

std::string rowText(const Console& console, int row, int from, int length) {
    std::string text;
    // Converts the 1-based row and column to the 0-based ones cellAt takes.
    for (int x = from - 1; x < from - 1 + length; ++x)
        text += static_cast<char>(cellAt(console, x, row - 1).ch);
    return text;
}

void setTextMode(Console& console, uint8_t mode) {
    // The mode is stored first, so the clear and restoreCursor act on the new mode's page and
    // cursor shape.
    console.videoMode = mode;
    console.columns = screenColumns;
    console.window = WindowRect{};
    console.textAttr = console.normAttr;
    console.snowCheck = false;
    clearWholePage(console, console.normAttr);
    console.cursorX = 0;
    console.cursorY = 0;
    restoreCursor(console);
    console.screenCleared = true;
}

void setWindow(Console& console, int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || left > right || top > bottom || right > screenColumns ||
        bottom > screenRows)
        return;
    // Stored 0-based: setWindow(c, 1, 1, 80, 25) gives {0, 0, 79, 24}, the default window.
    console.window = {static_cast<uint8_t>(left - 1), static_cast<uint8_t>(top - 1),
                      static_cast<uint8_t>(right - 1), static_cast<uint8_t>(bottom - 1)};
    gotoXY(console, 1, 1);
}

void setWindow(Console& console, WindowRect rect) {
    setWindow(console, rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1);
}

void clearWindow(Console& console) {
    fillRows(console, console.window.top, console.window.bottom, {blank, console.textAttr});
    console.cursorX = console.window.left;
    console.cursorY = console.window.top;
    console.screenCleared = true;
    // After the first clear, teletype output stops being collected, and whatever was collected is
    // dropped.
    console.teletypeOutput.clear();
}

void gotoXY(Console& console, int column, int row) {
    int x = console.window.left + column - 1;
    int y = console.window.top + row - 1;
    // Window-relative: in a window whose left is 10, gotoXY(c, 1, 1) sets cursorX to 10.
    if (column < 1 || row < 1 || x > console.window.right || y > console.window.bottom) return;
    console.cursorX = static_cast<uint8_t>(x);
    console.cursorY = static_cast<uint8_t>(y);
}

int whereX(const Console& console) {
    return console.cursorX - console.window.left + 1;
}
int whereY(const Console& console) {
    return console.cursorY - console.window.top + 1;
}

void writeText(Console& console, std::string_view text) {
    if (!console.screenCleared) console.teletypeOutput += text;
    for (char c : text) {
        putCell(console, console.cursorX, console.cursorY,
                {static_cast<uint8_t>(c), console.textAttr});
        // Writing at the window's right column moves the cursor straight to the next row, so it
        // never rests outside the window.
        if (console.cursorX < console.window.right)
            ++console.cursorX;
        else
            nextRow(console);
    }
}

void writeLineEnd(Console& console) {
    if (!console.screenCleared) console.teletypeOutput += '\n';
    nextRow(console);
}

void setCursorType(Console& console, uint8_t startLine, uint8_t endLine) {
    console.cursorStart = startLine;
    console.cursorEnd = endLine;
}

uint8_t getVideoMode(const Console& console) {
    return console.videoMode;
}

bool cursorHidden(const Console& console) {
    // Bit 5 (0x20) of the start line is the BIOS hidden-cursor bit.
    return (console.cursorStart & 0x20) != 0;
}

void hideCursor(Console& console) {
    // The end line is not significant; it is passed on as it stands.
    setCursorType(console, 0x20, console.cursorEnd);
}

void restoreCursor(Console& console) {
    if (getVideoMode(console) == monochromeMode)
        setCursorType(console, 11, 12);
    else
        setCursorType(console, 6, 7);
}
