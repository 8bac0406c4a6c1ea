// Direct access to the cells of the text screen, relative to the console's current window. The
// page, the row width and the window are read afresh at every call; nothing is cached.
#include "textwin/screen_memory.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace {

// Where one row of cells lies in screen memory. Cells from `inPage` on lie beyond the page:
// stores there go nowhere and reads give a blank, as on an adapter whose memory ends there.
struct ScreenRow {
    std::size_t offset = 0;  // byte offset of the row's first cell in the page
    int count = 0;
    int inPage = 0;
    bool synchronised = false;  // snowCheck: every store waits for a display retrace
};

// The start cell and the clipped count of a run on one row, in screen coordinates.
struct RunStart {
    int x = 0;
    int y = 0;
    int count = 0;
};

// A CGA shows snow when its memory is written outside a retrace; the store would wait for the
// start of one with interrupts off. A terminal has no such adapter, so there is nothing to wait
// for, but the stores keep the order of that path.
void waitForRetrace() {}

ScreenRow locateRow(const Console& console, int x, int y, int count) {
    ScreenRow row;
    row.offset = (static_cast<std::size_t>(y) * (console.columns & 0xFF) + x) * 2;
    row.count = std::max(count, 0);
    if (row.offset < screenPageBytes)
        row.inPage =
            static_cast<int>(std::min<std::size_t>(row.count, (screenPageBytes - row.offset) / 2));
    row.synchronised = console.snowCheck;
    return row;
}

// Each cell is taken from its source first, then the retrace is waited for, then the cell is
// stored; the same cells result with snowCheck on or off.
template <typename TakeCell, typename StoreCell>
void transferRow(const ScreenRow& row, TakeCell take, StoreCell store) {
    for (int i = 0; i < row.count; ++i) {
        ScreenCell cell = take(i);
        if (row.synchronised) waitForRetrace();
        store(i, cell);
    }
}

// Transfers `cellOf(i)` into the row's cells on the screen.
template <typename CellOf>
void storeRow(Console& console, const ScreenRow& row, CellOf cellOf) {
    uint8_t* page = activePage(console);
    transferRow(row, cellOf, [&](int i, ScreenCell cell) {
        if (i >= row.inPage) return;
        page[row.offset + 2 * i] = cell.ch;
        page[row.offset + 2 * i + 1] = cell.attr;
    });
}

// Positions are window-relative and 1-based; the screen position is taken in 8-bit terms, so a
// sum beyond 255 lies outside the window like any other position right of or below it.
std::optional<RunStart> clipRun(const WindowRect& window, uint8_t column, uint8_t row,
                                std::size_t count) {
    int x = window.left + column - 1;
    int y = window.top + row - 1;
    if (column == 0 || row == 0 || x > window.right || y > window.bottom || count == 0) return {};
    return RunStart{x, y, static_cast<int>(std::min<std::size_t>(count, window.right - x + 1))};
}

int windowWidth(const WindowRect& window) {
    return std::max(window.right - window.left + 1, 0);
}
int windowHeight(const WindowRect& window) {
    return std::max(window.bottom - window.top + 1, 0);
}

// Calls rowStep for every row of the current window, top to bottom, each the window's width.
template <typename RowStep>
void forEachWindowRow(const Console& console, RowStep rowStep) {
    const WindowRect& window = console.window;
    for (int y = window.top; y <= window.bottom; ++y)
        rowStep(locateRow(console, window.left, y, windowWidth(window)));
}

}  // namespace

void writeTextAt(Console& console, uint8_t column, uint8_t row, std::string_view text,
                 uint8_t attr) {
    text = text.substr(0, 255);  // the longest text the operation takes
    auto start = clipRun(console.window, column, row, text.size());
    if (!start) return;
    storeRow(console, locateRow(console, start->x, start->y, start->count), [&](int i) {
        return ScreenCell{static_cast<uint8_t>(text[i]), attr};
    });
}

void writeCharRun(Console& console, uint8_t column, uint8_t row, uint8_t count, uint8_t ch,
                  uint8_t attr) {
    auto start = clipRun(console.window, column, row, count);
    if (!start) return;
    storeRow(console, locateRow(console, start->x, start->y, start->count), [&](int) {
        return ScreenCell{ch, attr};
    });
}

void fillWindow(Console& console, uint8_t ch, uint8_t attr) {
    forEachWindowRow(console, [&](const ScreenRow& row) {
        storeRow(console, row, [&](int) { return ScreenCell{ch, attr}; });
    });
}

void saveWindowCells(const Console& console, uint8_t* buffer) {
    const uint8_t* page = activePage(console);
    forEachWindowRow(console, [&](const ScreenRow& row) {
        transferRow(
            row,
            [&](int i) {
                if (i >= row.inPage) return ScreenCell{};
                return ScreenCell{page[row.offset + 2 * i], page[row.offset + 2 * i + 1]};
            },
            [&](int, ScreenCell cell) {
                *buffer++ = cell.ch;
                *buffer++ = cell.attr;
            });
    });
}

void restoreWindowCells(Console& console, const uint8_t* buffer) {
    forEachWindowRow(console, [&](const ScreenRow& row) {
        storeRow(console, row, [&](int) {
            ScreenCell cell{buffer[0], buffer[1]};
            buffer += 2;
            return cell;
        });
    });
}

uint16_t windowCellsSize(const Console& console) {
    return static_cast<uint16_t>(windowWidth(console.window) * windowHeight(console.window) * 2);
}
