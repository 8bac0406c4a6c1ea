/*
 * Starts a program under forkpty with a chosen environment and window size, runs everything it
 * writes through the emulated terminal, and writes the emulator's replies back to it. The
 * constructor forks and leaves the master side non-blocking. send types keys and pumps output
 * whenever the terminal's buffer is full. waitUntil loops over pump, the condition and reap until
 * the condition holds, all output is in, or the deadline passes. The destructor kills the whole
 * process group and reaps it.
 */
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// Drops the test process's TERM, LINES, COLUMNS, TMUX and LC_ALL, and any name the options set,
// then appends the session's own values, so the outer terminal's settings cannot reach the
// program.
std::vector<std::string> childEnvironment(const SessionOptions& options) {
    std::vector<std::string> entries;
    auto replaced = [&](std::string_view entry) {
        std::string_view name = entry.substr(0, entry.find('='));
        if (name == "TERM" || name == "LINES" || name == "COLUMNS" || name == "TMUX" ||
            name == "LC_ALL")
            return true;
        return std::any_of(options.environment.begin(), options.environment.end(),
                           [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!replaced(*e)) entries.emplace_back(*e);
    entries.push_back("TERM=" + options.term);
    entries.push_back("LC_ALL=" + options.locale);
    for (const std::string& e : options.environment) entries.push_back(e);
    return entries;
}

// The pointers point into `strings`' buffers, followed by the null that execve needs; they stay
// valid only while `strings` lives unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

PtySession::PtySession(const SessionOptions& options)
    : terminal(options.rows, options.columns, options.alternateScreen),
      answerQueries(options.answerQueries) {
    std::vector<std::string> argvStrings{options.program};
    argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> envStrings = childEnvironment(options);
    std::vector<char*> argv = pointers(argvStrings);
    std::vector<char*> envp = pointers(envStrings);
    // -1 means no pipe. The read end is close-on-exec, so the program holds only the write end.
    int errorEnds[2] = {-1, -1};
    if (options.standardErrorToPipe) {
        if (pipe(errorEnds) != 0) throw std::runtime_error("pipe failed");
        fcntl(errorEnds[0], F_SETFD, FD_CLOEXEC);
    }

    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    // forkpty makes the child a session leader with the pseudo-terminal as its controlling
    // terminal, which is what lets the destructor kill by process group.
    child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        if (errorEnds[1] >= 0) {
            dup2(errorEnds[1], STDERR_FILENO);
            close(errorEnds[1]);
        }
        rlimit noCore{0, 0};  // tests that crash a program want no core file
        setrlimit(RLIMIT_CORE, &noCore);
        // Status 126 marks a missing working directory and 127 a failed execve, so exitCode tells
        // both apart from the program's own statuses.
        if (chdir(options.directory.c_str()) != 0) _exit(126);
        if (options.body) {
            // A body runs in the forked copy of the test, so environ is switched for getenv to see
            // the session's environment.
            environ = envp.data();
            _exit(options.body());
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes its copy of the write end, so a read returns 0 once the program and its
    // children have closed theirs.
    if (errorEnds[1] >= 0) {
        close(errorEnds[1]);
        errorPipe = errorEnds[0];
        fcntl(errorPipe, F_SETFL, O_NONBLOCK);
    }
    // Non-blocking, so send and pump never hang. Close-on-exec, so later sessions' programs do not
    // inherit this master.
    fcntl(master, F_SETFL, O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
    if (!hasExited) {
        // The program leads a process group of its own: whatever it started goes with it.
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    if (master >= 0) close(master);
    if (errorPipe >= 0) close(errorPipe);
}

void PtySession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // Writes may be partial. EAGAIN means the terminal's input buffer is full.
        ssize_t n = ::write(master, bytes.data(), bytes.size());
        if (n > 0)
            bytes.remove_prefix(static_cast<std::size_t>(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            throw std::runtime_error("cannot type on the terminal");
        else
            pump(5);  // the program is not reading yet: keep its output flowing
    }
}

// Reads what the program wrote (waiting up to the time-out for something) and shows it.
bool PtySession::pump(int timeoutMilliseconds) {
    // poll ignores a descriptor of -1, so a closed output or a missing pipe is simply skipped.
    pollfd fds[2] = {{outputClosed ? -1 : master, POLLIN, 0}, {errorPipe, POLLIN, 0}};
    if (poll(fds, 2, timeoutMilliseconds) <= 0) return false;
    bool got = false;
    char buffer[4096];
    if (fds[0].revents != 0) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            terminal.write(std::string_view(buffer, static_cast<std::size_t>(n)));
            // Replies are always taken so they cannot pile up, but they are sent back only when
            // answerQueries is set.
            std::string replies = terminal.takeReplies();
            if (answerQueries && !replies.empty())
                (void)!::write(master, replies.data(), replies.size());
            got = true;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            outputClosed = true;  // every process on the terminal has closed it
        }
    }
    if (fds[1].revents != 0) {
        ssize_t n = ::read(errorPipe, buffer, sizeof buffer);
        if (n > 0) {
            errors.append(buffer, static_cast<std::size_t>(n));
            got = true;
        } else if (n == 0) {
            close(errorPipe);
            errorPipe = -1;
        }
    }
    return got;
}

void PtySession::reap() {
    // WNOHANG keeps this from blocking; status is stored only once.
    if (!hasExited && waitpid(child, &status, WNOHANG) == child) hasExited = true;
}

bool PtySession::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Drains all output that is already waiting before the condition is tested.
        while (pump(0)) {
        }
        if (condition()) return true;
        reap();
        // Gives up before the deadline only when nothing more can ever arrive.
        if (hasExited && outputClosed && errorPipe < 0) return false;
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Waits up to 20 ms for output, so the loop does not spin.
        pump(20);
    }
}

bool PtySession::waitForText(int column, int row, std::string_view text) {
    int length = 0;
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "╔══" is 9 bytes but
    // gives a length of 3.
    for (char c : text) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return waitUntil([&] { return terminal.rowText(row, column, length) == text; });
}

bool PtySession::waitForExit(std::chrono::milliseconds timeout) {
    // The condition is never true, so this returns once the program has ended and all its output
    // is read, or at the time-out.
    waitUntil([&] { return false; }, timeout);
    return hasExited;
}

int PtySession::exitCode() const {
    // -1000 can be neither an exit status nor a negated signal.
    if (!hasExited) return -1000;
    // A program killed by SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void PtySession::signal(int sig) {
    kill(child, sig);
}

void PtySession::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    terminal.resize(rows, columns);
    // The emulator is resized first. TIOCSWINSZ then signals SIGWINCH to the terminal's foreground
    // process group.
    ioctl(master, TIOCSWINSZ, &size);
}

termios PtySession::terminalModes() const {
    termios modes{};
    tcgetattr(master, &modes);
    return modes;
}

// Looks for CSI, optional digits, then " q". Both "\x1b[2 q" and "\x1b[ q" match, since end is
// at+2 when there are no digits.
bool setsCursorShape(std::string_view output) {
    for (std::size_t at = output.find("\x1b["); at != std::string_view::npos;
         at = output.find("\x1b[", at + 1)) {
        std::size_t end = output.find_first_not_of("0123456789", at + 2);
        if (end != std::string_view::npos && output.substr(end, 2) == " q") return true;
    }
    return false;
}
