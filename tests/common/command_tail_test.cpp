#include "common/command_tail.h"

#include <gtest/gtest.h>

TEST(CommandTail, SplitsAtEveryCharacterUpToBlank) {
    struct Case {
        const char* tail;
        std::vector<std::string> params;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"ibm.dmp ibm", {"ibm.dmp", "ibm"}},
        {"  ibm.dmp \t  ibm  ", {"ibm.dmp", "ibm"}},
        {"\"my file\" ibm", {"\"my", "file\"", "ibm"}},
        {"a\x01"
         "b\x1f"
         "c",
         {"a", "b", "c"}},
        {"IBM.DMP Ibm", {"IBM.DMP", "Ibm"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandTail(c.tail), c.params) << c.tail;
}

TEST(CommandTail, JoinsArgumentsWithSingleBlanks) {
    const char* argv[] = {"CAPTX", "my file", "ibm"};
    EXPECT_EQ(joinCommandTail(3, argv), "my file ibm");
    EXPECT_EQ(splitCommandTail(joinCommandTail(3, argv)).size(), 3u);
}

TEST(CommandTail, FileNamesAreCutToTwelveCharacters) {
    struct Case {
        const char* name;
        const char* cut;
    } cases[] = {
        {"", ""},
        {"ibm.dmp", "ibm.dmp"},
        {"abcdefgh.STK", "abcdefgh.STK"},
        {"abcdefghi.STK", "abcdefghi.ST"},
        {"a-very-long-capture.dmp", "a-very-long-"},
    };
    for (const auto& c : cases) EXPECT_EQ(dosFileName(c.name), c.cut) << c.name;
}
