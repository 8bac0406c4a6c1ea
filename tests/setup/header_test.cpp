/*
 * Paints every cell with x, leaves a stray attribute in force, draws the screen header, and checks
 * the whole screen cell by cell, then the cursor and attribute it leaves behind.
 */
#include "setup/header.h"

#include <gtest/gtest.h>

TEST(ScreenHeader, DrawsBarKeyLineAndHintOnAClearedScreen) {
    Console console;
    setTextMode(console, 3);
    for (int r = 1; r <= screenRows; ++r) {
        gotoXY(console, 1, r);
        writeText(console, std::string(r == screenRows ? 79 : 80, 'x'));
    }
    // Cells the header clears must come out in this attribute 9, not in one of the header's own.
    console.textAttr = 9;  // in force from the screen drawn before

    drawScreenHeader(console);

    // 16 + 39 + 25 here and 4 + 9 + 16 + 9 + 14 + 17 + 11 below each make the full 80 columns.
    const std::string titleBar =
        std::string(16, ' ') + "Varnock Tickers Workbench Setup Program" + std::string(25, ' ');
    const std::string keyLine = std::string(4, ' ') + "F1 = Help" + std::string(16, ' ') +
                                "F3 = quit" + std::string(14, ' ') + "F5 = save changes" +
                                std::string(11, ' ');
    const std::string hint = "Use \x18\x19. [Enter] toggles or selects";
    ASSERT_EQ(titleBar.size(), 80u);
    ASSERT_EQ(keyLine.size(), 80u);
    ASSERT_EQ(hint.size(), 34u);
    for (int y = 0; y < screenRows; ++y)
        for (int x = 0; x < screenColumns; ++x) {
            ScreenCell expected{' ', 9};
            if (y == 0) expected = {static_cast<uint8_t>(titleBar[x]), 0x1E};
            if (y == 23) expected = {static_cast<uint8_t>(keyLine[x]), 0x1E};
            if (y == 3 && x >= 19 && x < 53) expected = {static_cast<uint8_t>(hint[x - 19]), 3};
            EXPECT_EQ(cellAt(console, x, y), expected) << "column " << x + 1 << " row " << y + 1;
        }
    EXPECT_EQ(rowText(console, 1, 17, 39), "Varnock Tickers Workbench Setup Program");
    EXPECT_EQ(rowText(console, 24, 53, 17), "F5 = save changes");
    EXPECT_EQ(cellAt(console, 23, 3).ch, 24);
    EXPECT_EQ(cellAt(console, 24, 3).ch, 25);
    // The cursor rests just past the 34-character hint, at column 54 of row 4, with the hint's
    // attribute 3 still in force.
    EXPECT_EQ(whereX(console), 54);
    EXPECT_EQ(whereY(console), 4);
    EXPECT_EQ(console.textAttr, 3);
}
