// The terminal of the tests: keys come from a script, and nothing is shown; the screen is read
// back from the console model.
#pragma once

#include <deque>
#include <initializer_list>

#include "common/terminal.h"

// Thrown when a program asks for a key after the script has run out.
struct ScriptEnded {};

class ScriptedTerminal : public Terminal {
  public:
    ScriptedTerminal() = default;
    ScriptedTerminal(std::initializer_list<KeyEvent> script) : keys(script) {}
    void show(const Console&) override { ++shows; }
    void showWhenDue(const Console&) override {}
    KeyEvent readKey(Console&) override {
        if (keys.empty()) throw ScriptEnded{};
        KeyEvent key = keys.front();
        keys.pop_front();
        return key;
    }
    std::deque<KeyEvent> keys;
    int shows = 0;
};
