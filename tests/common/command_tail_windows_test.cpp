// Names on Windows are Unicode: the DOS cut counts characters, and the screen shows each through
// code page 437.
#include <gtest/gtest.h>

#include "common/command_tail.h"

TEST(CommandTailWindows, NamesAreCutToTwelveCharactersNotBytes) {
    struct Case {
        const char* name;
        const char* cut;
    } cases[] = {
        {"ibm.dmp", "ibm.dmp"},
        {"abcdefghi.STK", "abcdefghi.ST"},
        {"K\xc3\xbcrsverlauf.DMP", "K\xc3\xbcrsverlauf."},                 // ü is one character
        {"\xe6\xa0\xaa\xe4\xbb\xb7.DMP", "\xe6\xa0\xaa\xe4\xbb\xb7.DMP"},  // 株价.DMP
        {"\xf0\x9f\x93\x88"
         "abcdefghijkl",
         "\xf0\x9f\x93\x88"
         "abcdefghijk"},  // a pair is one
    };
    for (const auto& c : cases) EXPECT_EQ(dosFileName(c.name), c.cut) << c.name;
}

TEST(CommandTailWindows, NamesAreShownInCodePage437WhereItHasTheGlyph) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"ETR97.DMP", "ETR97.DMP"},
        {"K\xc3\xbcrs.DMP", "K\x81rs.DMP"},              // ü
        {"\xc2\xa3\xc3\xa9\xc3\xb1", "\x9c\x82\xa4"},    // £ é ñ
        {"\xe2\x82\xac\xf0\x9f\x93\x88.DMP", "??.DMP"},  // € and a chart: no glyph
    };
    for (const auto& c : cases) EXPECT_EQ(nameOnScreen(c.name), c.shown) << c.name;
}
