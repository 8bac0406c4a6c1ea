#include "terminal/console_records.h"

#include <algorithm>

#include "common/cp437.h"

namespace {

// PC keys as the BIOS delivers them: the scan code of the key alone and with Shift, Ctrl, Alt
// held. Shift leaves the cursor keys as they are; a zero means the PC had no such key.
struct PcKey {
    WORD virtualKey;
    uint8_t plain, shift, ctrl, alt;
};
constexpr PcKey namedKeys[] = {
    {VK_F1, scan::f1, 84, 94, 104},
    {VK_F2, scan::f2, 85, 95, 105},
    {VK_F3, scan::f3, 86, 96, 106},
    {VK_F4, scan::f4, 87, 97, 107},
    {VK_F5, scan::f5, 88, 98, 108},
    {VK_F6, scan::f6, 89, 99, 109},
    {VK_F7, scan::f7, 90, 100, 110},
    {VK_F8, scan::f8, 91, 101, 111},
    {VK_F9, scan::f9, 92, 102, 112},
    {VK_F10, scan::f10, 93, 103, 113},
    {VK_F11, scan::f11, 135, 137, 139},
    {VK_F12, scan::f12, 136, 138, 140},
    {VK_HOME, scan::home, scan::home, 119, 151},
    {VK_UP, scan::up, scan::up, 141, 152},
    {VK_PRIOR, scan::pageUp, scan::pageUp, 132, 153},
    {VK_LEFT, scan::left, scan::left, 115, 155},
    {VK_RIGHT, scan::right, scan::right, 116, 157},
    {VK_END, scan::end, scan::end, 117, 159},
    {VK_DOWN, scan::down, scan::down, 145, 160},
    {VK_NEXT, scan::pageDown, scan::pageDown, 118, 161},
    {VK_INSERT, scan::insert, scan::insert, 146, 162},
    {VK_DELETE, scan::del, scan::del, 147, 163},
};

constexpr DWORD altKeys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrlKeys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr WORD noScanCode = 0;

// The BIOS ranks Alt over Ctrl over Shift.
uint8_t withModifiers(const PcKey& key, DWORD state) {
    if (state & altKeys) return key.alt;
    if (state & ctrlKeys) return key.ctrl;
    if (state & SHIFT_PRESSED) return key.shift;
    return key.plain;
}

// The scan codes of the typewriter keys whose Alt combinations the BIOS delivers, for records
// that come without one: the letters, and the digit row with - and =.
WORD scanCodeOf(WORD virtualKey) {
    static constexpr std::string_view letterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr WORD rowStarts[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
        if (auto at = letterRows[r].find(static_cast<char>(virtualKey));
            at != std::string_view::npos)
            return static_cast<WORD>(rowStarts[r] + at);
    if (virtualKey >= '1' && virtualKey <= '9') return static_cast<WORD>(virtualKey - '1' + 2);
    if (virtualKey == '0') return 11;
    if (virtualKey == VK_OEM_MINUS) return 12;
    if (virtualKey == VK_OEM_PLUS) return 13;
    return noScanCode;
}

// Alt with a typewriter key: the BIOS gave 0 and the key's scan code, the digit row moved up to
// 120-131; Alt with any other character key gave nothing a program could read.
void altCombination(const KEY_EVENT_RECORD& key, std::vector<KeyEvent>& keys) {
    WORD scanCode =
        key.wVirtualScanCode != noScanCode ? key.wVirtualScanCode : scanCodeOf(key.wVirtualKeyCode);
    if (scanCode >= 2 && scanCode <= 13)
        keys.push_back(scanKey(static_cast<uint8_t>(scanCode + 118)));
    else if ((scanCode >= 16 && scanCode <= 25) || (scanCode >= 30 && scanCode <= 38) ||
             (scanCode >= 44 && scanCode <= 50))
        keys.push_back(scanKey(static_cast<uint8_t>(scanCode)));
}

// A typed character as the PC's code page 437 code: control codes as they are (Ctrl-A is 1,
// Enter 13), others where the code page has them.
void typedCharacter(WCHAR c, std::vector<KeyEvent>& keys) {
    if (c < 0x20 || c == 0x7F) {
        keys.push_back(KeyEvent{static_cast<uint8_t>(c)});
        return;
    }
    if (int code = unicodeToCp437(c); code >= 0)
        keys.push_back(KeyEvent{static_cast<uint8_t>(code)});
}

// The character of a control key, for consoles that leave it out of the record (wine's Esc).
WCHAR controlCharacter(WORD virtualKey) {
    switch (virtualKey) {
        case VK_ESCAPE:
            return charCode::esc;
        case VK_RETURN:
            return charCode::enter;
        case VK_BACK:
            return charCode::backspace;
        case VK_TAB:
            return charCode::tab;
        default:
            return 0;
    }
}

void keyRecord(const KEY_EVENT_RECORD& key, std::vector<KeyEvent>& keys) {
    const WCHAR c =
        key.uChar.UnicodeChar != 0 ? key.uChar.UnicodeChar : controlCharacter(key.wVirtualKeyCode);
    const DWORD state = key.dwControlKeyState;
    // A character typed as Alt + digits on the keypad comes with the release of Alt.
    if (!key.bKeyDown) {
        if (key.wVirtualKeyCode == VK_MENU && c != 0) typedCharacter(c, keys);
        return;
    }
    std::vector<KeyEvent> one;
    const bool altGr = (state & altKeys) && (state & ctrlKeys);
    if (const PcKey* named =
            std::find_if(std::begin(namedKeys), std::end(namedKeys),
                         [&](const PcKey& k) { return k.virtualKey == key.wVirtualKeyCode; });
        named != std::end(namedKeys)) {
        // With NumLock on the keypad has keys of its own (VK_NUMPAD7) that type digits.
        if (uint8_t code = withModifiers(*named, state)) one.push_back(scanKey(code));
    } else if (key.wVirtualKeyCode == VK_TAB && (state & SHIFT_PRESSED) &&
               !(state & (altKeys | ctrlKeys))) {
        one.push_back(keys::shiftTab);
    } else if ((state & altKeys) && !altGr) {
        altCombination(key, one);
    } else if (c != 0) {
        typedCharacter(c, one);
    } else if (key.wVirtualKeyCode == '2' && (state & ctrlKeys)) {
        one.push_back(scanKey(scan::ctrlAt));  // Ctrl-@: the PC gave it as a scan code
    }
    // A key held down comes as one record with a repeat count.
    for (WORD i = 0; i < std::max<WORD>(key.wRepeatCount, 1); ++i)
        keys.insert(keys.end(), one.begin(), one.end());
}

// Wheel turns forward (away from the user) are positive in the high word of the button state.
bool wheelForward(DWORD buttonState) {
    return static_cast<SHORT>(HIWORD(buttonState)) > 0;
}

void mouseRecord(RecordDecoder& decoder, const MOUSE_EVENT_RECORD& mouse,
                 std::vector<KeyEvent>& keys) {
    if (mouse.dwEventFlags & MOUSE_WHEELED) {
        keys.push_back(wheelForward(mouse.dwButtonState) ? keys::up : keys::down);
        return;
    }
    if (mouse.dwEventFlags & (MOUSE_MOVED | MOUSE_HWHEELED)) return;
    constexpr DWORD left = FROM_LEFT_1ST_BUTTON_PRESSED;
    const bool pressed = (mouse.dwButtonState & left) && !(decoder.buttons & left);
    decoder.buttons = mouse.dwButtonState;
    const int column = mouse.dwMousePosition.X - decoder.origin.X + 1;
    const int row = mouse.dwMousePosition.Y - decoder.origin.Y + 1;
    if (column < 1 || row < 1 || column > 255 || row > 255) return;
    // The console marks the second press of a double click itself, by the user's own setting.
    if (mouse.dwEventFlags & DOUBLE_CLICK)
        keys.push_back(mouseClick(column, row, Mouse::doubleClick));
    else if (pressed)
        keys.push_back(mouseClick(column, row));
}

}  // namespace

void decodeRecords(RecordDecoder& decoder, std::span<const INPUT_RECORD> records,
                   std::vector<KeyEvent>& keys) {
    for (const INPUT_RECORD& record : records) {
        switch (record.EventType) {
            case KEY_EVENT:
                keyRecord(record.Event.KeyEvent, keys);
                break;
            case MOUSE_EVENT:
                mouseRecord(decoder, record.Event.MouseEvent, keys);
                break;
            case WINDOW_BUFFER_SIZE_EVENT:
                decoder.resized = true;
                break;
            default:
                break;
        }
    }
}

void consoleCells(const Console& console, WORD greyOnBlack, ConsoleCells& cells) {
    constexpr uint8_t blinkBit = 0x80;
    constexpr uint8_t normalAttribute = 0x07;
    for (int y = 0; y < screenRows; ++y) {
        for (int x = 0; x < screenColumns; ++x) {
            ScreenCell cell = cellAt(console, x, y);
            CHAR_INFO& out = cells[y * screenColumns + x];
            out.Char.UnicodeChar = static_cast<WCHAR>(cp437ToUnicode(cell.ch));
            uint8_t attr = cell.attr & ~blinkBit;
            out.Attributes = attr == normalAttribute ? greyOnBlack : attr;
        }
    }
}

std::vector<RowSpan> changedSpans(const ConsoleCells& shown, const ConsoleCells& wanted,
                                  int columns, int rows) {
    auto same = [](const CHAR_INFO& a, const CHAR_INFO& b) {
        return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
    };
    std::vector<RowSpan> spans;
    const int width = std::clamp(columns, 0, screenColumns);
    for (int y = 0; y < std::clamp(rows, 0, screenRows); ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            const int i = y * screenColumns + x;
            if (same(shown[i], wanted[i])) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first >= 0)
            spans.push_back(
                {static_cast<SHORT>(y), static_cast<SHORT>(first), static_cast<SHORT>(last)});
    }
    return spans;
}

CONSOLE_CURSOR_INFO consoleCursor(const Console& console) {
    // The PC's colour text cursor lies within a cell of 8 scan lines.
    constexpr int cellLines = 8;
    const int lines = (console.cursorEnd & 0x1F) - (console.cursorStart & 0x1F) + 1;
    CONSOLE_CURSOR_INFO info;
    info.dwSize = lines < 1 ? 100 : static_cast<DWORD>(std::clamp(lines * 100 / cellLines, 1, 100));
    info.bVisible = cursorHidden(console) ? FALSE : TRUE;
    return info;
}

std::wstring teletypeText(std::string_view text) {
    std::wstring out;
    for (char c : text) {
        if (c == '\n')
            out += L"\r\n";
        else
            out += static_cast<WCHAR>(cp437ToUnicode(static_cast<uint8_t>(c)));
    }
    return out;
}
