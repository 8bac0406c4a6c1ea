// A tmux server of its own for a test: a program in a pane, keys sent by name, the screen read
// back as text through capture-pane.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

using namespace std::chrono_literals;

// A tmux server of its own (its socket in the scratch directory) with one pane, 80 x 25 unless
// asked otherwise. A shell in the pane reports the program's exit status and keeps the pane
// open, so that its last screen can be read.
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

    // How long a wait for the screen or the exit status lasts at most.
    std::chrono::seconds patience = 10s;
    // The pane's shell outlives a Ctrl-C sent to the program. Wine hands Ctrl-C to the program
    // as a console event, but the terminal's SIGINT reaches the shell too, which would end and
    // take the pane with it.
    bool shellIgnoresCtrlC = false;

    static bool available() {
        return access("/usr/bin/tmux", X_OK) == 0 || access("/bin/tmux", X_OK) == 0;
    }

    bool start(const std::string& directory, const std::vector<std::string>& command,
               int columns = 80, int rows = 25) {
        std::vector<std::string> args = {"new-session",
                                         "-d",
                                         "-x",
                                         std::to_string(columns),
                                         "-y",
                                         std::to_string(rows),
                                         "-s",
                                         "t",
                                         "-c",
                                         directory,
                                         "/bin/sh",
                                         "-c",
                                         std::string(shellIgnoresCtrlC ? "trap '' INT; " : "") +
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
    // The screen's rows; with `colours`, each with the escape sequences of its colours.
    std::vector<std::string> rows(bool colours = false) {
        std::vector<std::string> out;
        std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
        if (colours) args.push_back("-e");
        std::istringstream text(run(args).value_or(""));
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
        auto deadline = std::chrono::steady_clock::now() + patience;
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
