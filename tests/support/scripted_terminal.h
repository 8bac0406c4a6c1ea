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
    void show(Console&) override { ++shows; }
    void showWhenDue(Console&) override {}
    KeyEvent readKey(Console&) override {
        if (keys.empty()) throw ScriptEnded{};
        KeyEvent key = keys.front();
        keys.pop_front();
        return key;
    }
    std::deque<KeyEvent> keys;
    int shows = 0;
};

// Keys by name, as the PC keyboard delivers them.
inline KeyEvent plainKey(char c) {
    return {static_cast<uint8_t>(c), false};
}
inline KeyEvent scanKey(uint8_t scanCode) {
    return {scanCode, true};
}
namespace keys {
inline const KeyEvent enter{13, false};
inline const KeyEvent backspace{8, false};
inline const KeyEvent tab{9, false};
inline const KeyEvent esc{27, false};
inline const KeyEvent shiftTab{15, true};
inline const KeyEvent f1{59, true};
inline const KeyEvent f2{60, true};
inline const KeyEvent f3{61, true};
inline const KeyEvent f5{63, true};
inline const KeyEvent f7{65, true};
inline const KeyEvent home{71, true};
inline const KeyEvent up{72, true};
inline const KeyEvent left{75, true};
inline const KeyEvent right{77, true};
inline const KeyEvent end{79, true};
inline const KeyEvent down{80, true};
}  // namespace keys
