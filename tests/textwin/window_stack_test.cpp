/*
 * Checks the window stack against a painted text screen. Each test fills every cell with a
 * row-dependent attribute and a varying character, then opens and closes windows. It compares
 * frame characters, attributes, the console's window, cursor and attribute, and the whole screen
 * against snapshots taken earlier. Frames are told apart by their box characters: double for the
 * active window, single for a covered one. The memory test makes each memory request of an open
 * fail in turn and checks the run-time error stop.
 */
#include "textwin/window_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_error.h"
#include "tests/support/console_checks.h"
#include "tests/support/memory_failure.h"

namespace {

// Double-line box characters of the active window's frame: the four corners plus the horizontal
// and vertical edges.
constexpr uint8_t dtl = 0xC9, dh = 0xCD, dtr = 0xBB, dv = 0xBA, dbl = 0xC8, dbr = 0xBC;
// The single-line counterparts, drawn when a newer window covers this one.
constexpr uint8_t stl = 0xDA, sh = 0xC4, str = 0xBF, sv = 0xB3, sbl = 0xC0, sbr = 0xD9;

// Screen cells by 1-based screen column and row.
ScreenCell at(const Console& console, int column, int row) {
    // cellAt takes 0-based coordinates, so screen column 1, row 1 is cell 0, 0.
    return cellAt(console, column - 1, row - 1);
}

// A text screen with something in every cell, the cursor in the middle and a text attribute
// that no window uses.
void paintScreen(Console& console) {
    setTextMode(console, 3);
    for (int row = 1; row <= screenRows; ++row) {
        // Each row gets its own attribute, 1 to 25, so a cell restored to the wrong row shows up
        // as a changed attribute.
        console.textAttr = static_cast<uint8_t>(row);
        // (row * 7 + column) % 75 gives characters from '0' onwards that differ from one cell to
        // the next, so a shifted restore is caught.
        for (int column = 1; column <= screenColumns; ++column)
            writeText(console, std::string(1, static_cast<char>('0' + (row * 7 + column) % 75)));
    }
    // The cursor and the attribute 0x2A are what a window must save on opening and give back on
    // closing.
    gotoXY(console, 33, 12);
    console.textAttr = 0x2A;
}

// The frame of the rectangle in the given look, the title left out.
void expectFrame(const Console& console, int left, int top, int right, int bottom, bool active,
                 uint8_t frameAttr) {
    // Only the top edge is left out, since a title may break it; callers check that row
    // themselves.
    const uint8_t tl = active ? dtl : stl, h = active ? dh : sh, tr = active ? dtr : str,
                  v = active ? dv : sv, bl = active ? dbl : sbl, br = active ? dbr : sbr;
    EXPECT_EQ(at(console, left, top), (ScreenCell{tl, frameAttr}));
    EXPECT_EQ(at(console, right, top), (ScreenCell{tr, frameAttr}));
    EXPECT_EQ(at(console, left, bottom), (ScreenCell{bl, frameAttr}));
    EXPECT_EQ(at(console, right, bottom), (ScreenCell{br, frameAttr}));
    for (int column = left + 1; column < right; ++column)
        EXPECT_EQ(at(console, column, bottom), (ScreenCell{h, frameAttr})) << column;
    for (int row = top + 1; row < bottom; ++row) {
        EXPECT_EQ(at(console, left, row), (ScreenCell{v, frameAttr})) << row;
        EXPECT_EQ(at(console, right, row), (ScreenCell{v, frameAttr})) << row;
    }
}

TEST(WindowStack, HelpWindowGeometryAndColours) {
    Console console;
    paintScreen(console);
    Console before = console;
    WindowStack stack;
    openHelpWindow(console, stack, " Help Screen ");

    // The help rectangle is 61 wide, so the 13-character title starts at (61 - 13) / 2 + 1 = 25
    // inside the frame. That is screen column 10 + 25 - 1 = 34, and the title ends at 46.
    expectFrame(console, 10, 7, 70, 20, true, 0x7E);
    EXPECT_EQ(rowText(console, 7, 34, 13), " Help Screen ");
    // On the top edge, title cells carry the title attribute 0x71; the rest of the edge stays
    // double horizontal lines in 0x7E.
    for (int column = 11; column <= 69; ++column) {
        bool title = column >= 34 && column <= 46;
        EXPECT_EQ(at(console, column, 7).attr, title ? 0x71 : 0x7E) << column;
        if (!title) {
            EXPECT_EQ(at(console, column, 7).ch, dh) << column;
        }
    }
    // openHelpWindow clears the inside with blanks in the help text attribute.
    for (int row = 8; row <= 19; ++row)
        for (int column = 11; column <= 69; ++column)
            EXPECT_EQ(at(console, column, row), (ScreenCell{' ', 0x70}));
    for (int row = 1; row <= screenRows; ++row)  // nothing outside the rectangle
        for (int column = 1; column <= screenColumns; ++column)
            if (column < 10 || column > 70 || row < 7 || row > 20) {
                ASSERT_EQ(at(console, column, row), at(before, column, row));
            }

    // The console window is held 0-based: {10, 7, 68, 18} is screen columns 11 to 69, rows 8 to
    // 19, the inside of the frame.
    EXPECT_EQ(console.window, (WindowRect{10, 7, 68, 18}));
    EXPECT_EQ(console.cursorX, 10);  // screen column 11, row 8
    EXPECT_EQ(console.cursorY, 7);
    EXPECT_EQ(console.textAttr, 0x70);
    EXPECT_EQ(openWindowCount(stack), 1);

    for (int i = 0; i < 30; ++i) {  // wraps and scrolls inside
        writeText(console, "help text that runs on and on and on, past the right edge.");
        writeLineEnd(console);
    }
    // Closing restores the saved cells of the whole rectangle, frame included, so the scrolled
    // text leaves no trace and paintScreen's cursor, window and attribute return.
    closeWindow(console, stack);
    expectSameConsole(console, before);
    EXPECT_EQ(openWindowCount(stack), 0);
}

TEST(WindowStack, OpenWindowLeavesTheCursorOnTheFrameCorner) {
    Console console;
    paintScreen(console);
    WindowStack stack;
    // Rectangle 5,4-30,9 has its inside at screen columns 6 to 29, rows 5 to 8, which is {5, 4,
    // 28, 7} 0-based.
    openWindow(console, stack, 5, 4, 30, 9, "t", 0x1F, 0x1E);
    EXPECT_EQ(console.window, (WindowRect{5, 4, 28, 7}));
    // Cursor 4, 3 (0-based) is screen column 5, row 4, the frame's top-left corner; drawing the
    // frame does not move it.
    EXPECT_EQ(console.cursorX, 4);
    EXPECT_EQ(console.cursorY, 3);
    // openWindow leaves the text attribute as it was; only openHelpWindow sets one.
    EXPECT_EQ(console.textAttr, 0x2A);
}

TEST(WindowStack, TitlesAreCutAndCentred) {
    const std::string seventy =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*";
    struct Case {
        const char* name;
        int left, right;
        std::string title;
        int firstColumn;  // screen column of the title's first character
        std::string shown;
    };
    // First case: width 61 and 12 characters give (61 - 12) / 2 + 1 = 25, screen column 34, with
    // 23 edge cells to the left and 24 to the right. Second: 70 characters are cut to 63, then to
    // 59 (61 - 2), starting at inside column 2, screen column 11. Third: across 1-80 the cut to 63
    // gives (80 - 63) / 2 + 1 = 9. Fourth: width 10 leaves room for 8, starting at screen column
    // 21.
    const std::vector<Case> cases = {
        {"odd leftover: the extra blank falls right", 10, 70, "twelve chars", 34, "twelve chars"},
        {"wider than the window: first w - 2 characters", 10, 70, seventy, 11,
         seventy.substr(0, 59)},
        {"more than 63 characters: first 63", 1, 80, seventy, 9, seventy.substr(0, 63)},
        {"exactly w - 2", 20, 29, "12345678", 21, "12345678"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Console console;
        paintScreen(console);
        WindowStack stack;
        openWindow(console, stack, static_cast<uint8_t>(test.left), 3,
                   static_cast<uint8_t>(test.right), 12, test.title, 0x71, 0x7E);
        int last = test.firstColumn + static_cast<int>(test.shown.size()) - 1;
        EXPECT_EQ(rowText(console, 3, test.firstColumn, static_cast<int>(test.shown.size())),
                  test.shown);
        for (int column = test.left + 1; column < test.right; ++column) {
            bool title = column >= test.firstColumn && column <= last;
            ScreenCell expected{dh, 0x7E};
            if (title)
                expected = {static_cast<uint8_t>(test.title[column - test.firstColumn]), 0x71};
            EXPECT_EQ(at(console, column, 3), expected) << column;
        }
        // The corners are never overwritten, even by a title as wide as the room.
        EXPECT_EQ(at(console, test.left, 3), (ScreenCell{dtl, 0x7E}));
        EXPECT_EQ(at(console, test.right, 3), (ScreenCell{dtr, 0x7E}));
    }
}

TEST(WindowStack, EmptyTitleLeavesTheTopEdgeUnbroken) {
    Console console;
    paintScreen(console);
    WindowStack stack;
    // An empty title writes no cells, so the top edge stays whole.
    openWindow(console, stack, 10, 7, 70, 20, "", 0x71, 0x7E);
    expectFrame(console, 10, 7, 70, 20, true, 0x7E);
    for (int column = 11; column <= 69; ++column)
        EXPECT_EQ(at(console, column, 7), (ScreenCell{dh, 0x7E}));
}

TEST(WindowStack, LowerWindowTurnsInactiveAndBackWithEveryCoveredCellRestored) {
    Console console;
    paintScreen(console);
    WindowStack stack;
    openWindow(console, stack, 5, 3, 50, 15, " Lower ", 0x1F, 0x1E);
    // The lower window gets content and a moved cursor of its own, so the snapshot shows whether
    // closing the upper window brings them back.
    console.textAttr = 0x17;
    clearWindow(console);
    writeText(console, "text of the lower window");
    gotoXY(console, 4, 6);
    Console lowerOpen = console;

    // The upper rectangle overlaps the lower one at columns 30 to 50, rows 10 to 15, so its saved
    // cells include part of the lower window's single frame.
    openWindow(console, stack, 30, 10, 75, 22, " Upper ", 0x4F, 0x4E);
    EXPECT_EQ(openWindowCount(stack), 2);
    // The lower window's uncovered frame: single lines, its title in the frame attribute.
    EXPECT_EQ(at(console, 5, 3), (ScreenCell{stl, 0x1E}));
    EXPECT_EQ(at(console, 50, 3), (ScreenCell{str, 0x1E}));
    EXPECT_EQ(at(console, 5, 15), (ScreenCell{sbl, 0x1E}));
    EXPECT_EQ(at(console, 6, 3), (ScreenCell{sh, 0x1E}));
    EXPECT_EQ(at(console, 5, 9), (ScreenCell{sv, 0x1E}));
    // The 7-character lower title in width 46 starts at (46 - 7) / 2 + 1 = 20, screen column 24.
    // While inactive it is drawn in the frame attribute 0x1E.
    EXPECT_EQ(rowText(console, 3, 24, 7), " Lower ");
    for (int column = 24; column <= 30; ++column) EXPECT_EQ(at(console, column, 3).attr, 0x1E);
    expectFrame(console, 30, 10, 75, 22, true, 0x4E);
    EXPECT_EQ(rowText(console, 10, 49, 7), " Upper ");

    console.textAttr = 0x4F;
    clearWindow(console);
    writeText(console, "upper");
    closeWindow(console, stack);
    EXPECT_EQ(openWindowCount(stack), 1);
    // Closing restores the single-frame cells under the upper window, then redraws the lower frame
    // double with its title attribute. The result therefore equals the snapshot taken before the
    // upper window opened.
    expectSameConsole(console, lowerOpen);

    closeWindow(console, stack);
    Console painted;
    paintScreen(painted);
    // With both windows closed, the screen and console match a freshly painted one.
    expectSameConsole(console, painted);
}

TEST(WindowStack, ClosingWithNothingOpenChangesNothing) {
    Console console;
    paintScreen(console);
    Console before = console;
    WindowStack stack;
    closeWindow(console, stack);
    // Both calls return at once on an empty stack.
    setWindowActive(console, stack, false);
    expectSameConsole(console, before);
    EXPECT_EQ(openWindowCount(stack), 0);
}

TEST(WindowStack, RectanglesThatCannotBeFramedOpenNothing) {
    struct Rect {
        int left, top, right, bottom;
    };
    // In order: left 0, top 0, right 81, bottom 26, left past right, top past bottom, width 2,
    // height 2.
    const std::vector<Rect> refused = {
        {0, 7, 70, 20},  {10, 0, 70, 20}, {10, 7, 81, 20}, {10, 7, 70, 26},
        {70, 7, 10, 20}, {10, 20, 70, 7}, {10, 7, 11, 20}, {10, 7, 70, 8},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message()
                     << r.left << "," << r.top << "-" << r.right << "," << r.bottom);
        Console console;
        paintScreen(console);
        WindowStack stack;
        openWindow(console, stack, 2, 2, 20, 6, "below", 0x1F, 0x1E);
        Console before = console;
        openWindow(console, stack, static_cast<uint8_t>(r.left), static_cast<uint8_t>(r.top),
                   static_cast<uint8_t>(r.right), static_cast<uint8_t>(r.bottom), "x", 0x71, 0x7E);
        expectSameConsole(console, before);  // the window below is still the active one
        EXPECT_EQ(openWindowCount(stack), 1);
    }

    Console console;
    paintScreen(console);
    WindowStack stack;
    // The whole screen is framable, and 3 by 3 is the smallest framable rectangle, leaving one
    // inside cell.
    openWindow(console, stack, 1, 1, 80, 25, "whole screen", 0x71, 0x7E);
    openWindow(console, stack, 10, 7, 12, 9, "smallest", 0x71, 0x7E);
    EXPECT_EQ(openWindowCount(stack), 2);
    // The inside of 10,7-12,9 is the single cell at screen column 11, row 8.
    EXPECT_EQ(console.window, (WindowRect{10, 7, 10, 7}));
}

TEST(WindowStack, FailedMemoryRequestStopsWith203AndDrawsNothingAfterIt) {
    // What the screen shows once the lower window has been redrawn inactive, the last drawing
    // before the new window's memory is requested.
    Console expected;
    paintScreen(expected);
    WindowStack expectedStack;
    openWindow(expected, expectedStack, 2, 2, 40, 12, "lower", 0x1F, 0x1E);
    setWindowActive(expected, expectedStack, false);

    const std::string longTitle = "a title too long to be stored inside the string itself";
    int failures = 0;
    // Each pass lets one more memory request succeed, so each request of the open fails in turn.
    // The loop stops at the first open that needs no failure.
    for (int allowed = 0;; ++allowed) {
        Console console;
        paintScreen(console);
        WindowStack stack;
        openWindow(console, stack, 2, 2, 40, 12, "lower", 0x1F, 0x1E);
        std::string report;
        int status = 0;
        failMemoryRequestAfter(allowed);
        try {
            openWindow(console, stack, 10, 7, 70, 20, longTitle, 0x71, 0x7E);
        } catch (const ProgramEnd& end) {
            status = end.exitStatus;
            report = end.report;
        }
        if (!memoryRequestFailed()) {
            EXPECT_EQ(openWindowCount(stack), 2);
            break;
        }
        ++failures;
        SCOPED_TRACE(allowed);
        EXPECT_EQ(status, 203);
        EXPECT_EQ(report, "Runtime error 203 at openWindow.");
        // Only the page is compared, because the console window may already hold the new rectangle
        // when the cell buffer request fails.
        EXPECT_EQ(console.colourPage, expected.colourPage);
        // The failed window never reaches the stack.
        EXPECT_EQ(openWindowCount(stack), 1);
    }
    EXPECT_GE(failures, 3);  // the window record, its title copy, its saved cells
}

}  // namespace
