// CAPTX in a terminal: the progress screen and the usage text as the user sees them, and the
// terminal as it is left afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/pty_session.h"
#include "tests/support/built_programs.h"

namespace {

SessionOptions captx(const ScratchDirectory& dir, std::vector<std::string> arguments) {
    SessionOptions options;
    options.program = fromEnvironment("CAPTX");
    options.arguments = std::move(arguments);
    options.directory = dir.path;
    return options;
}

bool isBusyMark(char32_t c) {
    return c == U'.' || c == U'o' || c == U'O' || c == U'0';
}

// The terminal as the program found it: line editing and echo on, cursor visible, main screen.
void expectTerminalGivenBack(const PtySession& session) {
    termios modes = session.terminalModes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_iflag & ICRNL);
    EXPECT_TRUE(session.screen().cursorVisible);
    EXPECT_FALSE(session.screen().alternateScreen);
}

const char* const usageLines[] = {
    "",
    "     Must enter complete command, e.g. : ",
    "",
    "             \"CAPTX ibm.dmp ibm\",",
    "",
    "     where ibm.dmp is the source file and ibm",
    "     is the target filename.",
    "",
    "     Do NOT add \".stk\" to the target filename! It",
    "     is added automatically.",
    "",
    "     This utility creates HILOCLOS plot type files",
    "     from High-Low-Close-Volume Dow Jones Historical",
    "     Quotes screen capture files.",
    "",
    "     All brand names and product names are trademarks",
    "     or registered trademarks of their respective",
    "     holders.",
};
constexpr int usageLineCount = sizeof usageLines / sizeof usageLines[0];

std::string padded(std::string_view text, std::size_t width = 80) {
    std::string line(text);
    line.resize(width, ' ');
    return line;
}

}  // namespace

TEST(CaptxOnTerminal, ShowsTheProgressScreen) {
    ScratchDirectory dir;
    dir.write("ETR97.DMP", readExample("ETR97.DMP"));
    PtySession session(captx(dir, {"ETR97.DMP", "etr"}));
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 0);
    const EmulatedTerminal& screen = session.screen();
    EXPECT_EQ(screen.rowText(5),
              padded("         Converting ETR97.DMP from Dow Jones screen capture"));
    EXPECT_EQ(screen.rowText(6), padded("         to Varnock Tickers Workbench data format."));
    EXPECT_EQ(screen.rowText(8, 1, 22), "         Sorting..... ");
    EXPECT_TRUE(isBusyMark(screen.charAt(23, 8))) << screen.rowText(8);
    EXPECT_EQ(screen.rowText(8, 24), padded("", 57));
    EXPECT_EQ(screen.rowText(10), padded("         Done!"));
    for (int row : {1, 2, 3, 4, 7, 9, 11, 25}) EXPECT_EQ(screen.rowText(row), padded("")) << row;
    // The converter sets no colours: everything stands in the terminal's own.
    EXPECT_TRUE(screen.ownColoursAt(10, 5));
    EXPECT_TRUE(screen.ownColoursAt(23, 8));
    EXPECT_EQ(screen.cursorRow(), 11);
    EXPECT_EQ(screen.cursorColumn(), 1);
    expectTerminalGivenBack(session);
    EXPECT_TRUE(dir.exists("etr.STK"));
}

// On the screen only, status 2; a plot file that exists is kept, else the header is written.
TEST(CaptxOnTerminal, MissingCaptureSaysFileNotFound) {
    for (bool plotFileThere : {false, true}) {
        SCOPED_TRACE(plotFileThere ? "a plot file there" : "no plot file");
        ScratchDirectory dir;
        if (plotFileThere) dir.write("xyz.STK", "a good plot file\r\n");
        SessionOptions options = captx(dir, {"nothere.dmp", "xyz"});
        options.standardErrorToPipe = true;
        PtySession session(options);
        ASSERT_TRUE(session.waitForExit());
        EXPECT_EQ(session.exitCode(), 2);
        EXPECT_EQ(session.standardError(), "");
        const EmulatedTerminal& screen = session.screen();
        EXPECT_EQ(screen.rowText(6),
                  padded("         to Varnock Tickers Workbench data format.File not found."));
        // No busy mark without rows.
        EXPECT_EQ(screen.rowText(8), padded("         Sorting..... "));
        EXPECT_EQ(screen.rowText(10), padded("         Done!"));
        expectTerminalGivenBack(session);
        EXPECT_EQ(dir.read("xyz.STK"),
                  plotFileThere ? "a good plot file\r\n" : "xyz\r\nHILOCLOS\r\n \r\n \r\n \r\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"xyz.STK"});
    }
}

TEST(CaptxOnTerminal, WrongParameterCountWritesTheUsageAtTheCursor) {
    const std::vector<std::string> wrongCounts[] = {{}, {"ibm.dmp"}, {"ibm.dmp", "ibm", "extra"}};
    for (const auto& parameters : wrongCounts) {
        ScratchDirectory dir;
        // A shell line already on the screen stays: the usage text is written below it.
        SessionOptions options = captx(
            dir, {"-c", "printf 'earlier line\\n'; exec \"$0\" \"$@\"", fromEnvironment("CAPTX")});
        options.arguments.insert(options.arguments.end(), parameters.begin(), parameters.end());
        options.program = "/bin/sh";
        PtySession session(options);
        ASSERT_TRUE(session.waitForExit());
        EXPECT_EQ(session.exitCode(), 0);
        const EmulatedTerminal& screen = session.screen();
        EXPECT_EQ(screen.rowText(1), padded("earlier line"));
        for (int i = 0; i < usageLineCount; ++i)
            EXPECT_EQ(screen.rowText(i + 2), padded(usageLines[i])) << "usage line " << i + 1;
        EXPECT_EQ(screen.cursorRow(), usageLineCount + 2);
        EXPECT_EQ(screen.cursorColumn(), 1);
        expectTerminalGivenBack(session);
        EXPECT_TRUE(dir.names().empty());
    }
}

TEST(CaptxOnTerminal, UsageTextScrollsLikeAnyOutput) {
    ScratchDirectory dir;
    SessionOptions options = captx(dir, {});
    options.rows = 10;
    PtySession session(options);
    ASSERT_TRUE(session.waitForExit());
    // The last nine lines of the usage stand above the cursor on the bottom row.
    for (int row = 1; row <= 9; ++row)
        EXPECT_EQ(session.screen().rowText(row), padded(usageLines[usageLineCount - 10 + row]));
    EXPECT_EQ(session.screen().cursorRow(), 10);
}

// A stop signal while the capture is still being read (it comes through a pipe that the test
// holds open): the program ends with 128 + signal, an old plot file stays as it was, nothing new
// is left behind, and the terminal is given back.
TEST(CaptxOnTerminal, StopSignalEndsTheConversionCleanly) {
    const std::string capture = readExample("ETR97.DMP");
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ScratchDirectory dir;
        ASSERT_EQ(mkfifo(dir.file("slow.dmp").c_str(), 0600), 0);
        dir.write("slow.STK", "old plot file\r\n");
        int fifo = open(dir.file("slow.dmp").c_str(), O_RDWR);
        ASSERT_GE(fifo, 0);
        ASSERT_EQ(write(fifo, capture.data(), 2000), 2000);
        PtySession session(captx(dir, {"slow.dmp", "slow"}));
        // Once the program has read what was written, it waits for the rest.
        ASSERT_TRUE(session.waitUntil([&] {
            int unread = -1;
            return ioctl(fifo, FIONREAD, &unread) == 0 && unread == 0;
        }));
        if (sig == SIGINT)
            session.send("\x03");  // Ctrl-C, as typed
        else
            session.signal(sig);
        ASSERT_TRUE(session.waitForExit());
        close(fifo);
        EXPECT_EQ(session.exitCode(), 128 + sig) << sig;
        expectTerminalGivenBack(session);
        EXPECT_EQ(dir.read("slow.STK"), "old plot file\r\n");
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"slow.STK", "slow.dmp"}));
    }
}

// Started in the background of a shell with job control, it converts without stopping for the
// terminal and without writing over the screen.
TEST(CaptxOnTerminal, InTheBackgroundConvertsWithoutTheTerminal) {
    ScratchDirectory dir;
    dir.write("ETR97.DMP", readExample("ETR97.DMP"));
    SessionOptions options =
        captx(dir, {"--norc", "--noprofile", "-c",
                    "set -m; \"$0\" ETR97.DMP etr & wait $!; echo \"status $?\"",
                    fromEnvironment("CAPTX")});
    options.program = "/bin/bash";
    PtySession session(options);
    ASSERT_TRUE(session.waitForExit());
    EXPECT_NE(session.output().find("status 0"), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find("Converting"), std::string::npos);
    EXPECT_TRUE(dir.exists("etr.STK"));
}
