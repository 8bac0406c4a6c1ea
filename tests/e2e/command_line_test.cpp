// Today's command-line conventions for both programs: --help and --version as the only argument
// answer on standard output and touch no file and no terminal; vtwcfg says why it cannot run
// without a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/e2e/pty_session.h"
#include "tests/support/built_programs.h"
#include "tests/support/run_program.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

}  // namespace

TEST(CommandLine, HelpAndVersionWithoutATerminal) {
    struct Case {
        const char* program;
        const char* option;
        std::function<void(const std::string&)> check;
    };
    const Case cases[] = {
        {"CAPTX", "--version",
         [](const std::string& out) { EXPECT_EQ(out, "CAPTX " PACKAGE_VERSION "\n"); }},
        {"VTWCFG", "--version",
         [](const std::string& out) { EXPECT_EQ(out, "vtwcfg " PACKAGE_VERSION "\n"); }},
        {"CAPTX", "--help",
         [](const std::string& out) {
             std::vector<std::string> text = lines(out);
             ASSERT_EQ(text.size(), 18u);
             EXPECT_EQ(text[1], "     Must enter complete command, e.g. : ");
             EXPECT_EQ(text[3], "             \"CAPTX ibm.dmp ibm\",");
             EXPECT_EQ(text[17], "     holders.");
         }},
        {"VTWCFG", "--help",
         [](const std::string& out) {
             EXPECT_TRUE(out.starts_with("Usage: vtwcfg\n")) << out;
             for (const char* word : {"konphig.sys", "vtwcfg.hlp", "F3", "F5", "--version"})
                 EXPECT_NE(out.find(word), std::string::npos) << word;
             EXPECT_LE(lines(out).size(), 10u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.option);
        ScratchDirectory dir;
        ProgramResult result = runWithoutTerminal(fromEnvironment(c.program), {c.option}, dir.path);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        c.check(result.out);
        EXPECT_TRUE(dir.names().empty());
        // Standard output that cannot be written is a failure, not a success.
        ProgramResult full =
            runWithoutTerminal(fromEnvironment(c.program), {c.option}, dir.path, [] {
                // No /dev/full: the status tells (126).
                if (!std::freopen("/dev/full", "w", stdout)) std::_Exit(126);
            });
        EXPECT_EQ(full.exitStatus, 1);
        EXPECT_NE(full.err, "");
    }
}

// On a terminal, too, the answer is plain text on standard output: the terminal is not taken.
TEST(CommandLine, HelpDoesNotTakeTheTerminal) {
    for (const char* program : {"CAPTX", "VTWCFG"}) {
        SCOPED_TRACE(program);
        ScratchDirectory dir;
        SessionOptions options;
        options.program = fromEnvironment(program);
        options.arguments = {"--help"};
        options.directory = dir.path;
        PtySession session(options);
        ASSERT_TRUE(session.waitForExit());
        EXPECT_EQ(session.exitCode(), 0);
        EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
        EXPECT_FALSE(session.screen().alternateScreen);
        EXPECT_TRUE(dir.names().empty());
    }
}

// Without a controlling terminal vtwcfg says so, apart from a TERM that cannot place the cursor;
// any other arguments are ignored.
TEST(CommandLine, VtwcfgWithoutATerminal) {
    ScratchDirectory dir;
    dir.write("konphig.sys", readExample("konphig.sys"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--help", "x"}, {"--Help"}}) {
        ProgramResult result = runWithoutTerminal(fromEnvironment("VTWCFG"), args, dir.path);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "vtwcfg: needs a terminal; it has no controlling terminal to run on.\n");
    }
    EXPECT_EQ(dir.read("konphig.sys"), readExample("konphig.sys"));
}
