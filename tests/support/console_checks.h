// Checks on the console model that tests of several folders make.
#pragma once

#include <gtest/gtest.h>

#include "common/console.h"

// Everything that a closed pop-up window must give back: the screen, the window, the cursor's
// position and shape, and the text attribute.
inline void expectSameConsole(const Console& actual, const Console& expected) {
    EXPECT_EQ(actual.colourPage, expected.colourPage);
    EXPECT_EQ(actual.window, expected.window);
    EXPECT_EQ(actual.cursorX, expected.cursorX);
    EXPECT_EQ(actual.cursorY, expected.cursorY);
    EXPECT_EQ(actual.textAttr, expected.textAttr);
    EXPECT_EQ(actual.cursorStart, expected.cursorStart);
    EXPECT_EQ(actual.cursorEnd, expected.cursorEnd);
}
