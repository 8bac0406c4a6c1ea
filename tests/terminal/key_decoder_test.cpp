#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_terminal.h"

namespace {

using Keys = std::vector<KeyEvent>;

// Everything typed in one read, then the pause that ends a lone Esc.
Keys decodeAll(std::string_view bytes, KeyDecoder decoder = {}) {
    Keys keys;
    decodeKeys(decoder, bytes, keys);
    flushPendingKeys(decoder, keys);
    return keys;
}

// The same bytes arriving one at a time, with no pause between them.
Keys decodeByteByByte(std::string_view bytes, KeyDecoder decoder = {}) {
    Keys keys;
    for (char c : bytes) decodeKeys(decoder, std::string_view(&c, 1), keys);
    flushPendingKeys(decoder, keys);
    return keys;
}

std::string describe(const Keys& keys) {
    std::string text;
    for (KeyEvent k : keys) text += (k.extended ? "x" : "") + std::to_string(k.code) + " ";
    return text;
}

struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
};

const KeyEvent f4 = scanKey(62), f6 = scanKey(64), f8 = scanKey(66), f9 = scanKey(67),
               f10 = scanKey(68), pgUp = scanKey(73), pgDn = scanKey(81), ins = scanKey(82),
               del = scanKey(83), f2 = keys::f2;

const Case cases[] = {
    // Characters and control keys.
    {"letters",
     "aZ~ 1",
     {plainKey('a'), plainKey('Z'), plainKey('~'), plainKey(' '), plainKey('1')}},
    {"enter as CR", "\r", {keys::enter}},
    {"enter as LF", "\n", {keys::enter}},
    {"backspace as DEL", "\x7f", {keys::backspace}},
    {"backspace as ^H", "\b", {keys::backspace}},
    {"tab", "\t", {keys::tab}},
    {"ctrl-A", "\x01", {plainKey('\x01')}},
    {"ctrl-@", std::string("\0", 1), {scanKey(3)}},
    // Non-ASCII characters typed as UTF-8 become code page 437 where it has them.
    {"e acute", "\xc3\xa9", {plainKey('\x82')}},
    {"box drawing", "\xe2\x95\x94", {plainKey('\xc9')}},
    {"pound and beta", "\xc2\xa3\xc3\x9f", {plainKey('\x9c'), plainKey('\xe1')}},
    {"not in code page 437",
     "\xe2\x82\xac"
     "a",
     {plainKey('a')}},
    {"emoji",
     "\xf0\x9f\x98\x80"
     "a",
     {plainKey('a')}},
    {"stray continuation byte",
     "\x80"
     "a",
     {plainKey('a')}},
    {"broken sequence",
     "\xc3"
     "a",
     {plainKey('a')}},
    {"latin-1 byte",
     "\xe9"
     "b",
     {plainKey('b')}},
    // xterm, normal and application cursor modes; modifiers follow the PC's BIOS.
    {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {keys::up, keys::down, keys::right, keys::left}},
    {"application arrows",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {keys::up, keys::down, keys::right, keys::left}},
    {"xterm home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {keys::home, keys::end, keys::home, keys::end}},
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {keys::f1, f2, keys::f3, f4}},
    {"xterm F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {keys::f5, f6, keys::f7, f8, f9, f10}},
    {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ins, del, pgUp, pgDn}},
    {"shift-tab", "\x1b[Z", {keys::shiftTab}},
    {"shift-F1 is not F1", "\x1b[1;2P", {scanKey(84)}},
    {"ctrl-F3 and alt-F5", "\x1b[1;5R\x1b[15;3~", {scanKey(96), scanKey(108)}},
    {"shift-F5", "\x1b[15;2~", {scanKey(88)}},
    {"shifted arrow is the arrow", "\x1b[1;2A", {keys::up}},
    {"ctrl arrows", "\x1b[1;5D\x1b[1;5C\x1b[1;5H", {scanKey(115), scanKey(116), scanKey(119)}},
    {"alt-down", "\x1b[1;3B", {scanKey(160)}},
    {"old xterm modifier", "\x1bO5P", {scanKey(94)}},
    {"F11 F12", "\x1b[23~\x1b[24~", {scanKey(133), scanKey(134)}},
    // The Linux console.
    {"linux F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {keys::f1, f2, keys::f3, f4, keys::f5}},
    {"linux home end", "\x1b[1~\x1b[4~", {keys::home, keys::end}},
    // vt220, rxvt, PuTTY.
    {"vt220 F1-F5",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {keys::f1, f2, keys::f3, f4, keys::f5}},
    {"rxvt home end", "\x1b[7~\x1b[8~", {keys::home, keys::end}},
    {"rxvt modified", "\x1b[11^\x1b[3$\x1b[a\x1bOd", {scanKey(94), del, keys::up, scanKey(115)}},
    {"putty vt100+ F5-F10", "\x1bOT\x1bOY", {keys::f5, f10}},
    {"keypad",
     "\x1bOp\x1bOy\x1bOk\x1bOM",
     {plainKey('0'), plainKey('9'), plainKey('+'), keys::enter}},
    // Esc on its own, and Esc followed at once by a digit.
    {"lone esc", "\x1b", {keys::esc}},
    {"esc esc", "\x1b\x1b", {keys::esc, keys::esc}},
    {"esc then arrow", "\x1b\x1b[A", {keys::esc, keys::up}},
    {"esc digit",
     "\x1b"
     "1\x1b"
     "3\x1b"
     "5\x1b"
     "0",
     {keys::f1, keys::f3, keys::f5, f10}},
    {"alt letter dropped", "\x1bxa", {plainKey('a')}},
    // Sequences no key stands for are swallowed whole.
    {"unknown tilde", "\x1b[99~a", {plainKey('a')}},
    {"private reply",
     "\x1b[?1;2c"
     "b",
     {plainKey('b')}},
    {"focus event",
     "\x1b[I\x1b[O"
     "c",
     {plainKey('c')}},
    {"keypad centre", "\x1b[E\x1bOE", {}},
    {"intermediate byte",
     "\x1b[2 q"
     "d",
     {plainKey('d')}},
    {"bracketed paste marks", "\x1b[200~x\x1b[201~", {plainKey('x')}},
    {"cut short by a control", "\x1b[1\r", {keys::enter}},
    {"unfinished at the pause", "\x1b[1;5", {}},
    {"esc O at the pause", "\x1bO", {}},
    {"garbage run", "\x1b[" + std::string(100, '1') + "~f", {plainKey('f')}},
    {"garbage run ending as rxvt's shift mark",
     "\x1b[" + std::string(40, '1') + "$4\r",
     {keys::enter}},
};

}  // namespace

TEST(KeyDecoder, DecodesEveryDialect) {
    for (const Case& c : cases) {
        EXPECT_EQ(describe(decodeAll(c.bytes)), describe(c.keys)) << c.name;
        // Sequences split over several reads decode the same.
        EXPECT_EQ(describe(decodeByteByByte(c.bytes)), describe(c.keys)) << c.name << " (split)";
    }
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
    KeyDecoder decoder;
    Keys keys;
    decodeKeys(decoder, "a\x1b", keys);
    EXPECT_EQ(describe(keys), describe({plainKey('a')}));
    decodeKeys(decoder, "[", keys);
    decodeKeys(decoder, "1;2", keys);
    EXPECT_EQ(keys.size(), 1u);
    decodeKeys(decoder, "B\xc3", keys);
    EXPECT_EQ(describe(keys), describe({plainKey('a'), keys::down}));
    decodeKeys(decoder, "\xa9", keys);
    EXPECT_EQ(describe(keys), describe({plainKey('a'), keys::down, plainKey('\x82')}));
    EXPECT_TRUE(decoder.pending.empty());
}

TEST(KeyDecoder, PauseMakesALoneEscTheEscKey) {
    KeyDecoder decoder;
    Keys keys;
    decodeKeys(decoder, "\x1b", keys);
    EXPECT_TRUE(keys.empty());
    flushPendingKeys(decoder, keys);
    EXPECT_EQ(describe(keys), describe({keys::esc}));
    // A digit after the pause is just a digit.
    decodeKeys(decoder, "1", keys);
    EXPECT_EQ(describe(keys), describe({keys::esc, plainKey('1')}));
}

TEST(KeyDecoder, TerminalDescriptionKeysComeFirst) {
    // A terminal whose description says F1 is "ESC [ M" and Home is "ESC [ 1 ~ ~".
    KeyDecoder decoder;
    decoder.terminalKeys = {{"\x1b[M", keys::f1}, {"\x1b[1~~", keys::end}};
    EXPECT_EQ(describe(decodeAll("\x1b[M\x1b[A", decoder)), describe({keys::f1, keys::up}));
    EXPECT_EQ(describe(decodeByteByByte("\x1b[1~~", decoder)), describe({keys::end}));
    // Without the description the same bytes mean other keys, or none.
    EXPECT_EQ(describe(decodeAll("\x1b[M\x1b[1~")), describe({keys::home}));
}
