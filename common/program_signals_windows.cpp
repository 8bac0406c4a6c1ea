// On Windows the console's control events stand for the stop signals, so that the exit statuses
// are those of POSIX: Ctrl-C and Ctrl-Break (DOS treated them alike) for SIGINT, closing the
// window for SIGHUP (the terminal went away), logging off and shutting down for SIGTERM. The system
// calls the handler on a thread of its own while the program goes on, so the state it shares with
// the program is guarded by one lock, the one that holds the events back.
#include <windows.h>

#include <atomic>
#include <string>

#include "common/program_signals.h"
#include "common/win32_support.h"

namespace {

constexpr int interruptSignal = 2;   // SIGINT's number
constexpr int hangUpSignal = 1;      // SIGHUP's
constexpr int terminateSignal = 15;  // SIGTERM's

int signalFor(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return interruptSignal;
        case CTRL_CLOSE_EVENT:
            return hangUpSignal;
        default:
            return terminateSignal;
    }
}

struct Guard {
    CRITICAL_SECTION lock;
    Guard() { InitializeCriticalSection(&lock); }
} guard;

std::wstring unfinishedName;
TerminalSignalHooks hooks;
bool terminalHeld = false;
std::atomic<int> stopSignal{0};
bool installed = false;

void giveTerminalBack() {
    if (terminalHeld && hooks.giveBack != nullptr) hooks.giveBack();
}

// The program's temporary file is open with FILE_SHARE_DELETE, so that it can go while open: it
// is gone once the process has ended.
void removeUnfinishedFile() {
    if (!unfinishedName.empty()) DeleteFileW(unfinishedName.c_str());
}

// As _exit on POSIX: no destructors, no flushing, whatever the program's thread is doing.
[[noreturn]] void endAtOnce(int sig) {
    giveTerminalBack();
    removeUnfinishedFile();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + sig));
    ExitProcess(static_cast<UINT>(128 + sig));  // not reached
}

BOOL WINAPI onControlEvent(DWORD event) {
    int sig = signalFor(event);
    {
        SignalsHeldBack heldBack;  // waits for an in-place write or a screen update to finish
        if (!terminalHeld || !hooks.waitsForKeys || stopSignal != 0) endAtOnce(sig);
        stopSignal = sig;
        if (hooks.wake != nullptr) hooks.wake();
    }
    // After closing, logging off or shutting down the system ends the process as soon as this
    // returns (and after a few seconds at most): the program's thread is given that time to give
    // the console back and exit with the status.
    if (sig != interruptSignal) Sleep(INFINITE);
    return TRUE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
    giveTerminalBack();
    removeUnfinishedFile();
    return EXCEPTION_CONTINUE_SEARCH;  // the system's report follows
}

}  // namespace

void installProgramSignals() {
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(onControlEvent, TRUE);
    SetUnhandledExceptionFilter(onCrash);
}

void setUnfinishedFile(int, const char* path) {
    SignalsHeldBack heldBack;
    unfinishedName = wideName(path);
}

void holdTerminalSignals(const TerminalSignalHooks& terminalHooks) {
    installProgramSignals();
    SignalsHeldBack heldBack;
    hooks = terminalHooks;
    terminalHeld = true;
    stopSignal = 0;
}

void releaseTerminalSignals() {
    SignalsHeldBack heldBack;
    terminalHeld = false;
    hooks = {};
}

int takeStopSignal() {
    return stopSignal.exchange(0);
}

// The console reports a resize among its input records, and there is no Ctrl-Z to resume from.
bool takeResized() {
    return false;
}

bool takeResumed() {
    return false;
}

SignalsHeldBack::SignalsHeldBack() {
    EnterCriticalSection(&guard.lock);
}

SignalsHeldBack::~SignalsHeldBack() {
    LeaveCriticalSection(&guard.lock);
}
