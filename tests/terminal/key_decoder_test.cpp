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
    for (KeyEvent k : keys) {
        if (k.mouse != Mouse::none)
            text += (k.mouse == Mouse::click ? "click " : "double ") + std::to_string(k.column) +
                    "," + std::to_string(k.row) + " ";
        else
            text += (k.pasted ? "p" : k.extended ? "x" : "") + std::to_string(k.code) + " ";
    }
    return text;
}

struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
};

// The scan codes of keys with Shift, Ctrl or Alt held have no names: the PC's BIOS numbers.
const KeyEvent f4 = scanKey(scan::f4), f6 = scanKey(scan::f6), f8 = scanKey(scan::f8),
               f9 = scanKey(scan::f9), f10 = scanKey(scan::f10), pgUp = scanKey(scan::pageUp),
               pgDn = scanKey(scan::pageDown), ins = scanKey(scan::insert),
               del = scanKey(scan::del), f2 = keys::f2;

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
    {"ctrl-@", std::string("\0", 1), {scanKey(scan::ctrlAt)}},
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
    {"F11 F12", "\x1b[23~\x1b[24~", {scanKey(scan::f11), scanKey(scan::f12)}},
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
    {"cut short by a control", "\x1b[1\r", {keys::enter}},
    {"unfinished at the pause", "\x1b[1;5", {}},
    {"esc O at the pause", "\x1bO", {}},
    {"garbage run", "\x1b[" + std::string(100, '1') + "~f", {plainKey('f')}},
    {"garbage run ending as rxvt's shift mark",
     "\x1b[" + std::string(40, '1') + "$4\r",
     {keys::enter}},
    {"garbage bytes among keys",
     "\x1b[\x80"
     "a\x1b[<\xff\x1bOB",
     {plainKey('a'), keys::down}},
    // Mouse reports (SGR 1006): a left press is a click; the wheel is Up and Down; releases,
    // motion and other buttons mean nothing.
    {"click and release", "\x1b[<0;21;12M\x1b[<0;21;12m", {mouseClick(21, 12)}},
    {"click with ctrl", "\x1b[<16;80;25M", {mouseClick(80, 25)}},
    {"wheel", "\x1b[<64;5;5M\x1b[<65;5;5M\x1b[<65;1;1M", {keys::up, keys::down, keys::down}},
    {"right and middle button", "\x1b[<2;3;3M\x1b[<1;3;3M\x1b[<2;3;3m", {}},
    {"motion", "\x1b[<32;3;3M\x1b[<35;4;3M", {}},
    {"beyond the coordinates of a cell", "\x1b[<0;300;3M\x1b[<0;0;3M", {}},
    {"malformed report", "\x1b[<0;1M\x1b[<0;1;2;3M\x1b[<0:1;2;3Mz", {plainKey('z')}},
    {"partial report at the pause", "a\x1b[<0;21", {plainKey('a')}},
    {"report cut short by a key", "\x1b[<0;2\x1bOA", {keys::up}},
    // The old form, "ESC [ M" and three bytes of value + 32.
    {"x10 click and release", "\x1b[M !!\x1b[M#!!", {mouseClick(1, 1)}},
    {"x10 wheel and far cell", "\x1b[M`!!\x1b[M \xff\x38", {keys::up, mouseClick(223, 24)}},
    {"x10 not followed by three values", "\x1b[M\x1b[1~", {keys::home}},
    {"x10 partial at the pause", "\x1b[M !", {}},
    // A paste: its characters come marked as pasted, its control codes (line ends, tabs, Esc)
    // are dropped, and after it keys are keys again.
    {"paste",
     "\x1b[200~ab\r\nc\t\x1b\x7f\x01 \x1b[201~d\r",
     {pastedKey('a'), pastedKey('b'), pastedKey('c'), pastedKey(' '), plainKey('d'), keys::enter}},
    {"paste of key sequences",
     "\x1b[200~\x1bOR\x1b[15~\x1b[201~",
     {pastedKey('O'), pastedKey('R'), pastedKey('['), pastedKey('1'), pastedKey('5'),
      pastedKey('~')}},
    {"paste of non-ASCII", "\x1b[200~\xc3\xa9\xe2\x82\xac\xe2\x98\xba\x1b[201~", {pastedKey(0x82)}},
    {"paste closed at once", "\x1b[200~\x1b[201~\x1bOR", {keys::f3}},
    {"unfinished paste at the pause", "\x1b[200~ab\x1b[20", {pastedKey('a'), pastedKey('b')}},
    {"closing bracket alone", "\x1b[201~a", {plainKey('a')}},
    // Without a request pending, xterm's modified F3 keeps its meaning.
    {"ctrl-F3 is no cursor report", "\x1b[1;5R", {scanKey(96)}},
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

// The answer to a cursor position request is taken, never a key, however it is split; keys typed
// around it stay.
TEST(KeyDecoder, TakesTheCursorReportThatIsDue) {
    const std::string bytes =
        "a\x1b[12;3R\x1b[1;5R"
        "b";
    for (bool split : {false, true}) {
        KeyDecoder decoder;
        decoder.awaitingCursorReport = true;
        Keys keys = split ? decodeByteByByte(bytes, decoder) : decodeAll(bytes, decoder);
        // Only one answer is due: the second is Ctrl-F3 again.
        EXPECT_EQ(describe(keys), describe({plainKey('a'), scanKey(96), plainKey('b')})) << split;
    }
    KeyDecoder decoder;
    decoder.awaitingCursorReport = true;
    Keys keys;
    for (std::string_view part : {"\x1b", "[2", "4;", "1", "7R"}) decodeKeys(decoder, part, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(decoder.awaitingCursorReport);
    EXPECT_EQ(decoder.reportedRow, 24);
    EXPECT_EQ(decoder.reportedColumn, 17);
}

// The answer to the cursor style request (DECRQSS for DECSCUSR) is taken, never keys, however it
// is split and however late, up to the cursor report asked after it; keys around it stay.
TEST(KeyDecoder, TakesTheCursorStyleAnswer) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* style;  // as answered; "" for none
        Keys keys;
    };
    const std::string cursorReport = "\x1b[1;2R";
    const Case cases[] = {
        {"xterm's answer", "\x1bP1$r4 q\x1b\\" + cursorReport, "4", {}},
        {"DEC's numbering", "\x1bP0$r2 q\x1b\\", "2", {}},
        {"request not understood", "\x1bP0$r\x1b\\" + cursorReport, "", {}},
        {"keys around it",
         "a\x1bP1$r1 q\x1b\\b" + cursorReport + "c",
         "1",
         {plainKey('a'), plainKey('b'), plainKey('c')}},
        {"another answer", "\x1bP1$r0;1m\x1b\\" + cursorReport, "", {}},
        {"no style but text", "\x1bP1$rfoo q\x1b\\", "", {}},
        // Alt-P typed while the answer is due, ended by the cursor report: dropped.
        {"cut short by the cursor report", "\x1bPx" + cursorReport + "d", "", {plainKey('d')}},
        {"no answer at all", cursorReport + "\x1bP", "", {}},
        {"overlong", "\x1bP" + std::string(70, '1') + "\x1b\\e", "", {plainKey('e')}},
    };
    for (const Case& c : cases) {
        for (bool split : {false, true}) {
            KeyDecoder decoder;
            decoder.awaitingCursorStyle = true;
            decoder.awaitingCursorReport = true;
            Keys keys;
            if (split)
                for (char b : c.bytes) decodeKeys(decoder, std::string_view(&b, 1), keys);
            else
                decodeKeys(decoder, c.bytes, keys);
            flushPendingKeys(decoder, keys);
            EXPECT_EQ(describe(keys), describe(c.keys)) << c.name << (split ? " (split)" : "");
            EXPECT_EQ(decoder.reportedCursorStyle, c.style) << c.name;
        }
    }
    // Late, in pieces, with pauses between them that would end an unfinished key sequence.
    KeyDecoder decoder;
    decoder.awaitingCursorStyle = true;
    Keys keys;
    for (std::string_view part : {"\x1bP", "1$r", "3", " q\x1b", "\\"}) {
        decodeKeys(decoder, part, keys);
        flushPendingKeys(decoder, keys);
    }
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(decoder.reportedCursorStyle, "3");
    EXPECT_FALSE(decoder.awaitingCursorStyle);
    // Once it is no longer due, Esc P is Alt-P again, which no key stands for.
    decodeKeys(decoder, "\x1bPq", keys);
    EXPECT_EQ(describe(keys), describe({plainKey('q')}));
}

// A paste split anywhere, even across pauses, decodes as in one read; past the longest paste
// the rest is dropped.
TEST(KeyDecoder, PasteAcrossReadsAndPauses) {
    KeyDecoder decoder;
    Keys keys;
    decodeKeys(decoder, "\x1b[2", keys);
    for (std::string_view part : {"00~x", "y\x1b", "[20", "1", "~z"}) {
        decodeKeys(decoder, part, keys);
        flushPendingKeys(decoder, keys);
    }
    EXPECT_EQ(describe(keys), describe({pastedKey('x'), pastedKey('y'), plainKey('z')}));
    EXPECT_FALSE(decoder.inPaste);
    keys.clear();
    decodeKeys(decoder, "\x1b[200~" + std::string(longestPaste + 10, 'a') + "\x1b[201~b", keys);
    ASSERT_EQ(keys.size(), longestPaste + 1);
    EXPECT_EQ(keys.back(), plainKey('b'));
}

TEST(KeyDecoder, DoubleClickIsTwoClicksOnOneCellInTime) {
    struct Step {
        KeyEvent click;
        long long at;
        Mouse becomes;
    };
    const Step steps[] = {
        {mouseClick(5, 5), 1000, Mouse::click},
        {mouseClick(5, 5), 1000 + doubleClickMilliseconds, Mouse::doubleClick},
        {mouseClick(5, 5), 1500, Mouse::click},  // a third click starts anew
        {mouseClick(6, 5), 1600, Mouse::click},  // another cell
        {mouseClick(6, 5), 1601 + doubleClickMilliseconds, Mouse::click},  // too late
        {mouseClick(6, 5), 1700 + doubleClickMilliseconds, Mouse::doubleClick},
    };
    ClickHistory history;
    for (const Step& step : steps) {
        KeyEvent click = step.click;
        markDoubleClick(history, click, step.at);
        EXPECT_EQ(click.mouse, step.becomes) << step.at;
    }
    KeyEvent key = keys::enter;
    markDoubleClick(history, key, 1800 + doubleClickMilliseconds);
    EXPECT_EQ(key, keys::enter);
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
