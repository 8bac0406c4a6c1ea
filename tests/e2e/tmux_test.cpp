// Both programs inside tmux, a terminal emulator of its own with its own TERM and key dialect:
// keys go in by name, the screen comes back as text through capture-pane.
#include <gtest/gtest.h>

#include "tests/e2e/tmux_session.h"
#include "tests/support/built_programs.h"

TEST(InTmux, CaptxShowsTheProgressScreen) {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory dir;
    dir.write("ETR97.DMP", readExample("ETR97.DMP"));
    Tmux tmux(dir);
    // The pane's shell runs the program as "$@", then prints "exit status N" and sleeps, so the
    // last screen can still be read after the program ends.
    ASSERT_TRUE(tmux.start(dir.path, {fromEnvironment("CAPTX"), "ETR97.DMP", "etr"}));
    // waitForExit polls capture-pane until a row starts with "exit status ", for at most
    // `patience`; if that never comes, it gives nullopt and the comparison with 0 fails.
    ASSERT_EQ(tmux.waitForExit(), 0);
    std::vector<std::string> rows = tmux.rows();
    // rows() is 0-based, so rows[4] is screen row 5.
    EXPECT_EQ(rows[4], "         Converting ETR97.DMP from Dow Jones screen capture");
    EXPECT_EQ(rows[5], "         to Varnock Tickers Workbench data format.");
    // Row 8 holds 23 bytes: the 22-byte "Sorting..... " prefix and one single-byte spinner
    // character, which is checked against ".oO0" below.
    ASSERT_EQ(rows[7].size(), 23u);
    EXPECT_EQ(rows[7].substr(0, 22), "         Sorting..... ");
    EXPECT_NE(std::string(".oO0").find(rows[7][22]), std::string::npos) << rows[7];
    EXPECT_EQ(rows[9], "         Done!");
    EXPECT_TRUE(dir.exists("etr.STK"));
}

TEST(InTmux, VtwcfgWithTmuxsKeys) {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory dir;
    dir.write("konphig.sys", readExample("konphig.sys"));
    dir.write("vtwcfg.hlp", readExample("vtwcfg.hlp"));
    Tmux tmux(dir);
    ASSERT_TRUE(tmux.start(dir.path, {fromEnvironment("VTWCFG")}));
    // rowFrom steps over UTF-8 continuation bytes, so column 1 here and the columns below count
    // characters, not bytes.
    ASSERT_TRUE(tmux.waitForRow(24, 1, "    F1 = Help                F3 = quit"));
    EXPECT_EQ(tmux.rows()[3], "                   Use ↑↓. [Enter] toggles or selects");

    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForRow(11, 20, "Program Sounds........OFF"));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitForRow(8, 11, "THE SETTINGS SCREEN"));
    tmux.sendKeys({"Escape"});
    // The help window's text began on row 8 (index 7), so an empty row 8 means Escape has closed
    // it.
    ASSERT_TRUE(tmux.waitUntil([&] { return tmux.rows()[7].empty(); }));
    tmux.sendKeys({"End", "Enter"});
    ASSERT_TRUE(tmux.waitForRow(11, 20, "Border Color..........WHITE"));
    tmux.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.waitForRow(12, 20, "First Plot Color......CYAN"));
    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitForRow(15, 20, "Go To Custom Color Menu"));
    tmux.sendKeys({"Home", "Up", "Up", "Enter"});
    ASSERT_TRUE(tmux.waitForRow(14, 42, "Enter Editor Name:"));
    // With -l, send-keys sends "vi" as literal characters instead of looking it up as a key name.
    tmux.sendKeys({"-l", "vi"});
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForRow(14, 20, "Text Editor...........vi"));
    tmux.sendKeys({"F5"});
    ASSERT_EQ(tmux.waitForExit(), 0);
    // The alternate screen is gone: the settings screen does not stay behind.
    for (const std::string& row : tmux.rows())
        EXPECT_EQ(row.find("Varnock"), std::string::npos) << row;
    // The first three settings with their CR LF ends take 3+2 + 4+2 + 7+2 = 20 bytes.
    EXPECT_EQ(dir.read("konphig.sys").substr(0, 20), "OFF\r\nAUTO\r\nDEFAULT\r\n");
    EXPECT_NE(dir.read("konphig.sys").find("\r\nvi\r\n"), std::string::npos);
    EXPECT_NE(dir.read("konphig.sys").find("\r\nWHITE\r\nCYAN\r\n"), std::string::npos);
}

// With tmux's alternate screen off, quitting leaves a clear pane with the shell's next words at
// its top, not the settings screen behind them.
TEST(InTmux, VtwcfgLeavesAClearPaneWithoutAlternateScreen) {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory dir;
    dir.write("konphig.sys", readExample("konphig.sys"));
    // This text goes into the tmux.conf that every tmux command reads through -f.
    Tmux tmux(dir, "set -g alternate-screen off\n");
    ASSERT_TRUE(tmux.start(dir.path, {fromEnvironment("VTWCFG")}));
    ASSERT_TRUE(tmux.waitForRow(24, 1, "    F1 = Help                F3 = quit"));
    tmux.sendKeys({"Down", "F3"});
    ASSERT_EQ(tmux.waitForExit(), 0);
    std::vector<std::string> rows = tmux.rows();
    // rows() pads the capture to 25 entries with empty strings, so the loop also covers rows the
    // capture left out.
    EXPECT_EQ(rows[0], "exit status 0");
    for (std::size_t row = 1; row < rows.size(); ++row) EXPECT_EQ(rows[row], "") << row + 1;
}
