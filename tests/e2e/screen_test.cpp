// vtwcfg inside GNU screen, a terminal emulator of its own with TERM=screen and its own key
// sequences: the keys of an xterm go in through screen, the screen comes back through it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/pty_session.h"
#include "tests/support/built_programs.h"

TEST(InScreen, VtwcfgWithScreensKeys) {
    if (access("/usr/bin/screen", X_OK) != 0) GTEST_SKIP() << "GNU screen is not installed";
    ScratchDirectory dir;
    dir.write("konphig.sys", readFile(fromEnvironment("EXAMPLES") + "/konphig.sys"));
    dir.write("vtwcfg.hlp", readFile(fromEnvironment("EXAMPLES") + "/vtwcfg.hlp"));
    dir.write("screenrc", "startup_message off\nhardstatus off\n");
    ::mkdir(dir.file("sockets").c_str(), 0700);
    SessionOptions options;
    options.program = "/usr/bin/screen";
    options.arguments = {"-c", dir.file("screenrc"), fromEnvironment("VTWCFG")};
    options.directory = dir.path;
    options.environment = {"SCREENDIR=" + dir.file("sockets"), "SYSSCREENRC=/dev/null"};
    PtySession screen(options);

    const EmulatedTerminal& s = screen.screen();
    ASSERT_TRUE(screen.waitForText(5, 24, "F1 = Help"));
    EXPECT_EQ(s.rowText(4, 20, 34), "Use ↑↓. [Enter] toggles or selects");
    EXPECT_EQ(s.attributeAt(1, 1), 0x1E);
    screen.send("\x1bOB\x1bOB");  // Down twice
    ASSERT_TRUE(screen.waitUntil([&] { return s.attributeAt(20, 13) == 0x0F; }));
    screen.send("\x1bOP");  // F1
    ASSERT_TRUE(screen.waitForText(11, 8, "THE SETTINGS SCREEN"));
    EXPECT_EQ(s.rowText(7, 10, 3), "╔══");
    screen.send("\r");  // closes help and acts as Enter on Graphics Color
    ASSERT_TRUE(screen.waitForText(20, 13, "Graphics Color........CUSTOM"));
    screen.send("\x1bOR");  // F3: quit without saving
    ASSERT_TRUE(screen.waitForExit());
    EXPECT_EQ(dir.read("konphig.sys"), readFile(fromEnvironment("EXAMPLES") + "/konphig.sys"));
}
