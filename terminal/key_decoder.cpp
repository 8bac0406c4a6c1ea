#include "terminal/key_decoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/cp437.h"
#include "terminal/terminfo.h"

namespace {

constexpr char escape = '\x1b';

// PC keys as the BIOS delivers them: the scan code of the key alone and with Shift, Ctrl, Alt
// held. Shift leaves the cursor keys as they are; a zero means the PC had no such key.
struct PcKey {
    uint8_t plain, shift, ctrl, alt;
};
constexpr PcKey functionKeys[12] = {
    {scan::f1, 84, 94, 104},   {scan::f2, 85, 95, 105},    {scan::f3, 86, 96, 106},
    {scan::f4, 87, 97, 107},   {scan::f5, 88, 98, 108},    {scan::f6, 89, 99, 109},
    {scan::f7, 90, 100, 110},  {scan::f8, 91, 101, 111},   {scan::f9, 92, 102, 112},
    {scan::f10, 93, 103, 113}, {scan::f11, 135, 137, 139}, {scan::f12, 136, 138, 140},
};
constexpr PcKey home{scan::home, scan::home, 119, 151};
constexpr PcKey up{scan::up, scan::up, 141, 152};
constexpr PcKey pageUp{scan::pageUp, scan::pageUp, 132, 153};
constexpr PcKey left{scan::left, scan::left, 115, 155};
constexpr PcKey right{scan::right, scan::right, 116, 157};
constexpr PcKey end{scan::end, scan::end, 117, 159};
constexpr PcKey down{scan::down, scan::down, 145, 160};
constexpr PcKey pageDown{scan::pageDown, scan::pageDown, 118, 161};
constexpr PcKey insert{scan::insert, scan::insert, 146, 162};
constexpr PcKey del{scan::del, scan::del, 147, 163};
using keys::enter;
using keys::shiftTab;

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4, Meta 8. The PC's BIOS ranks Alt
// over Ctrl over Shift.
KeyEvent withModifiers(const PcKey& key, int modifier) {
    int bits = modifier > 1 ? modifier - 1 : 0;
    uint8_t code = key.plain;
    if (bits & (2 | 8))
        code = key.alt;
    else if (bits & 4)
        code = key.ctrl;
    else if (bits & 1)
        code = key.shift;
    return {code, true};
}

// The outcome of looking at the bytes at the front: how many belong to one key (0: not enough
// bytes yet) and the key, if it means one.
enum class Paste : uint8_t { none, starts, ends };

struct Decoded {
    std::size_t used = 0;
    std::optional<KeyEvent> key;
    bool overlong = false;
    bool cursorReport = false;  // the answer to a cursor position request, in `report`
    int report[2] = {0, 0};     // row, column
    bool styleAnswer = false;   // the answer to a cursor style request
    std::string_view style{};   // its style; empty where the request was not understood
    Paste paste = Paste::none;
};

Decoded key(std::size_t used, KeyEvent event) {
    return {used, event};
}
Decoded dropped(std::size_t used) {
    return {used, std::nullopt};
}
constexpr Decoded needMore{};

struct Parameters {
    int values[4] = {0, 0, 0, 0};
    int count = 0;
    bool unusual = false;  // a private marker or a sub-parameter: not a key we know
};

Parameters parseParameters(std::string_view text) {
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (p.count <= 4 && p.values[p.count - 1] < 10000)
                p.values[p.count - 1] = p.values[p.count - 1] * 10 + (c - '0');
        } else if (c == ';') {
            ++p.count;
        } else {
            p.unusual = true;
        }
    }
    return p;
}

// The "ESC [ n ~" keys of vt220, the Linux console, rxvt, screen and PuTTY.
const PcKey* tildeKey(int n) {
    // 7 and 8 are rxvt's Home and End.
    static const PcKey* const editing[] = {nullptr, &home,     &insert, &del, &end,
                                           &pageUp, &pageDown, &home,   &end};
    if (n >= 1 && n <= 8) return editing[n];
    if (n >= 11 && n <= 15) return &functionKeys[n - 11];
    if (n >= 17 && n <= 21) return &functionKeys[n - 12];
    if (n == 23 || n == 24) return &functionKeys[n - 13];
    return nullptr;
}

// The keys named by a final letter, in CSI and SS3 forms alike.
const PcKey* letterKey(char final) {
    switch (final) {
        case 'A':
            return &up;
        case 'B':
            return &down;
        case 'C':
            return &right;
        case 'D':
            return &left;
        case 'H':
            return &home;
        case 'F':
            return &end;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return &functionKeys[final - 'P'];
        default:
            return nullptr;
    }
}

// rxvt marks a modified key by its last character: a shifted "ESC [ 2 $", a lower-case
// "ESC [ a" for Shift-Up, "ESC O a" for Ctrl-Up.
const PcKey* rxvtArrow(char final) {
    return final >= 'a' && final <= 'd' ? letterKey(static_cast<char>(final - 'a' + 'A')) : nullptr;
}

Decoded csiKey(std::string_view parameters, char final, std::size_t used) {
    Parameters p = parseParameters(parameters);
    if (p.unusual) return dropped(used);
    int modifier = p.count >= 2 ? p.values[1] : 1;
    if (final == 'Z') return key(used, shiftTab);
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        const PcKey* k = p.count >= 1 ? tildeKey(p.values[0]) : nullptr;
        if (k == nullptr) return dropped(used);
        if (final == '$') modifier = 2;
        if (final == '^') modifier = 5;
        if (final == '@') modifier = 6;
        return key(used, withModifiers(*k, modifier));
    }
    if (const PcKey* k = letterKey(final)) return key(used, withModifiers(*k, modifier));
    if (const PcKey* k = rxvtArrow(final)) return key(used, withModifiers(*k, 2));
    return dropped(used);
}

// The application keypad (after keypad transmit mode) sends its keys as SS3 letters; PuTTY's
// VT100+ mode sends F5-F10 as "ESC O T".."ESC O Y".
std::optional<KeyEvent> keypadKey(char final) {
    if (final >= 'p' && final <= 'y') return KeyEvent{static_cast<uint8_t>('0' + final - 'p')};
    switch (final) {
        case 'M':
            return enter;
        case 'j':
            return KeyEvent{'*'};
        case 'k':
            return KeyEvent{'+'};
        case 'l':
            return KeyEvent{','};
        case 'm':
            return KeyEvent{'-'};
        case 'n':
            return KeyEvent{'.'};
        case 'o':
            return KeyEvent{'/'};
        default:
            return std::nullopt;
    }
}

Decoded ss3Key(std::string_view parameters, char final, std::size_t used) {
    Parameters p = parseParameters(parameters);
    if (p.unusual) return dropped(used);
    // Old xterms put the modifier straight after the O: "ESC O 2 P".
    int modifier = p.count >= 2 ? p.values[1] : (p.count == 1 ? p.values[0] : 1);
    if (const PcKey* k = letterKey(final)) return key(used, withModifiers(*k, modifier));
    if (const PcKey* k = rxvtArrow(final)) return key(used, withModifiers(*k, 5));
    if (final >= 'T' && final <= 'Y')
        return key(used, withModifiers(functionKeys[final - 'P'], modifier));
    if (auto k = keypadKey(final)) return key(used, *k);
    return dropped(used);
}

bool isParameterByte(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool isIntermediateByte(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool isFinalByte(char c) {
    return c >= 0x40 && c <= 0x7E;
}
// A sequence longer than this is garbage; it is dropped rather than waited for.
constexpr std::size_t longestSequence = 32;

// xterm's mouse buttons: the low bits name the button (3: released, in the old form), 4, 8 and
// 16 are Shift, Alt and Ctrl, 32 marks motion, 64 the wheel. A press of the left button is a
// click; the wheel turns into Up and Down; releases, motion and other buttons mean nothing here.
constexpr int modifierBits = 4 | 8 | 16;
constexpr int motionBit = 32;
constexpr int leftButton = 0;
constexpr int wheelUp = 64;
constexpr int wheelDown = 65;

Decoded mouseReport(std::size_t used, int button, int column, int row, bool press) {
    if (button & motionBit || column < 1 || row < 1 || column > 255 || row > 255)
        return dropped(used);
    switch (button & ~modifierBits) {
        case leftButton:
            return press ? key(used, mouseClick(column, row)) : dropped(used);
        case wheelUp:
            return key(used, keys::up);
        case wheelDown:
            return key(used, keys::down);
        default:
            return dropped(used);
    }
}

// "ESC [ < button ; column ; row M" for a press, "m" for a release (SGR 1006).
Decoded sgrMouse(std::string_view parameters, char final, std::size_t used) {
    Parameters p = parseParameters(parameters.substr(1));
    if (p.unusual || p.count != 3) return dropped(used);
    return mouseReport(used, p.values[0], p.values[1], p.values[2], final == 'M');
}

// The old form, "ESC [ M" and three bytes, each a value + 32, sent by terminals that do not know
// SGR 1006. Three bytes that cannot be such values make it an unknown sequence.
Decoded x10Mouse(std::string_view s, bool final) {
    constexpr std::size_t length = 6;
    for (std::size_t i = 3; i < length; ++i) {
        if (i == s.size()) return final ? dropped(i) : needMore;
        if (static_cast<unsigned char>(s[i]) < 0x20) return dropped(3);
    }
    auto value = [&](std::size_t i) { return static_cast<unsigned char>(s[i]) - 32; };
    return mouseReport(length, value(3), value(4), value(5), (value(3) & 3) != 3);
}

Decoded cursorReport(std::string_view parameters, std::size_t used) {
    Parameters p = parseParameters(parameters);
    Decoded d = dropped(used);
    d.cursorReport = !p.unusual && p.count == 2;
    d.report[0] = p.values[0];
    d.report[1] = p.values[1];
    return d;
}

// The brackets around a paste (bracketed paste mode).
constexpr std::string_view pasteStart = "\x1b[200~";
constexpr std::string_view pasteEnd = "\x1b[201~";

Decoded pasteBracket(std::size_t used, Paste paste) {
    Decoded d = dropped(used);
    d.paste = paste;
    return d;
}

// "ESC [" or "ESC O", then parameter bytes, intermediate bytes and one final byte. A byte that
// cannot belong to the sequence ends it as unknown and starts the next key.
Decoded controlSequence(const KeyDecoder& decoder, std::string_view s, bool final) {
    bool csi = s[1] == '[';
    std::size_t i = 2;
    while (i < s.size() && isParameterByte(s[i])) ++i;
    std::size_t parametersEnd = i;
    // Judged before the '$' below, which a read may not have brought yet: a split read must
    // decode as the whole would.
    if (i >= longestSequence) return {i, std::nullopt, true};
    // rxvt ends a shifted key with '$', which is an intermediate byte elsewhere.
    if (csi && i < s.size() && s[i] == '$' && parametersEnd > 2)
        return csiKey(s.substr(2, parametersEnd - 2), '$', i + 1);
    while (i < s.size() && isIntermediateByte(s[i])) ++i;
    if (i >= longestSequence) return {i, std::nullopt, true};
    if (i == s.size()) return final ? dropped(i) : needMore;
    if (!isFinalByte(s[i])) return dropped(i);
    if (i != parametersEnd) return dropped(i + 1);  // intermediates: not a key
    std::string_view parameters = s.substr(2, parametersEnd - 2);
    if (!csi) return ss3Key(parameters, s[i], i + 1);
    if (parameters.starts_with('<') && (s[i] == 'M' || s[i] == 'm'))
        return sgrMouse(parameters, s[i], i + 1);
    if (decoder.awaitingCursorReport && s[i] == 'R') return cursorReport(parameters, i + 1);
    if (s.substr(0, i + 1) == pasteStart) return pasteBracket(i + 1, Paste::starts);
    return csiKey(parameters, s[i], i + 1);
}

// A device control string longer than this is no answer of a terminal; it is dropped.
constexpr std::size_t longestControlString = 64;

// "ESC P ... ESC \". The answer to the cursor style request is "ESC P 1 $ r 4 SP q ESC \", the
// style in force before "SP q" (xterm and its followers put 1 before "$r" for a request they
// understood, DEC's own terminals 0, so only the style counts); one they did not understand
// has no style: "ESC P 0 $ r ESC \".
Decoded deviceControlString(std::string_view s) {
    std::size_t end = s.find(escape, 2);
    // Judged by the bytes seen so far, so that a split read decodes as the whole would.
    if (std::min(end, s.size()) >= longestControlString)
        return {longestControlString, std::nullopt, true};
    if (end == std::string_view::npos || end + 1 == s.size()) return needMore;
    if (s[end + 1] != '\\') return dropped(end);  // cut short: the Esc starts the next key
    Decoded d = dropped(end + 2);
    d.styleAnswer = true;
    std::string_view body = s.substr(2, end - 2);
    constexpr std::string_view digits = "0123456789", answerMark = "$r", styleMark = " q";
    std::size_t mark = body.find(answerMark);
    if (mark == std::string_view::npos || body.find_first_not_of(digits) != mark) return d;
    std::string_view text = body.substr(mark + answerMark.size());
    if (!text.ends_with(styleMark)) return d;
    std::string_view style = text.substr(0, text.size() - styleMark.size());
    if (!style.empty() && style.size() <= 2 &&
        style.find_first_not_of(digits) == std::string_view::npos)
        d.style = style;
    return d;
}

// The Linux console's F1-F5: "ESC [ [ A".."ESC [ [ E".
Decoded linuxFunctionKey(std::string_view s, bool final) {
    if (s.size() < 4) return final ? dropped(s.size()) : needMore;
    if (s[3] >= 'A' && s[3] <= 'E') return key(4, withModifiers(functionKeys[s[3] - 'A'], 1));
    return dropped(isFinalByte(s[3]) ? 4 : 3);
}

// The longest of the terminal's own key strings that the bytes start with; needMore while the
// bytes could still grow into a longer one.
std::optional<Decoded> terminalKey(const KeyDecoder& decoder, std::string_view s, bool final) {
    std::optional<Decoded> best;
    for (const auto& [sequence, event] : decoder.terminalKeys) {
        if (!final && sequence.size() > s.size() && sequence.starts_with(s)) return needMore;
        if (s.starts_with(sequence) && (!best || sequence.size() > best->used))
            best = key(sequence.size(), event);
    }
    return best;
}

Decoded escapeSequence(const KeyDecoder& decoder, std::string_view s, bool final) {
    if (s.size() == 1) return final ? key(1, keys::esc) : needMore;
    if (decoder.awaitingCursorStyle && s[1] == 'P') return deviceControlString(s);
    if (auto k = terminalKey(decoder, s, final)) return *k;
    char next = s[1];
    if (next == '[' && s.size() > 2 && s[2] == '[') return linuxFunctionKey(s, final);
    if (next == '[' && s.size() > 2 && s[2] == 'M') return x10Mouse(s, final);
    if (next == '[' || next == 'O') return controlSequence(decoder, s, final);
    // Esc and a digit at once: F1-F9 and F10, for terminals that keep those keys for themselves.
    if (next >= '1' && next <= '9') return key(2, withModifiers(functionKeys[next - '1'], 1));
    if (next == '0') return key(2, withModifiers(functionKeys[9], 1));
    // Esc, then another Esc or a non-ASCII character: the Esc key was pressed on its own.
    if (next == escape || static_cast<unsigned char>(next) >= 0x80) return key(1, keys::esc);
    // Esc with an ASCII character is an Alt combination, which no key here stands for.
    return dropped(2);
}

Decoded utf8Character(std::string_view s, bool final) {
    auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4) return dropped(1);  // a stray or overlong byte
    char32_t c = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if (i == s.size()) return final ? dropped(i) : needMore;
        auto next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) return dropped(i);
        c = (c << 6) | (next & 0x3F);
    }
    int code = unicodeToCp437(c);
    if (code < 0) return dropped(length);
    return key(length, {static_cast<uint8_t>(code), false});
}

Decoded controlOrAscii(unsigned char b) {
    switch (b) {
        case 0x7F:
            return key(1, keys::backspace);  // Backspace sent as DEL
        case '\n':
            return key(1, enter);  // Enter sent as LF
        case 0:
            return key(1, scanKey(scan::ctrlAt));  // Ctrl-@: the PC gave it as a scan code
        default:
            return key(1, {b, false});
    }
}

// Inside a paste: characters as pasted keys, up to the closing bracket; control codes (line
// ends, tabs, an Esc that starts no closing bracket) are dropped.
Decoded pastedText(std::string_view s, bool final) {
    if (s[0] == escape) {
        if (s.starts_with(pasteEnd)) return pasteBracket(pasteEnd.size(), Paste::ends);
        // The rest of the closing bracket is on its way, also after a pause.
        if (pasteEnd.starts_with(s)) return needMore;
        return dropped(1);
    }
    auto b = static_cast<unsigned char>(s[0]);
    Decoded d = b < 0x80 ? key(1, {b, false}) : utf8Character(s, final);
    if (d.key && (d.key->code < 0x20 || d.key->code == 0x7F)) d.key.reset();
    if (d.key) d.key->pasted = true;
    return d;
}

Decoded decodeOne(const KeyDecoder& decoder, std::string_view s, bool final) {
    if (decoder.inPaste) return pastedText(s, final);
    auto b = static_cast<unsigned char>(s[0]);
    if (b == 0x1b) return escapeSequence(decoder, s, final);
    if (b < 0x80) return controlOrAscii(b);
    return utf8Character(s, final);
}

// After an overlong sequence: its remaining parameter and intermediate bytes and its final
// byte, so that none of them comes through as a typed character.
std::size_t skippedBytes(KeyDecoder& decoder, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (isParameterByte(s[i]) || isIntermediateByte(s[i]))) ++i;
    if (i < s.size()) {
        decoder.skippingSequence = false;
        if (isFinalByte(s[i])) ++i;
    }
    return i;
}

void decodePending(KeyDecoder& decoder, bool final, std::vector<KeyEvent>& keys) {
    std::string_view rest = decoder.pending;
    while (!rest.empty()) {
        if (decoder.skippingSequence) {
            rest.remove_prefix(skippedBytes(decoder, rest));
            continue;
        }
        Decoded d = decodeOne(decoder, rest, final);
        if (d.used == 0) break;
        if (d.key && !(d.key->pasted && ++decoder.pastedCount > longestPaste))
            keys.push_back(*d.key);
        if (d.cursorReport) {
            decoder.awaitingCursorReport = false;
            // Any answer to the style question came before this one.
            decoder.awaitingCursorStyle = false;
            decoder.reportedRow = d.report[0];
            decoder.reportedColumn = d.report[1];
        }
        if (d.styleAnswer) {
            decoder.awaitingCursorStyle = false;
            decoder.reportedCursorStyle = d.style;
        }
        if (d.paste != Paste::none) {
            decoder.inPaste = d.paste == Paste::starts;
            decoder.pastedCount = 0;
        }
        decoder.skippingSequence = d.overlong;
        rest.remove_prefix(d.used);
    }
    if (final) decoder.skippingSequence = false;
    decoder.pending.erase(0, decoder.pending.size() - rest.size());
}

}  // namespace

void decodeKeys(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& keys) {
    decoder.pending += bytes;
    decodePending(decoder, false, keys);
}

void flushPendingKeys(KeyDecoder& decoder, std::vector<KeyEvent>& keys) {
    decodePending(decoder, true, keys);
}

void markDoubleClick(ClickHistory& history, KeyEvent& click, long long nowMilliseconds) {
    if (click.mouse == Mouse::none) return;
    bool sameCell = history.last.mouse == Mouse::click && history.last.column == click.column &&
                    history.last.row == click.row;
    if (sameCell && nowMilliseconds - history.atMilliseconds <= doubleClickMilliseconds)
        click.mouse = Mouse::doubleClick;
    // A third click starts anew.
    history.last = click;
    history.atMilliseconds = nowMilliseconds;
}

void addTerminfoKeys(KeyDecoder& decoder) {
    struct Named {
        const char* capability;
        KeyEvent event;
    };
    static const Named named[] = {
        {"kf1", keys::f1},
        {"kf2", keys::f2},
        {"kf3", keys::f3},
        {"kf4", scanKey(scan::f4)},
        {"kf5", keys::f5},
        {"kf6", scanKey(scan::f6)},
        {"kf7", keys::f7},
        {"kf8", scanKey(scan::f8)},
        {"kf9", scanKey(scan::f9)},
        {"kf10", scanKey(scan::f10)},
        {"kf11", scanKey(scan::f11)},
        {"kf12", scanKey(scan::f12)},
        {"kcuu1", keys::up},
        {"kcud1", keys::down},
        {"kcub1", keys::left},
        {"kcuf1", keys::right},
        {"khome", keys::home},
        {"kend", keys::end},
        {"kpp", scanKey(scan::pageUp)},
        {"knp", scanKey(scan::pageDown)},
        {"kich1", scanKey(scan::insert)},
        {"kdch1", scanKey(scan::del)},
        {"kcbt", shiftTab},
        {"kent", enter},
    };
    for (const Named& n : named) {
        std::string sequence = terminfoString(n.capability);
        // Single control characters (Backspace as ^H or DEL) are decoded alike anyway.
        if (sequence.size() >= 2 && sequence[0] == escape)
            decoder.terminalKeys.emplace_back(sequence, n.event);
    }
}
