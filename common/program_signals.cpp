#include "common/program_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Every signal that ends a program by default, without a core dump or with one (SIGXCPU).
constexpr int namedStopSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The named ones and the real-time signals, which end a program by default too.
template <typename Act>
void forEachStopSignal(Act act) {
    for (int sig : namedStopSignals) act(sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) act(sig);
#endif
}
constexpr int crashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int terminalSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

char unfinishedName[PATH_MAX + 1];
int unfinishedFolder = -1;
TerminalSignalHooks hooks;
volatile sig_atomic_t terminalHeld = 0;
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t continued = 0;
bool installed = false;
struct sigaction startActions[NSIG];

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

bool ignoredAtStart(int sig) {
    return startActions[sig].sa_handler == SIG_IGN;
}

void giveTerminalBack() {
    if (terminalHeld && hooks.giveBack != nullptr) hooks.giveBack();
}

void removeUnfinishedFile() {
    if (unfinishedName[0] != '\0') ::unlinkat(unfinishedFolder, unfinishedName, 0);
}

[[noreturn]] void endAtOnce(int sig) {
    giveTerminalBack();
    removeUnfinishedFile();
    _exit(128 + sig);
}

void onStop(int sig) {
    if (!terminalHeld || !hooks.waitsForKeys || stopSignal != 0) endAtOnce(sig);
    stopSignal = sig;
    if (hooks.wake != nullptr) hooks.wake();
}

void onCrash(int sig) {
    giveTerminalBack();
    removeUnfinishedFile();
    // The action from before (the default, or a sanitizer's report) takes over.
    sigaction(sig, &startActions[sig], nullptr);
    raise(sig);
}

void resume() {
    if (terminalHeld && hooks.takeAgain != nullptr) hooks.takeAgain();
    resumed = 1;
    if (hooks.wake != nullptr) hooks.wake();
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
    if (hooks.wake != nullptr) hooks.wake();
}

// No SA_RESTART for stop signals: they must end a wait for a key or for a FIFO's other end.
void installStopSignals(bool withTerminal) {
    forEachStopSignal([&](int sig) {
        if (withTerminal || !ignoredAtStart(sig))
            install(sig, onStop, 0);
        else
            sigaction(sig, &startActions[sig], nullptr);
    });
}

}  // namespace

void installProgramSignals() {
    if (installed) return;
    installed = true;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &startActions[sig]);
    // Past the file size limit a write must fail (EFBIG: error 101, a full disk), not kill the
    // program with its new file half written.
    install(SIGXFSZ, SIG_IGN, 0);
    // A FIFO whose reader has gone: the write fails (error 101) and the terminal is given back,
    // where the signal would end the program with the terminal as the program had set it.
    install(SIGPIPE, SIG_IGN, 0);
    installStopSignals(false);
    for (int sig : crashSignals)
        if (!ignoredAtStart(sig)) install(sig, onCrash, SA_RESETHAND | SA_NODEFER);
}

void setUnfinishedFile(int folder, const char* name) {
    SignalsHeldBack heldBack;
    std::size_t length = std::min(std::strlen(name), sizeof unfinishedName - 1);
    std::memcpy(unfinishedName, name, length);
    unfinishedName[length] = '\0';
    unfinishedFolder = folder;
}

void holdTerminalSignals(const TerminalSignalHooks& terminalHooks) {
    installProgramSignals();
    SignalsHeldBack heldBack;
    hooks = terminalHooks;
    terminalHeld = 1;
    stopSignal = 0;
    resized = 0;
    resumed = 0;
    installStopSignals(true);
    install(SIGTSTP, onSuspend, SA_RESTART);
    install(SIGCONT, onContinue, SA_RESTART);
    install(SIGWINCH, onResize, 0);
}

void releaseTerminalSignals() {
    SignalsHeldBack heldBack;
    for (int sig : terminalSignals) sigaction(sig, &startActions[sig], nullptr);
    installStopSignals(false);
    terminalHeld = 0;
    hooks = {};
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

SignalsHeldBack::SignalsHeldBack() {
    sigset_t set;
    sigemptyset(&set);
    forEachStopSignal([&](int sig) { sigaddset(&set, sig); });
    for (int sig : terminalSignals) sigaddset(&set, sig);
    sigaddset(&set, SIGQUIT);
    sigprocmask(SIG_BLOCK, &set, &previous);
}

SignalsHeldBack::~SignalsHeldBack() {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}
