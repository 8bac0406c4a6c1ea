#include "terminal/key_decoder.h"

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
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};
constexpr PcKey home{71, 71, 119, 151};
constexpr PcKey up{72, 72, 141, 152};
constexpr PcKey pageUp{73, 73, 132, 153};
constexpr PcKey left{75, 75, 115, 155};
constexpr PcKey right{77, 77, 116, 157};
constexpr PcKey end{79, 79, 117, 159};
constexpr PcKey down{80, 80, 145, 160};
constexpr PcKey pageDown{81, 81, 118, 161};
constexpr PcKey insert{82, 82, 146, 162};
constexpr PcKey del{83, 83, 147, 163};
constexpr KeyEvent shiftTab{15, true};
constexpr KeyEvent enter{13, false};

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
struct Decoded {
    std::size_t used = 0;
    std::optional<KeyEvent> key;
    bool overlong = false;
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

// "ESC [" or "ESC O", then parameter bytes, intermediate bytes and one final byte. A byte that
// cannot belong to the sequence ends it as unknown and starts the next key.
Decoded controlSequence(std::string_view s, bool final) {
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
    return csi ? csiKey(parameters, s[i], i + 1) : ss3Key(parameters, s[i], i + 1);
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
    if (s.size() == 1) return final ? key(1, {27, false}) : needMore;
    if (auto k = terminalKey(decoder, s, final)) return *k;
    char next = s[1];
    if (next == '[' && s.size() > 2 && s[2] == '[') return linuxFunctionKey(s, final);
    if (next == '[' || next == 'O') return controlSequence(s, final);
    // Esc and a digit at once: F1-F9 and F10, for terminals that keep those keys for themselves.
    if (next >= '1' && next <= '9') return key(2, withModifiers(functionKeys[next - '1'], 1));
    if (next == '0') return key(2, withModifiers(functionKeys[9], 1));
    // Esc, then another Esc or a non-ASCII character: the Esc key was pressed on its own.
    if (next == escape || static_cast<unsigned char>(next) >= 0x80) return key(1, {27, false});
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
            return key(1, {8, false});  // Backspace sent as DEL
        case '\n':
            return key(1, enter);  // Enter sent as LF
        case 0:
            return key(1, {3, true});  // Ctrl-@: the PC gave it as scan code 3
        default:
            return key(1, {b, false});
    }
}

Decoded decodeOne(const KeyDecoder& decoder, std::string_view s, bool final) {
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
        if (d.key) keys.push_back(*d.key);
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

void addTerminfoKeys(KeyDecoder& decoder) {
    struct Named {
        const char* capability;
        KeyEvent event;
    };
    static const Named named[] = {
        {"kf1", {59, true}},   {"kf2", {60, true}},   {"kf3", {61, true}},   {"kf4", {62, true}},
        {"kf5", {63, true}},   {"kf6", {64, true}},   {"kf7", {65, true}},   {"kf8", {66, true}},
        {"kf9", {67, true}},   {"kf10", {68, true}},  {"kf11", {133, true}}, {"kf12", {134, true}},
        {"kcuu1", {72, true}}, {"kcud1", {80, true}}, {"kcub1", {75, true}}, {"kcuf1", {77, true}},
        {"khome", {71, true}}, {"kend", {79, true}},  {"kpp", {73, true}},   {"knp", {81, true}},
        {"kich1", {82, true}}, {"kdch1", {83, true}}, {"kcbt", shiftTab},    {"kent", enter},
    };
    for (const Named& n : named) {
        std::string sequence = terminfoString(n.capability);
        // Single control characters (Backspace as ^H or DEL) are decoded alike anyway.
        if (sequence.size() >= 2 && sequence[0] == escape)
            decoder.terminalKeys.emplace_back(sequence, n.event);
    }
}
