// The signals that concern a program while it holds the terminal. The handlers use only
// async-signal-safe calls: they write bytes prepared beforehand and set the terminal's modes.
//
// - Ctrl-C, SIGTERM, SIGHUP ("stop signals"). With `endAtOnce` (a conversion, which never waits
//   for a key) the handler ends the program: the unfinished output file is removed, the terminal
//   given back, exit status 128 + signal. Otherwise the signal is remembered and the wake-up
//   descriptor becomes readable, so that the wait for a key ends and the program unwinds
//   normally; a second stop signal before that ends the program at once, as above.
// - Ctrl-Z: the terminal is given back and the program stops; when it continues, the terminal
//   is set up again and takeResumed() says that the screen must be drawn anew.
// - A resize: takeResized().
// - A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, and Ctrl-\): the unfinished output file
//   is removed, the terminal given back, and the signal's previous action follows.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>

struct TerminalHold {
    int fd = -1;
    termios original{};         // the modes as found
    termios program{};          // the modes the program runs in
    std::string takeBytes;      // what sets the terminal up again after Ctrl-Z
    std::string giveBackBytes;  // what leaves it as found
    bool endAtOnce = false;
};

void holdTerminalSignals(const TerminalHold& hold);
// Puts the earlier signal actions back; returns the stop signal that came and was not taken
// (0 if none). Call it with the signals held back.
int releaseTerminalSignals();
// The bytes that leave the terminal as found, once the program has changed more of it.
void setGiveBackBytes(std::string_view bytes);
// Sets the terminal's modes back as found and writes the give-back bytes; async-signal-safe.
void giveTerminalBack();

// Each of these reports an event once.
int takeStopSignal();
bool takeResized();
bool takeResumed();
// Readable when a signal has come; drain it before waiting again.
int wakeupDescriptor();
void drainWakeups();

// Keeps the terminal signals out for a while (e.g. while an update is written), so that no
// handler writes in the middle of an escape sequence.
class SignalsHeldBack {
  public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

  private:
    sigset_t previous;
};
