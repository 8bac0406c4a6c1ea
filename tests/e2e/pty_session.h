// A built program running in a pseudo-terminal, its output shown by a real terminal emulator
// (libvterm): tests type the bytes that a terminal sends for keys and read the screen as the
// user sees it. Waits are generous time-outs for a condition, never timings.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/emulated_terminal.h"
#include "tests/support/scratch_directory.h"

struct SessionOptions {
    std::string program;  // the program's path
    // Run in the new process in place of the program, its result the exit status: the
    // programs' own functions as a whole program (the fault tests).
    std::function<int()> body;
    std::vector<std::string> arguments;
    std::string directory = ".";  // its working directory
    std::string term = "xterm-256color";
    std::string locale = "C.UTF-8";        // LC_ALL: the character set the program writes in
    std::vector<std::string> environment;  // "NAME=value" entries added or replaced
    int columns = 80;
    int rows = 25;
    bool standardErrorToPipe = false;  // else it goes to the terminal, as for a user
    bool answerQueries = true;    // the emulator answers the program's queries (cursor position)
    bool alternateScreen = true;  // the emulator has an alternate screen
};

using namespace std::chrono_literals;

class PtySession {
  public:
    explicit PtySession(const SessionOptions& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Types bytes on the terminal's keyboard.
    void send(std::string_view bytes);
    // Shows the program's output until `condition` holds (true), or the program has ended and
    // all of its output is shown, or the time-out passes (false).
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);
    // Until row `row` shows `text` from column `column` (1-based).
    bool waitForText(int column, int row, std::string_view text);
    bool waitForExit(std::chrono::milliseconds timeout = 10s);

    bool exited() const { return hasExited; }
    // The exit status, or minus the signal that killed the program.
    int exitCode() const;
    void signal(int sig);
    void resize(int columns, int rows);

    const EmulatedTerminal& screen() const { return terminal; }
    // Everything the program wrote to the terminal.
    const std::string& output() const { return received; }
    // What it wrote to standard error, with standardErrorToPipe.
    const std::string& standardError() const { return errors; }
    // The terminal's modes now (after the program's end: as it left them).
    termios terminalModes() const;

  private:
    bool pump(int timeoutMilliseconds);
    void reap();

    EmulatedTerminal terminal;
    int master = -1;
    int errorPipe = -1;
    pid_t child = -1;
    bool answerQueries = true;
    bool hasExited = false;
    bool outputClosed = false;
    int status = 0;
    std::string received;
    std::string errors;
};

// Whether `output` holds DECSCUSR in any form: a cursor shape set.
bool setsCursorShape(std::string_view output);
