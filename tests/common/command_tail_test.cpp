/*
 * Tests the command-tail helpers against tables of input and expected output. splitCommandTail
 * breaks at runs of space and control characters and nothing else, so quotes stay inside the
 * pieces and case is kept. joinCommandTail joins the arguments after the program's name with
 * single spaces, and tailAfterProgramName drops the program's name, quoted or not, from a whole
 * Windows command line.
 */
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
    // argv[0] is the program's name and is left out.
    EXPECT_EQ(joinCommandTail(3, argv), "my file ibm");
    // Joining adds no quotes, so "my file" splits back into two pieces, three in all.
    EXPECT_EQ(splitCommandTail(joinCommandTail(3, argv)).size(), 3u);
}

// Windows gives a program its command line whole; the tail is what follows the program's name.
TEST(CommandTail, WindowsCommandLineLosesItsProgramName) {
    struct Case {
        const char* line;
        const char* tail;
    } cases[] = {
        {"CAPTX ibm.dmp ibm", " ibm.dmp ibm"},
        {"CAPTX\tibm.dmp", "\tibm.dmp"},
        {"\"C:\\Program Files\\vtw\\CAPTX.exe\" ibm.dmp ibm", " ibm.dmp ibm"},
        {"\"C:\\vtw\\CAPTX.exe\"ibm.dmp ibm", "ibm.dmp ibm"},
        {"C:\\vtw\\CAPTX.exe   \"my file\" ibm", "   \"my file\" ibm"},
        {"CAPTX", ""},
        {"\"CAPTX ibm", ""},  // a quote never closed takes the whole line
        {"", ""},
    };
    // The tail keeps the blanks that follow the name, and a quoted name may run straight into the
    // tail.
    for (const auto& c : cases) EXPECT_EQ(tailAfterProgramName(c.line), c.tail) << c.line;
    // Only the quoted program name is taken whole; quotes in the tail split like any other
    // character.
    EXPECT_EQ(splitCommandTail(tailAfterProgramName("\"C:\\vtw\\CAPTX.exe\" \"my file\" ibm")),
              (std::vector<std::string>{"\"my", "file\"", "ibm"}));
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
    // abcdefghi.STK has thirteen characters and loses its last one.
    for (const auto& c : cases) EXPECT_EQ(dosFileName(c.name), c.cut) << c.name;
}
