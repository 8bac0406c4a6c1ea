/*
 * Drives a Console, a text screen kept in memory, through mode setting, windows, writing and
 * cursor shape, then reads back cells, row text and the cursor. whereX, whereY and gotoXY count
 * from 1 inside the window. rowText takes a 1-based screen row and column, and cellAt takes a
 * 0-based column then row, so cellAt(console, 79, 24) is the last cell of an 80 by 25 screen.
 */
#include "common/console.h"

#include <gtest/gtest.h>

TEST(Console, TextModeClearsInNormalAttributeAndResets) {
    Console console;
    console.normAttr = 0x1F;
    console.textAttr = 0x4E;
    hideCursor(console);
    setTextMode(console, 3);
    // The mode change clears the screen in normAttr and makes it the text attribute too, replacing
    // 0x4E.
    EXPECT_EQ(cellAt(console, 79, 24), (ScreenCell{' ', 0x1F}));
    EXPECT_EQ(console.textAttr, 0x1F);
    EXPECT_EQ(console.window, WindowRect{});
    EXPECT_EQ(whereX(console), 1);
    EXPECT_EQ(whereY(console), 1);
    EXPECT_FALSE(cursorHidden(console));
}

TEST(Console, WritingWrapsAtTheWindowEdgeAndScrollsAtTheBottom) {
    Console console;
    setTextMode(console, 3);
    // Columns 11 to 69 and rows 8 to 19 give 69 - 11 + 1 = 59 columns and 19 - 8 + 1 = 12 rows.
    setWindow(console, 11, 8, 69, 19);  // 59 x 12
    console.textAttr = 0x70;
    clearWindow(console);
    writeText(console, std::string(59, 'a'));
    EXPECT_EQ(whereX(console), 1);  // the wrap happens as the last column is written
    EXPECT_EQ(whereY(console), 2);
    writeLineEnd(console);
    EXPECT_EQ(whereY(console), 3);
    for (int i = 0; i < 10; ++i) writeLineEnd(console);
    // From row 3, ten line ends would reach row 13; the last one scrolls instead, so the cursor
    // stays on row 12.
    EXPECT_EQ(whereY(console), 12);
    writeText(console, "z");
    writeLineEnd(console);  // on the bottom row: the window scrolls up
    EXPECT_EQ(whereY(console), 12);
    // z was written on window row 12, which is screen row 19; the scroll moved it up to screen row
    // 18.
    EXPECT_EQ(rowText(console, 18, 11, 1), "z");
    // At 0-based (10, 18), the first column of the bottom row, the line the scroll brought in is
    // blank in the text attribute 0x70.
    EXPECT_EQ(cellAt(console, 10, 18), (ScreenCell{' ', 0x70}));
    // Columns 10 and 70 (1-based), just outside the window, keep the 0x07 the mode change cleared
    // them with.
    EXPECT_EQ(cellAt(console, 9, 18), (ScreenCell{' ', 0x07}));  // outside: untouched
    EXPECT_EQ(cellAt(console, 69, 18), (ScreenCell{' ', 0x07}));
    EXPECT_EQ(rowText(console, 7, 11, 59), std::string(59, ' '));  // row above the window
}

TEST(Console, ControlBytesAreGlyphsNotActions) {
    Console console;
    setTextMode(console, 3);
    writeText(console, "\t\n\a\r");
    // Tab, line feed, bell and carriage return each fill one cell, so the cursor ends at column 5.
    EXPECT_EQ(rowText(console, 1, 1, 4), "\t\n\a\r");
    EXPECT_EQ(whereX(console), 5);
}

TEST(Console, PositionsOutsideTheWindowAreIgnored) {
    Console console;
    setTextMode(console, 3);
    gotoXY(console, 10, 5);
    gotoXY(console, 81, 1);
    gotoXY(console, 0, 3);
    // Column 81 lies past the 80-column screen and column 0 before it, so both calls leave the
    // cursor at 10, 5.
    EXPECT_EQ(whereX(console), 10);
    EXPECT_EQ(whereY(console), 5);
}

TEST(Console, OutputBeforeTheFirstClearIsKeptForATeletype) {
    Console console;
    writeText(console, "usage");
    writeLineEnd(console);
    // Nothing has cleared the screen yet, so the text and its line end collect as plain output;
    // the clear empties that output.
    EXPECT_EQ(console.teletypeOutput, "usage\n");
    clearWindow(console);
    writeText(console, "screen");
    EXPECT_EQ(console.teletypeOutput, "");
}

TEST(Console, CursorShapesOfTheBios) {
    Console console;
    setTextMode(console, 7);
    hideCursor(console);
    EXPECT_TRUE(cursorHidden(console));
    restoreCursor(console);
    EXPECT_EQ(console.cursorStart, 11);
    EXPECT_EQ(console.cursorEnd, 12);
    setTextMode(console, 3);
    hideCursor(console);
    restoreCursor(console);
    EXPECT_EQ(console.cursorStart, 6);
    EXPECT_EQ(console.cursorEnd, 7);
}

TEST(Console, VideoModeChoosesThePage) {
    Console console;
    setTextMode(console, 7);
    writeText(console, "m");
    // Mode 7 writes into monoPage, so colourPage keeps its blank.
    EXPECT_EQ(console.monoPage[0], 'm');
    EXPECT_EQ(console.colourPage[0], ' ');
}
