// vtwcfg inside GNU screen, a terminal emulator of its own with TERM=screen and its own key
// sequences: the keys of an xterm go in through screen, the screen comes back through it. Also
// with screen drawing East Asian "ambiguous" characters two columns wide (cjkwidth on), and in a
// locale whose character set is not UTF-8.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e/pty_session.h"
#include "tests/support/built_programs.h"

namespace {

// vtwcfg started by a GNU screen of its own (its sockets in the scratch directory). Its session
// is ended with it, also when a test fails: screen's server would outlive its front end.
struct InScreen {
    // Runs `command` (vtwcfg by default) in screen's one window.
    InScreen(std::string_view screenrc, std::string locale,
             std::vector<std::string> command = {fromEnvironment("VTWCFG")}) {
        dir.write("konphig.sys", readExample("konphig.sys"));
        dir.write("vtwcfg.hlp", readExample("vtwcfg.hlp"));
        dir.write("screenrc", "startup_message off\nhardstatus off\n" + std::string(screenrc));
        ::mkdir(dir.file("sockets").c_str(), 0700);
        SessionOptions options;
        options.program = "/usr/bin/screen";
        options.arguments = {"-c", dir.file("screenrc")};
        options.arguments.insert(options.arguments.end(), command.begin(), command.end());
        options.directory = dir.path;
        options.locale = std::move(locale);
        options.environment = {"SCREENDIR=" + dir.file("sockets"), "SYSSCREENRC=/dev/null"};
        session = std::make_unique<PtySession>(options);
    }
    // screen's server names its socket "<pid>.<session>"; ending it by its process works for
    // every user (screen refuses commands to some, such as "nobody").
    ~InScreen() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("sockets"), error)) {
            std::string name = entry.path().filename().string();
            pid_t server = static_cast<pid_t>(std::atoi(name.c_str()));
            if (server > 0) kill(server, SIGKILL);
        }
    }
    InScreen(const InScreen&) = delete;
    InScreen& operator=(const InScreen&) = delete;
    // Why screen cannot run the test here, or nothing.
    static const char* unusable() {
        if (access("/usr/bin/screen", X_OK) != 0) return "GNU screen is not installed";
        // screen's access lists take the user named nobody for "no user": it refuses the
        // screenrc's commands to it with a message that holds back the keys.
        const passwd* user = getpwuid(geteuid());
        if (user != nullptr && std::string_view(user->pw_name) == "nobody")
            return "GNU screen refuses its commands to the user nobody";
        return nullptr;
    }

    ScratchDirectory dir;
    std::unique_ptr<PtySession> session;
};

}  // namespace

TEST(InScreen, VtwcfgWithScreensKeys) {
    if (const char* why = InScreen::unusable()) GTEST_SKIP() << why;
    InScreen in("", "C.UTF-8");
    PtySession& screen = *in.session;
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
    EXPECT_EQ(in.dir.read("konphig.sys"), readExample("konphig.sys"));
}

// Where the frame or the arrows would take two columns, or cannot be shown at all, they come
// from the line-drawing set and as ASCII; where screen draws its line-drawing set wide as well
// (cjkwidth on), everything comes as ASCII. Every cell stays in its column.
TEST(InScreen, EveryCellStaysInItsColumn) {
    if (const char* why = InScreen::unusable()) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        const char* screenrc;
        const char* locale;
        const char* frame[6];  // top left, top, top right, side, bottom left, bottom right
    };
    const Case cases[] = {
        {"cjkwidth on", "cjkwidth on\n", "C.UTF-8", {"+", "-", "+", "|", "+", "+"}},
        {"a locale without UTF-8", "", "C", {"┌", "─", "┐", "│", "└", "┘"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InScreen in(c.screenrc, c.locale);
        PtySession& screen = *in.session;
        const EmulatedTerminal& s = screen.screen();
        ASSERT_TRUE(screen.waitForText(5, 24, "F1 = Help"));
        EXPECT_EQ(s.rowText(4, 20, 34), "Use ^v. [Enter] toggles or selects");
        EXPECT_EQ(s.rowText(11, 20, 24), "Program Sounds........ON");
        screen.send("\x1bOP");  // F1
        ASSERT_TRUE(screen.waitForText(11, 8, "THE SETTINGS SCREEN"));
        ASSERT_TRUE(screen.waitUntil([&] { return s.rowText(20, 70, 1) == c.frame[5]; }));
        const std::string top(c.frame[1]), side(c.frame[3]);
        EXPECT_EQ(s.rowText(7, 9, 3), " " + std::string(c.frame[0]) + top);
        EXPECT_EQ(s.rowText(7, 69, 3), top + c.frame[2] + " ");
        EXPECT_EQ(s.rowText(7, 33, 15), top + " Help Screen " + top);
        for (int row = 8; row <= 19; ++row) {
            EXPECT_EQ(s.rowText(row, 10, 1), side) << row;
            EXPECT_EQ(s.rowText(row, 70, 1), side) << row;
        }
        EXPECT_EQ(s.rowText(20, 10, 2), c.frame[4] + top);
        EXPECT_EQ(s.rowText(18, 11, 56),
                  "Enter here closes help and acts on the highlighted item.");
        screen.send("\x1bOR\x1bOR");  // F3 closes help, F3 quits
        ASSERT_TRUE(screen.waitForExit());
    }
}

// GNU screen as distributions set it up has no alternate screen (no altscreen): quitting leaves
// a clear screen with the shell's next words at its top, not the settings screen behind them.
TEST(InScreen, LeavesAClearScreenWithoutAltscreen) {
    if (const char* why = InScreen::unusable()) GTEST_SKIP() << why;
    for (const char* key : {"\x1bOR", "\x1b[15~", "\x03"}) {  // F3, F5, Ctrl-C
        InScreen in(
            "", "C.UTF-8",
            // The shell outlives the Ctrl-C that ends vtwcfg.
            {"/bin/sh", "-c", "trap '' INT; \"$0\"; echo \"exit status $?\"; exec sleep 600",
             fromEnvironment("VTWCFG")});
        PtySession& screen = *in.session;
        const EmulatedTerminal& s = screen.screen();
        ASSERT_TRUE(screen.waitForText(5, 24, "F1 = Help"));
        screen.send("\x1bOB");  // Down
        ASSERT_TRUE(screen.waitUntil([&] { return s.attributeAt(20, 12) == 0x0F; }));
        screen.send(key);
        ASSERT_TRUE(screen.waitUntil([&] { return s.rowText(1).starts_with("exit status "); }));
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.rowText(row), std::string(80, ' ')) << row;
    }
}
