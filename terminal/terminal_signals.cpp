#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/dos_text_file.h"

namespace {

// Everything a handler reads is set up before the handlers are installed.
struct HeldTerminal {
    int fd = -1;
    termios original{};
    termios program{};
    char takeBytes[512] = {};
    std::size_t takeLength = 0;
    char giveBackBytes[512] = {};
    std::size_t giveBackLength = 0;
    bool endAtOnce = false;
    int wakeRead = -1, wakeWrite = -1;
};
HeldTerminal held;
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t continued = 0;

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[NSIG];

void writeFully(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

void copyBytes(std::string_view bytes, char (&to)[512], std::size_t& length) {
    length = std::min(bytes.size(), sizeof to);
    std::memcpy(to, bytes.data(), length);
}

void wake() {
    char byte = 0;
    int saved = errno;
    if (held.wakeWrite >= 0) (void)!::write(held.wakeWrite, &byte, 1);
    errno = saved;
}

void takeTerminal() {
    tcsetattr(held.fd, TCSANOW, &held.program);
    writeFully(held.fd, held.takeBytes, held.takeLength);
}

[[noreturn]] void endForSignal(int sig) {
    giveTerminalBack();
    removeUnfinishedDosText();
    _exit(128 + sig);
}

void install(int sig, void (*handler)(int), unsigned flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(flags);
    sigaction(sig, &action, nullptr);
}

void onStop(int sig) {
    if (held.endAtOnce || stopSignal != 0) endForSignal(sig);
    stopSignal = sig;
    wake();
}

void resume() {
    takeTerminal();
    resumed = 1;
    wake();
}

void onSuspend(int) {
    int saved = errno;
    giveTerminalBack();
    continued = 0;
    // Stop as the default action would; the program goes on here after SIGCONT.
    install(SIGTSTP, SIG_DFL, 0);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    install(SIGTSTP, onSuspend, SA_RESTART);
    // In an orphaned process group the stop is not taken, and no SIGCONT comes.
    if (!continued) resume();
    errno = saved;
}

void onContinue(int) {
    int saved = errno;
    continued = 1;
    resume();
    errno = saved;
}

void onResize(int) {
    resized = 1;
    wake();
}

void onCrash(int sig) {
    giveTerminalBack();
    removeUnfinishedDosText();
    // The action from before (the default, or a sanitizer's report) takes over.
    sigaction(sig, &previousActions[sig], nullptr);
    raise(sig);
}

struct Handled {
    int sig;
    void (*handler)(int);
    unsigned flags;  // no SA_RESTART for stop signals and resizes: they must end the wait for a key
    bool heldBack;
};
const Handled handled[] = {
    {SIGINT, onStop, 0, true},
    {SIGTERM, onStop, 0, true},
    {SIGHUP, onStop, 0, true},
    {SIGTSTP, onSuspend, SA_RESTART, true},
    {SIGCONT, onContinue, SA_RESTART, true},
    {SIGWINCH, onResize, 0, true},
    {SIGSEGV, onCrash, SA_RESETHAND | SA_NODEFER, false},
    {SIGBUS, onCrash, SA_RESETHAND | SA_NODEFER, false},
    {SIGFPE, onCrash, SA_RESETHAND | SA_NODEFER, false},
    {SIGILL, onCrash, SA_RESETHAND | SA_NODEFER, false},
    {SIGABRT, onCrash, SA_RESETHAND | SA_NODEFER, false},
    {SIGQUIT, onCrash, SA_RESETHAND | SA_NODEFER, false},
};

}  // namespace

void holdTerminalSignals(const TerminalHold& hold) {
    held.fd = hold.fd;
    held.original = hold.original;
    held.program = hold.program;
    copyBytes(hold.takeBytes, held.takeBytes, held.takeLength);
    copyBytes(hold.giveBackBytes, held.giveBackBytes, held.giveBackLength);
    held.endAtOnce = hold.endAtOnce;
    int pipeEnds[2];
    if (pipe(pipeEnds) == 0) {
        for (int end : pipeEnds) {
            fcntl(end, F_SETFD, FD_CLOEXEC);
            fcntl(end, F_SETFL, O_NONBLOCK);
        }
        held.wakeRead = pipeEnds[0];
        held.wakeWrite = pipeEnds[1];
    }
    stopSignal = 0;
    resized = 0;
    resumed = 0;
    for (const Handled& h : handled) {
        sigaction(h.sig, nullptr, &previousActions[h.sig]);
        install(h.sig, h.handler, h.flags);
    }
}

int releaseTerminalSignals() {
    for (const Handled& h : handled) sigaction(h.sig, &previousActions[h.sig], nullptr);
    int sig = stopSignal;
    sigset_t pending;
    sigpending(&pending);
    for (int s : stopSignals)
        if (sig == 0 && sigismember(&pending, s)) sig = s;
    stopSignal = 0;
    if (held.wakeRead >= 0) ::close(held.wakeRead);
    if (held.wakeWrite >= 0) ::close(held.wakeWrite);
    held.wakeRead = held.wakeWrite = -1;
    return sig;
}

void setGiveBackBytes(std::string_view bytes) {
    SignalsHeldBack heldBack;
    copyBytes(bytes, held.giveBackBytes, held.giveBackLength);
}

void giveTerminalBack() {
    int saved = errno;
    writeFully(held.fd, held.giveBackBytes, held.giveBackLength);
    tcsetattr(held.fd, TCSANOW, &held.original);
    errno = saved;
}

int takeStopSignal() {
    int sig = stopSignal;
    stopSignal = 0;
    return sig;
}

bool takeResized() {
    bool was = resized != 0;
    resized = 0;
    return was;
}

bool takeResumed() {
    bool was = resumed != 0;
    resumed = 0;
    return was;
}

int wakeupDescriptor() {
    return held.wakeRead;
}

void drainWakeups() {
    char buffer[64];
    while (held.wakeRead >= 0 && ::read(held.wakeRead, buffer, sizeof buffer) > 0) {
    }
}

SignalsHeldBack::SignalsHeldBack() {
    sigset_t set;
    sigemptyset(&set);
    for (const Handled& h : handled)
        if (h.heldBack) sigaddset(&set, h.sig);
    sigprocmask(SIG_BLOCK, &set, &previous);
}

SignalsHeldBack::~SignalsHeldBack() {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}
