// Both programs inside tmux, a terminal emulator of its own with its own TERM and key dialect:
// keys go in by name, the screen comes back as text through capture-pane.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>

#include "tests/e2e/pty_session.h"
#include "tests/support/built_programs.h"

namespace {

// A tmux server of its own (its socket in the scratch directory) with one 80 x 25 pane. A shell
// in the pane reports the program's exit status and keeps the pane open, so that its last screen
// can be read.
class Tmux {
  public:
    explicit Tmux(const ScratchDirectory& dir, std::string_view conf = "")
        : socket(dir.file("tmux.sock")) {
        dir.write("tmux.conf", conf);
        config = dir.file("tmux.conf");
    }
    ~Tmux() { run({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    static bool available() {
        return access("/usr/bin/tmux", X_OK) == 0 || access("/bin/tmux", X_OK) == 0;
    }

    bool start(const std::string& directory, const std::vector<std::string>& command) {
        std::vector<std::string> args = {"new-session",
                                         "-d",
                                         "-x",
                                         "80",
                                         "-y",
                                         "25",
                                         "-s",
                                         "t",
                                         "-c",
                                         directory,
                                         "/bin/sh",
                                         "-c",
                                         "\"$@\"; echo \"exit status $?\"; exec sleep 600",
                                         "sh"};
        args.insert(args.end(), command.begin(), command.end());
        return run(args).has_value();
    }
    void sendKeys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"send-keys", "-t", "t"};
        args.insert(args.end(), keys.begin(), keys.end());
        run(args);
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        std::istringstream text(run({"capture-pane", "-p", "-t", "t"}).value_or(""));
        for (std::string line; std::getline(text, line);) out.push_back(line);
        out.resize(25);
        return out;
    }
    // The text of screen row `row` (1-based) from column `column`, as far as it goes.
    std::string rowFrom(int row, int column) {
        std::string line = rows()[row - 1];
        std::size_t start = 0;
        for (int c = 1; c < column && start < line.size(); ++c) {
            ++start;
            while (start < line.size() && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
                ++start;
        }
        return line.substr(start);
    }
    bool waitUntil(const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            usleep(20'000);
        }
        return condition();
    }
    bool waitForRow(int row, int column, const std::string& text) {
        return waitUntil([&] { return rowFrom(row, column).starts_with(text); });
    }
    // The program's exit status, once the shell has reported it.
    std::optional<int> exitStatus() {
        for (const std::string& row : rows())
            if (row.starts_with("exit status ")) return std::stoi(row.substr(12));
        return std::nullopt;
    }
    std::optional<int> waitForExit() {
        waitUntil([&] { return exitStatus().has_value(); });
        return exitStatus();
    }

  private:
    // Runs a tmux command; its standard output, or nothing if it failed.
    std::optional<std::string> run(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-S", socket, "-f", config});
        int out[2];
        if (pipe(out) != 0) return std::nullopt;
        pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            unsetenv("TMUX");
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("tmux", argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return text;
    }

    std::string socket;
    std::string config;
};

}  // namespace

TEST(InTmux, CaptxShowsTheProgressScreen) {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory dir;
    dir.write("ETR97.DMP", readExample("ETR97.DMP"));
    Tmux tmux(dir);
    ASSERT_TRUE(tmux.start(dir.path, {fromEnvironment("CAPTX"), "ETR97.DMP", "etr"}));
    ASSERT_EQ(tmux.waitForExit(), 0);
    std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(rows[4], "         Converting ETR97.DMP from Dow Jones screen capture");
    EXPECT_EQ(rows[5], "         to Varnock Tickers Workbench data format.");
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
    ASSERT_TRUE(tmux.waitForRow(24, 1, "    F1 = Help                F3 = quit"));
    EXPECT_EQ(tmux.rows()[3], "                   Use ↑↓. [Enter] toggles or selects");

    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForRow(11, 20, "Program Sounds........OFF"));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitForRow(8, 11, "THE SETTINGS SCREEN"));
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitUntil([&] { return tmux.rows()[7].empty(); }));
    tmux.sendKeys({"End", "Enter"});
    ASSERT_TRUE(tmux.waitForRow(11, 20, "Border Color..........WHITE"));
    tmux.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.waitForRow(12, 20, "First Plot Color......CYAN"));
    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitForRow(15, 20, "Go To Custom Color Menu"));
    tmux.sendKeys({"Home", "Up", "Up", "Enter"});
    ASSERT_TRUE(tmux.waitForRow(14, 42, "Enter Editor Name:"));
    tmux.sendKeys({"-l", "vi"});
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForRow(14, 20, "Text Editor...........vi"));
    tmux.sendKeys({"F5"});
    ASSERT_EQ(tmux.waitForExit(), 0);
    // The alternate screen is gone: the settings screen does not stay behind.
    for (const std::string& row : tmux.rows())
        EXPECT_EQ(row.find("Varnock"), std::string::npos) << row;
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
    Tmux tmux(dir, "set -g alternate-screen off\n");
    ASSERT_TRUE(tmux.start(dir.path, {fromEnvironment("VTWCFG")}));
    ASSERT_TRUE(tmux.waitForRow(24, 1, "    F1 = Help                F3 = quit"));
    tmux.sendKeys({"Down", "F3"});
    ASSERT_EQ(tmux.waitForExit(), 0);
    std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(rows[0], "exit status 0");
    for (std::size_t row = 1; row < rows.size(); ++row) EXPECT_EQ(rows[row], "") << row + 1;
}
