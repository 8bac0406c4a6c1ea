// The one seam between the programs and the user: a real terminal, or, in tests, a script of
// keys and nothing shown.
#pragma once

#include "common/console.h"
#include "common/pc_keys.h"

class Terminal {
  public:
    virtual ~Terminal() = default;
    // Brings the user's screen up to date with the console; sends nothing when nothing changed.
    virtual void show(const Console& console) = 0;
    // The same, but at most about 30 times a second, so that a fast loop never waits on the
    // terminal; the next show() brings the screen fully up to date.
    virtual void showWhenDue(const Console& console) = 0;
    // Shows the console, then waits for one key press (no time-out).
    virtual KeyEvent readKey(Console& console) = 0;
    // False where no one sees the screen: what the user must learn then goes to standard error.
    virtual bool seen() const { return true; }
};

// Why a program has no terminal to show its screen on.
enum class NoTerminalReason { noControllingTerminal, cannotPlaceCursor, inBackground };

// Where there is no terminal at all (a cron job, CI): no key comes, and no screen is shown. What
// a program writes at the cursor before it first clears the screen (CAPTX's usage text) is
// printed on standard output, so that a script sees it.
class NoTerminal : public Terminal {
  public:
    void show(const Console& console) override;
    void showWhenDue(const Console&) override {}
    KeyEvent readKey(Console& console) override;
    bool seen() const override { return false; }

  private:
    std::size_t printed = 0;
};
