/*
 * Tests window-relative writes, fills, saves and restores on a Console's screen memory. Each test
 * paints a pattern on both the colour and the monochrome page, keeps a copy, runs its writes and
 * compares the pages with the copy. changedCells reports each differing colour-page cell, so an
 * expected list names every cell a write may touch and no others, while the monochrome page is
 * compared whole. The cases cover clipping to the window, choosing the page by video mode, row
 * width from the column count, the snow check, and windows reaching past the page's end.
 */
#include "textwin/screen_memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A screen whose every cell differs from its neighbours, so that a cell moved or written by
// mistake shows.
void paintPattern(Console& console) {
    // Two bytes per cell, character then attribute.
    for (std::size_t i = 0; i < screenPageBytes; i += 2) {
        console.colourPage[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
        // The attribute runs from 1 to 0x7F and is never zero; cell 127 starts the cycle again at
        // 1.
        console.colourPage[i + 1] = static_cast<uint8_t>((i / 2) % 0x7F + 1);
        console.monoPage[i] = static_cast<uint8_t>('a' + (i / 2) % 26);
        // Lower case letters on 0x07 here, so a write that lands on the wrong page shows in a
        // whole-page comparison.
        console.monoPage[i + 1] = 0x07;
    }
}

// x and y are 0-based screen column and row; the defaulted == lets EXPECT_EQ compare whole vectors
// of these.
struct ChangedCell {
    int x;
    int y;
    ScreenCell cell;
    bool operator==(const ChangedCell&) const = default;
};

// Found by googletest to print a ChangedCell when an expectation fails.
void PrintTo(const ChangedCell& c, std::ostream* os) {
    *os << "(" << c.x << "," << c.y << ")=" << int(c.cell.ch) << "/" << int(c.cell.attr);
}

// Every cell of the 80-column page that differs between the two screens.
std::vector<ChangedCell> changedCells(const Console& before, const Console& after) {
    std::vector<ChangedCell> changed;
    for (std::size_t i = 0; i < screenPageBytes; i += 2) {
        if (before.colourPage[i] == after.colourPage[i] &&
            before.colourPage[i + 1] == after.colourPage[i + 1])
            continue;
        // Byte offset to cell index to position, e.g. byte 1282 is cell 641, which is column 1 of
        // row 8.
        int cell = static_cast<int>(i / 2);
        changed.push_back({cell % 80, cell / 80, {after.colourPage[i], after.colourPage[i + 1]}});
    }
    return changed;
}

// The help window's inside: screen columns 11 to 69, rows 8 to 19, 59 x 12 cells.
constexpr WindowRect helpInside{10, 7, 68, 18};

// write uses the window's 1-based coordinates, while expected holds 0-based screen positions:
// writeTextAt(c, 1, 1, ...) in helpInside lands on screen cell (10, 7).
struct WriteCase {
    const char* name;
    WindowRect window;
    std::function<void(Console&)> write;
    std::vector<ChangedCell> expected;
};

TEST(ScreenMemory, WritesStartInsideTheWindowAndAreCutAtItsRightEdge) {
    const std::vector<WriteCase> cases = {
        {"text at the window's top-left cell",
         helpInside,
         [](Console& c) { writeTextAt(c, 1, 1, "Hi", 0x71); },
         {{10, 7, {'H', 0x71}}, {11, 7, {'i', 0x71}}}},
        {"text on the last column writes its first character only",
         helpInside,
         [](Console& c) { writeTextAt(c, 59, 12, "xyz", 0x4E); },
         {{68, 18, {'x', 0x4E}}}},
        {"text one column beyond the window",
         helpInside,
         [](Console& c) { writeTextAt(c, 60, 1, "x", 0x4E); },
         {}},
        {"text one row below the window",
         helpInside,
         [](Console& c) { writeTextAt(c, 1, 13, "x", 0x4E); },
         {}},
        {"column 0", helpInside, [](Console& c) { writeTextAt(c, 0, 1, "x", 0x4E); }, {}},
        {"row 0", helpInside, [](Console& c) { writeCharRun(c, 1, 0, 3, 'x', 0x4E); }, {}},
        {"empty text", helpInside, [](Console& c) { writeTextAt(c, 1, 1, "", 0x4E); }, {}},
        {"run of 0", helpInside, [](Console& c) { writeCharRun(c, 1, 1, 0, 'x', 0x4E); }, {}},
        {"run longer than the rest of the row",
         helpInside,
         [](Console& c) { writeCharRun(c, 57, 2, 200, '*', 0x1F); },
         {{66, 8, {'*', 0x1F}}, {67, 8, {'*', 0x1F}}, {68, 8, {'*', 0x1F}}}},
        {"text longer than the rest of the row",
         helpInside,
         [](Console& c) { writeTextAt(c, 58, 3, "abcdef", 0x1F); },
         {{67, 9, {'a', 0x1F}}, {68, 9, {'b', 0x1F}}}},
        // 70 + 250 - 1 is beyond 255: outside, not wrapped round to screen column 63.
        {"column whose screen position passes 255",
         WindowRect{70, 0, 79, 24},
         [](Console& c) { writeTextAt(c, 250, 1, "x", 0x4E); },
         {}},
        {"row whose screen position passes 255",
         WindowRect{0, 20, 79, 24},
         [](Console& c) { writeCharRun(c, 1, 240, 1, 'x', 0x4E); },
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Console console;
        paintPattern(console);
        console.window = test.window;
        // Cursor and text attribute get distinct values so the checks below show that no write
        // moves the cursor or takes console.textAttr in place of its own attribute.
        console.cursorX = 3;
        console.cursorY = 4;
        console.textAttr = 0x2A;
        Console before = console;
        test.write(console);
        // Only the colour page is compared cell by cell; the monochrome page must come out
        // unchanged as a whole.
        EXPECT_EQ(changedCells(before, console), test.expected);
        EXPECT_EQ(console.monoPage, before.monoPage);
        EXPECT_EQ(console.cursorX, 3);
        EXPECT_EQ(console.cursorY, 4);
        EXPECT_EQ(console.textAttr, 0x2A);
    }
}

TEST(ScreenMemory, FillWindowCoversExactlyTheWindow) {
    Console console;
    paintPattern(console);
    console.window = helpInside;
    Console before = console;
    fillWindow(console, 0xB1, 0x70);
    auto changed = changedCells(before, console);
    ASSERT_EQ(changed.size(), 59u * 12u);
    for (const auto& c : changed) {
        EXPECT_TRUE(c.x >= 10 && c.x <= 68 && c.y >= 7 && c.y <= 18) << c.x << "," << c.y;
        EXPECT_EQ(c.cell, (ScreenCell{0xB1, 0x70}));
    }
}

TEST(ScreenMemory, SavedCellsComeBackExactly) {
    Console console;
    paintPattern(console);
    // The corners are 1-based and inclusive: columns 10 to 70 and rows 7 to 20 give 61 x 14 cells,
    // 1708 bytes at two per cell.
    setWindow(console, 10, 7, 70, 20);  // 61 x 14
    ASSERT_EQ(windowCellsSize(console), 1708);
    Console before = console;

    // Four spare bytes of 0xEE past the window's size reveal any write beyond it.
    std::vector<uint8_t> buffer(1708 + 4, 0xEE);
    saveWindowCells(console, buffer.data());
    // Top row first, each from its left cell, rows back to back; nothing beyond the size.
    EXPECT_EQ(buffer[0], before.colourPage[(6 * 80 + 9) * 2]);
    EXPECT_EQ(buffer[1], before.colourPage[(6 * 80 + 9) * 2 + 1]);
    // The second row starts 61 cells, 122 bytes, after the first.
    EXPECT_EQ(buffer[122], before.colourPage[(7 * 80 + 9) * 2]);
    // Offset 1706 is the last cell, 0-based screen column 69 of row 19.
    EXPECT_EQ(buffer[1706], before.colourPage[(19 * 80 + 69) * 2]);
    EXPECT_EQ(std::vector<uint8_t>(buffer.end() - 4, buffer.end()), std::vector<uint8_t>(4, 0xEE));

    fillWindow(console, 'z', 0x4F);
    writeTextAt(console, 1, 1, "scribble", 0x1E);
    restoreWindowCells(console, buffer.data());
    EXPECT_EQ(console.colourPage, before.colourPage);
}

TEST(ScreenMemory, VideoModeSevenWritesTheMonochromePage) {
    for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
        SCOPED_TRACE(int(mode));
        Console console;
        paintPattern(console);
        console.videoMode = mode;
        Console before = console;
        writeTextAt(console, 2, 3, "M", 0x0F);
        auto& written = mode == 7 ? console.monoPage : console.colourPage;
        auto& untouched = mode == 7 ? console.colourPage : console.monoPage;
        // With the default window, window cell (2, 3) is screen column 1 of row 2.
        EXPECT_EQ(written[(2 * 80 + 1) * 2], 'M');
        EXPECT_EQ(written[(2 * 80 + 1) * 2 + 1], 0x0F);
        EXPECT_EQ(untouched, mode == 7 ? before.colourPage : before.monoPage);
    }
}

TEST(ScreenMemory, RowWidthComesFromTheLowByteOfTheColumnCount) {
    Console console;
    console.columns = 40;
    writeTextAt(console, 1, 2, "R", 0x0F);
    // At 40 columns the second row starts at cell 40, byte 80.
    EXPECT_EQ(console.colourPage[40 * 2], 'R');

    // 0x0150 has low byte 0x50, which is 80.
    console.columns = 0x0150;  // high byte ignored: 80 columns
    writeTextAt(console, 1, 2, "S", 0x0F);
    EXPECT_EQ(console.colourPage[80 * 2], 'S');
}

TEST(ScreenMemory, SnowCheckGivesTheSameCells) {
    // The same sequence of save, fill, clipped text, overlong run, snapshot, restore and write,
    // returning the final page and the snapshot so both runs are compared.
    auto drawAll = [](bool snowCheck) {
        Console console;
        paintPattern(console);
        console.snowCheck = snowCheck;
        setWindow(console, 5, 3, 60, 18);
        std::vector<uint8_t> saved(windowCellsSize(console));
        saveWindowCells(console, saved.data());
        fillWindow(console, '.', 0x17);
        writeTextAt(console, 50, 2, "a text cut at the edge", 0x1E);
        writeCharRun(console, 3, 16, 99, 0xCD, 0x7E);
        std::vector<uint8_t> middle(windowCellsSize(console));
        saveWindowCells(console, middle.data());
        restoreWindowCells(console, saved.data());
        writeTextAt(console, 1, 1, "top", 0x70);
        return std::make_pair(console.colourPage, middle);
    };
    EXPECT_EQ(drawAll(true), drawAll(false));
}

TEST(ScreenMemory, NothingIsStoredBeyondThePage) {
    // A window far larger than the page: every row past the page's end writes nowhere, and the
    // monochrome page next to the colour page in memory stays as it was.
    Console console;
    paintPattern(console);
    // With 255 columns and a 256 x 256 window, most of the window lies past the 80 x 25 page, yet
    // the page's last cell is still inside it.
    console.columns = 255;
    console.window = {0, 0, 255, 255};
    Console before = console;
    fillWindow(console, '#', 0x4F);
    EXPECT_EQ(console.monoPage, before.monoPage);
    EXPECT_EQ(console.colourPage[screenPageBytes - 2], '#');

    // Large enough for the cells of any window up to 256 x 256.
    std::vector<uint8_t> buffer(256 * 256 * 2);
    saveWindowCells(console, buffer.data());
    restoreWindowCells(console, buffer.data());
    writeCharRun(console, 1, 255, 255, '!', 0x4F);
    writeTextAt(console, 200, 200, "beyond", 0x4F);
    EXPECT_EQ(console.monoPage, before.monoPage);
}

}  // namespace
