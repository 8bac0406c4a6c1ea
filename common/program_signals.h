// Every signal handler of the two programs, and what each signal does, in one place. The
// handlers use only async-signal-safe calls.
//
// - Ctrl-C, SIGTERM, SIGHUP and every other signal that ends a program by default (SIGUSR1,
//   SIGALRM, SIGXCPU, the real-time signals and the like: "stop signals"): the file being written
//   is removed, so that the old one stays as it was, and the program ends with exit status 128 +
//   signal. While a terminal is held by a program that waits for keys, the first one is only
//   recorded and wakes the wait, so that the program unwinds and gives the terminal back as on any
//   other way out; runProgram turns it into the exit status. A second one ends the program at once.
//   Without a terminal a stop signal that was ignored at the start (nohup, "&") stays ignored.
// - Ctrl-\ and a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): the terminal is given back and
//   the file being written removed, then the signal's earlier action follows (a core dump).
// - SIGXFSZ and SIGPIPE are ignored: a write past the file size limit, or to a FIFO whose
//   reader has gone, fails as a full disk does.
// - While a terminal is held: Ctrl-Z gives it back and stops the program, and when it continues
//   the terminal is set up again; a resize is recorded.
#pragma once

#include <signal.h>

// Installs the handlers; the second and later calls do nothing.
void installProgramSignals();

// The file being written, `name` in the folder open on `folder`, which a stop signal or a crash
// removes; an empty name forgets it.
void setUnfinishedFile(int folder, const char* name);

// What the handlers do with the terminal while one is held: each is async-signal-safe.
struct TerminalSignalHooks {
    void (*giveBack)() = nullptr;   // leaves the terminal as found
    void (*takeAgain)() = nullptr;  // sets it up again after Ctrl-Z
    void (*wake)() = nullptr;       // ends the wait for a key
    bool waitsForKeys = false;      // a stop signal is recorded rather than ending at once
};
void holdTerminalSignals(const TerminalSignalHooks& hooks);
// Back to the handling without a terminal. A recorded stop signal stays recorded.
void releaseTerminalSignals();

// Each of these reports an event once: the recorded stop signal (0 if none), a resize, a
// continue after Ctrl-Z.
int takeStopSignal();
bool takeResized();
bool takeResumed();

// Keeps the signals that the handlers act on out for a while: while the terminal is written (so
// that no handler writes in the middle of an escape sequence) and while a file is rewritten in
// place (so that it is finished, or written back, before the program ends).
class SignalsHeldBack {
  public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

  private:
    sigset_t previous;
};
