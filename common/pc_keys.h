// A key press as the PC keyboard delivered it, the scan codes of its keys, and the mouse clicks
// that a terminal reports beside its keys.
#pragma once

#include <cstdint>

// Scan codes of the PC's extended keys (delivered after a character code 0).
namespace scan {
constexpr uint8_t ctrlAt = 3;
constexpr uint8_t shiftTab = 15;
constexpr uint8_t f1 = 59;
constexpr uint8_t f2 = 60;
constexpr uint8_t f3 = 61;
constexpr uint8_t f4 = 62;
constexpr uint8_t f5 = 63;
constexpr uint8_t f6 = 64;
constexpr uint8_t f7 = 65;
constexpr uint8_t f8 = 66;
constexpr uint8_t f9 = 67;
constexpr uint8_t f10 = 68;
constexpr uint8_t home = 71;
constexpr uint8_t up = 72;
constexpr uint8_t pageUp = 73;
constexpr uint8_t left = 75;
constexpr uint8_t right = 77;
constexpr uint8_t end = 79;
constexpr uint8_t down = 80;
constexpr uint8_t pageDown = 81;
constexpr uint8_t insert = 82;
constexpr uint8_t del = 83;
constexpr uint8_t f11 = 133;
constexpr uint8_t f12 = 134;
}  // namespace scan

// Character codes of the plain keys that have a meaning of their own.
namespace charCode {
constexpr uint8_t backspace = 8;
constexpr uint8_t tab = 9;
constexpr uint8_t enter = 13;
constexpr uint8_t esc = 27;
}  // namespace charCode

enum class Mouse : uint8_t { none, click, doubleClick };

// A key press: a character code, or, for a key without a character (function and cursor keys),
// its scan code with `extended` set. A mouse click comes as code 0, not extended, with the
// screen cell clicked (1-based): no key reader of the PC acts on it unless it asks. A character
// that came in a paste is marked as such: only the text entry field takes it.
struct KeyEvent {
    uint8_t code = 0;
    bool extended = false;
    Mouse mouse = Mouse::none;
    uint8_t column = 0;
    uint8_t row = 0;
    bool pasted = false;

    constexpr KeyEvent() = default;
    constexpr KeyEvent(uint8_t code, bool extended = false) : code(code), extended(extended) {}
    bool operator==(const KeyEvent&) const = default;
};

constexpr KeyEvent plainKey(char c) {
    return KeyEvent{static_cast<uint8_t>(c), false};
}
constexpr KeyEvent scanKey(uint8_t scanCode) {
    return KeyEvent{scanCode, true};
}
constexpr KeyEvent pastedKey(uint8_t code) {
    KeyEvent event{code, false};
    event.pasted = true;
    return event;
}
constexpr KeyEvent mouseClick(int column, int row, Mouse kind = Mouse::click) {
    KeyEvent event;
    event.mouse = kind;
    event.column = static_cast<uint8_t>(column);
    event.row = static_cast<uint8_t>(row);
    return event;
}

// Keys by name.
namespace keys {
constexpr KeyEvent enter{charCode::enter};
constexpr KeyEvent backspace{charCode::backspace};
constexpr KeyEvent tab{charCode::tab};
constexpr KeyEvent esc{charCode::esc};
constexpr KeyEvent shiftTab{scan::shiftTab, true};
constexpr KeyEvent f1{scan::f1, true};
constexpr KeyEvent f2{scan::f2, true};
constexpr KeyEvent f3{scan::f3, true};
constexpr KeyEvent f5{scan::f5, true};
constexpr KeyEvent f7{scan::f7, true};
constexpr KeyEvent home{scan::home, true};
constexpr KeyEvent up{scan::up, true};
constexpr KeyEvent left{scan::left, true};
constexpr KeyEvent right{scan::right, true};
constexpr KeyEvent end{scan::end, true};
constexpr KeyEvent down{scan::down, true};
}  // namespace keys
