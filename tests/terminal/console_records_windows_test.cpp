/*
 * Checks the Windows console side of the terminal: decodeRecords turns console input records into
 * KeyEvents numbered as the PC BIOS numbered keys, and consoleCells, changedSpans, consoleCursor
 * and teletypeText turn the console model into what the Windows console is given. Input cases are
 * tables of records and the keys expected, compared as text through describe so that a mismatch
 * prints readably. Each case decodes with a fresh RecordDecoder unless a test sets one up. Output
 * tests write bytes straight into the active page with put and read the cells back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/console_records.h"

namespace {

using Keys = std::vector<KeyEvent>;

// Renders keys as text, so that EXPECT_EQ prints a readable difference and two key lists compare
// by what they mean. Clicks show as their kind and column,row; other keys show as their code, with
// an x before extended ones.
std::string describe(const Keys& keys) {
    std::string text;
    for (KeyEvent k : keys) {
        if (k.mouse != Mouse::none)
            text += (k.mouse == Mouse::click ? "click " : "double ") + std::to_string(k.column) +
                    "," + std::to_string(k.row) + " ";
        else
            text += (k.extended ? "x" : "") + std::to_string(k.code) + " ";
    }
    return text;
}

// Builds a key record that by default is a single press with no modifier held, so cases spell out
// only what differs: releases pass down as false, and held keys pass a repeat count.
INPUT_RECORD keyRecord(WORD virtualKey, WORD scanCode, WCHAR c, DWORD state = 0, bool down = true,
                       WORD repeat = 1) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = down;
    key.wRepeatCount = repeat;
    key.wVirtualKeyCode = virtualKey;
    key.wVirtualScanCode = scanCode;
    key.uChar.UnicodeChar = c;
    key.dwControlKeyState = state;
    return record;
}

// Builds a mouse record at a 0-based cell. buttons takes the console's button bits, and flags says
// whether the mouse moved, wheeled or double clicked.
INPUT_RECORD mouseRecord(SHORT x, SHORT y, DWORD buttons, DWORD flags = 0) {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition = {x, y};
    record.Event.MouseEvent.dwButtonState = buttons;
    record.Event.MouseEvent.dwEventFlags = flags;
    return record;
}

// Takes the decoder by value, so each call starts from the default state unless the caller passes
// one already set up, such as one with a screen origin. State such as a pending Alt-keypad number
// therefore never carries from one case to the next.
Keys decode(const std::vector<INPUT_RECORD>& records, RecordDecoder decoder = {}) {
    Keys keys;
    decodeRecords(decoder, records, keys);
    return keys;
}

// One table row: the records fed in order to a single decode, and the whole list of keys they
// should give, empty when they should type nothing.
struct Case {
    const char* name;
    std::vector<INPUT_RECORD> records;
    Keys keys;
};

// AltGr is given as right Alt with left Ctrl, so the AltGr case checks that this pair types its
// character rather than ranking as Alt or Ctrl.
constexpr DWORD shift = SHIFT_PRESSED, ctrl = LEFT_CTRL_PRESSED, alt = LEFT_ALT_PRESSED,
                altGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, enhanced = ENHANCED_KEY;
constexpr DWORD left = FROM_LEFT_1ST_BUTTON_PRESSED, right = RIGHTMOST_BUTTON_PRESSED;

// Numbers given bare to scanKey are the BIOS codes for modified keys. For example, F1 is 59 alone,
// 84 with Shift, 94 with Ctrl and 104 with Alt, and F5 with all three modifiers held gives Alt's
// 108.
const Case keyCases[] = {
    // Characters and control keys, as the record's character.
    {"letters",
     {keyRecord('A', 30, 'a'), keyRecord('A', 30, 'A', shift)},
     {plainKey('a'), plainKey('A')}},
    {"enter", {keyRecord(VK_RETURN, 28, '\r')}, {keys::enter}},
    {"backspace", {keyRecord(VK_BACK, 14, '\b')}, {keys::backspace}},
    {"ctrl-backspace", {keyRecord(VK_BACK, 14, 0x7F, ctrl)}, {plainKey('\x7f')}},
    {"tab", {keyRecord(VK_TAB, 15, '\t')}, {keys::tab}},
    {"esc", {keyRecord(VK_ESCAPE, 1, 27)}, {keys::esc}},
    // Wine leaves the character out of Esc's record.
    {"esc without its character", {keyRecord(VK_ESCAPE, 1, 0)}, {keys::esc}},
    {"ctrl-A", {keyRecord('A', 30, 1, ctrl)}, {plainKey('\x01')}},
    {"ctrl-@", {keyRecord('2', 3, 0, ctrl)}, {scanKey(scan::ctrlAt)}},
    {"shift-tab", {keyRecord(VK_TAB, 15, '\t', shift)}, {keys::shiftTab}},
    // Other characters become code page 437 where it has them.
    {"e acute", {keyRecord(0xDE, 40, 0xE9)}, {plainKey('\x82')}},
    {"pound", {keyRecord('3', 4, 0xA3, shift)}, {plainKey('\x9c')}},
    {"not in code page 437",
     {keyRecord('E', 18, 0x20AC, altGr), keyRecord('A', 30, 'a')},
     {plainKey('a')}},
    {"half of a surrogate pair",
     {keyRecord(0, 0, 0xD83D), keyRecord('A', 30, 'a')},
     {plainKey('a')}},
    {"AltGr types its character", {keyRecord('Q', 16, '@', altGr)}, {plainKey('@')}},
    // Function and cursor keys as the BIOS numbered them, alone and with Shift, Ctrl, Alt.
    {"F1 F3 F5 F7 F10",
     {keyRecord(VK_F1, 59, 0), keyRecord(VK_F3, 61, 0), keyRecord(VK_F5, 63, 0),
      keyRecord(VK_F7, 65, 0), keyRecord(VK_F10, 68, 0)},
     {keys::f1, keys::f3, keys::f5, keys::f7, scanKey(scan::f10)}},
    {"F11 F12", {keyRecord(VK_F11, 87, 0), keyRecord(VK_F12, 88, 0)}, {scanKey(133), scanKey(134)}},
    {"shift, ctrl, alt F1",
     {keyRecord(VK_F1, 59, 0, shift), keyRecord(VK_F1, 59, 0, ctrl), keyRecord(VK_F1, 59, 0, alt)},
     {scanKey(84), scanKey(94), scanKey(104)}},
    {"alt ranks over ctrl over shift",
     {keyRecord(VK_F5, 63, 0, alt | ctrl | shift), keyRecord(VK_F5, 63, 0, ctrl | shift)},
     {scanKey(108), scanKey(98)}},
    {"arrows",
     {keyRecord(VK_UP, 72, 0, enhanced), keyRecord(VK_DOWN, 80, 0, enhanced),
      keyRecord(VK_LEFT, 75, 0), keyRecord(VK_RIGHT, 77, 0)},
     {keys::up, keys::down, keys::left, keys::right}},
    {"home end page insert delete",
     {keyRecord(VK_HOME, 71, 0), keyRecord(VK_END, 79, 0, enhanced), keyRecord(VK_PRIOR, 73, 0),
      keyRecord(VK_NEXT, 81, 0), keyRecord(VK_INSERT, 82, 0), keyRecord(VK_DELETE, 83, 0)},
     {keys::home, keys::end, scanKey(scan::pageUp), scanKey(scan::pageDown), scanKey(scan::insert),
      scanKey(scan::del)}},
    {"shift leaves the cursor keys as they are", {keyRecord(VK_UP, 72, 0, shift)}, {keys::up}},
    {"ctrl and alt cursor keys",
     {keyRecord(VK_LEFT, 75, 0, ctrl), keyRecord(VK_HOME, 71, 0, ctrl),
      keyRecord(VK_UP, 72, 0, alt), keyRecord(VK_END, 79, 0, alt)},
     {scanKey(115), scanKey(119), scanKey(152), scanKey(159)}},
    // Alt with a typewriter key: the key's own scan code, the digit row moved to 120-131.
    {"alt letters",
     {keyRecord('A', 30, 'a', alt), keyRecord('X', 45, 'x', alt),
      keyRecord('Q', 16, 'q', RIGHT_ALT_PRESSED)},
     {scanKey(30), scanKey(45), scanKey(16)}},
    {"alt digits",
     {keyRecord('1', 2, '1', alt), keyRecord('0', 11, '0', alt),
      keyRecord(VK_OEM_PLUS, 13, '=', alt)},
     {scanKey(120), scanKey(129), scanKey(131)}},
    {"alt letter without a scan code", {keyRecord('M', 0, 'm', alt)}, {scanKey(50)}},
    {"alt with a key the BIOS gave nothing for",
     {keyRecord(VK_OEM_1, 39, ';', alt), keyRecord(VK_ESCAPE, 1, 27, alt)},
     {}},
    // A character made with Alt and the keypad comes with Alt's release.
    {"alt and keypad digits",
     {keyRecord(VK_MENU, 56, 0, alt), keyRecord(VK_NUMPAD1, 79, 0, alt),
      keyRecord(VK_NUMPAD3, 81, 0, alt), keyRecord(VK_NUMPAD0, 82, 0, alt),
      keyRecord(VK_MENU, 56, 0xE9, 0, false)},
     {plainKey('\x82')}},
    {"keypad digits with NumLock", {keyRecord(VK_NUMPAD7, 71, '7', NUMLOCK_ON)}, {plainKey('7')}},
    // What types nothing.
    {"releases", {keyRecord('A', 30, 'a', 0, false), keyRecord(VK_F1, 59, 0, 0, false)}, {}},
    {"modifiers alone",
     {keyRecord(VK_SHIFT, 42, 0, shift), keyRecord(VK_CONTROL, 29, 0, ctrl),
      keyRecord(VK_MENU, 56, 0, alt), keyRecord(VK_CAPITAL, 58, 0)},
     {}},
    {"keys the PC lacked",
     {keyRecord(VK_LWIN, 91, 0, enhanced), keyRecord(VK_APPS, 93, 0, enhanced)},
     {}},
    // A key held down: one record with a repeat count.
    {"repeats",
     {keyRecord('X', 45, 'x', 0, true, 3), keyRecord(VK_DOWN, 80, 0, 0, true, 2)},
     {plainKey('x'), plainKey('x'), plainKey('x'), keys::down, keys::down}},
    {"repeat count 0 counts once", {keyRecord('X', 45, 'x', 0, true, 0)}, {plainKey('x')}},
};

// The loop runs every case under one test, so each failure message carries the case's name.
TEST(KeyRecords, BecomeKeysAsTheBiosGaveThem) {
    for (const Case& c : keyCases)
        EXPECT_EQ(describe(decode(c.records)), describe(c.keys)) << c.name;
}

// Record positions count from 0 while clicks count from 1: the press at 4,10 becomes a click on
// 5,11. The wheel's distance is the signed high word of the button state: 0x0078 forward gives Up
// and 0xFF88 back gives Down. Horizontal wheeling gives nothing.
const Case mouseCases[] = {
    {"left press is a click, release nothing",
     {mouseRecord(4, 10, left), mouseRecord(4, 10, 0)},
     {mouseClick(5, 11)}},
    {"the console's double click",
     {mouseRecord(19, 13, left), mouseRecord(19, 13, 0), mouseRecord(19, 13, left, DOUBLE_CLICK),
      mouseRecord(19, 13, 0)},
     {mouseClick(20, 14), mouseClick(20, 14, Mouse::doubleClick)}},
    {"wheel forward and back",
     {mouseRecord(0, 0, 0x00780000, MOUSE_WHEELED), mouseRecord(0, 0, 0xFF880000, MOUSE_WHEELED)},
     {keys::up, keys::down}},
    {"motion, held button, other buttons",
     {mouseRecord(3, 3, 0, MOUSE_MOVED), mouseRecord(3, 3, left),
      mouseRecord(5, 3, left, MOUSE_MOVED), mouseRecord(5, 3, left | right), mouseRecord(5, 3, 0),
      mouseRecord(6, 3, right), mouseRecord(0, 0, 0x00780000, MOUSE_HWHEELED)},
     {mouseClick(4, 4)}},
    {"left pressed while right is held",
     {mouseRecord(2, 2, right), mouseRecord(2, 2, right | left)},
     {mouseClick(3, 3)}},
};

TEST(MouseRecords, FollowTheMouseRules) {
    for (const Case& c : mouseCases)
        EXPECT_EQ(describe(decode(c.records)), describe(c.keys)) << c.name;
}

TEST(MouseRecords, CountFromWhereTheScreenIsShown) {
    RecordDecoder decoder;
    // The visible screen starts at buffer row 100, so row 110 is screen row 10, and with the
    // 1-based count the click lands on 10,11. Row 99 lies above the screen and yields no click.
    decoder.origin = {0, 100};
    EXPECT_EQ(describe(decode({mouseRecord(9, 110, left)}, decoder)),
              describe({mouseClick(10, 11)}));
    // Above or left of the screen: no cell of it.
    EXPECT_EQ(describe(decode({mouseRecord(9, 99, left)}, decoder)), "");
}

// A focus record leaves resized unset. A size record sets it without becoming a key, and the key
// after it in the same batch still decodes. keys gathers results across both calls.
TEST(WindowSizeRecords, AskForALookAtTheSize) {
    RecordDecoder decoder;
    INPUT_RECORD size{};
    size.EventType = WINDOW_BUFFER_SIZE_EVENT;
    size.Event.WindowBufferSizeEvent.dwSize = {70, 20};
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    Keys keys;
    decodeRecords(decoder, std::vector{focus}, keys);
    EXPECT_FALSE(decoder.resized);
    decodeRecords(decoder, std::vector{size, keyRecord('A', 30, 'a')}, keys);
    EXPECT_TRUE(decoder.resized);
    EXPECT_EQ(describe(keys), describe({plainKey('a')}));
}

// Cells out.

ConsoleCells cellsOf(const Console& console, WORD greyOnBlack = 0x07) {
    // greyOnBlack is the attribute given in place of the PC's grey on black; the default 0x07
    // leaves it as it is.
    ConsoleCells cells;
    consoleCells(console, greyOnBlack, cells);
    return cells;
}

// Writes straight into the active page, two bytes a cell (character, then attribute), row by row:
// cell 5,3 starts at byte (3 * screenColumns + 5) * 2.
void put(Console& console, int x, int y, uint8_t ch, uint8_t attr) {
    uint8_t* cell = activePage(console) + (y * screenColumns + x) * 2;
    cell[0] = ch;
    cell[1] = attr;
}

TEST(ConsoleCells, AttributesBitForBitWithoutBlink) {
    Console console;
    // Puts attributes 0 to 255 one per cell across the first rows. Each comes back with bit 7, the
    // blink bit, cleared, so 0x9E shows as 0x1E.
    for (int a = 0; a < 256; ++a)
        put(console, a % screenColumns, a / screenColumns, 'x', static_cast<uint8_t>(a));
    ConsoleCells cells = cellsOf(console);
    for (int a = 0; a < 256; ++a) EXPECT_EQ(cells[a].Attributes, a & 0x7F) << "attribute " << a;
    // The console's own names for the bits are the PC's.
    EXPECT_EQ(cells[0x1E].Attributes,
              BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY);
    EXPECT_EQ(cells[0x70].Attributes, BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE);
}

// Only grey on black is swapped for the given colours. 0x07 becomes 0x1F, and so does 0x87 once
// its blink bit is dropped, while bright white 0x0F stays as it is.
TEST(ConsoleCells, GreyOnBlackIsTheUsersOwnColoursWhereAsked) {
    Console console;
    put(console, 0, 0, 'a', 0x07);
    put(console, 1, 0, 'b', 0x87);
    put(console, 2, 0, 'c', 0x0F);
    ConsoleCells cells = cellsOf(console, 0x1F);
    EXPECT_EQ(cells[0].Attributes, 0x1F);
    EXPECT_EQ(cells[1].Attributes, 0x1F);
    EXPECT_EQ(cells[2].Attributes, 0x0F);
}

TEST(ConsoleCells, CodePage437AsItsGlyphs) {
    struct Glyph {
        uint8_t code;
        WCHAR unicode;
    };
    // Pairs of a code page 437 byte and the character the console is given for it; byte 0 comes
    // out as a space.
    const Glyph glyphs[] = {{'A', L'A'},    {0, L' '},      {24, 0x2191},   {25, 0x2193},
                            {0xC9, 0x2554}, {0xCD, 0x2550}, {0xBA, 0x2551}, {0x82, 0x00E9},
                            {0xFF, 0x00A0}, {0x7F, 0x2302}};
    Console console;
    for (std::size_t i = 0; i < std::size(glyphs); ++i)
        put(console, static_cast<int>(i), 3, glyphs[i].code, 0x07);
    ConsoleCells cells = cellsOf(console);
    for (std::size_t i = 0; i < std::size(glyphs); ++i)
        EXPECT_EQ(cells[3 * screenColumns + i].Char.UnicodeChar, glyphs[i].unicode)
            << int(glyphs[i].code);
}

// setTextMode moves the active page, so M and C land in different memory. consoleCells reads
// whichever page videoMode names at the time of the call.
TEST(ConsoleCells, ShowTheMonochromePageInMode7) {
    Console console;
    setTextMode(console, 7);
    put(console, 0, 0, 'M', 0x70);
    setTextMode(console, 3);
    put(console, 0, 0, 'C', 0x1E);
    console.videoMode = 7;
    EXPECT_EQ(cellsOf(console)[0].Char.UnicodeChar, L'M');
    console.videoMode = 3;
    EXPECT_EQ(cellsOf(console)[0].Char.UnicodeChar, L'C');
}

TEST(ChangedSpans, OnlyWhatChangedWithinTheWindow) {
    Console console;
    ConsoleCells shown = cellsOf(console);
    // Identical cells give no spans at all.
    EXPECT_TRUE(changedSpans(shown, shown, 80, 25).empty());

    put(console, 5, 3, 'x', 0x07);
    put(console, 10, 7, ' ', 0x1E);  // same character, other colours
    put(console, 30, 7, 'y', 0x07);
    put(console, 79, 9, 'z', 0x07);
    put(console, 0, 24, 'w', 0x07);
    ConsoleCells wanted = cellsOf(console);
    // Spans are row, first column and last column. Row 7's two changes at columns 10 and 30 make
    // one span that also covers the unchanged cells between them.
    EXPECT_EQ(changedSpans(shown, wanted, 80, 25),
              (std::vector<RowSpan>{{3, 5, 5}, {7, 10, 30}, {9, 79, 79}, {24, 0, 0}}));
    // A window smaller than the screen: what lies beyond it is not written.
    EXPECT_EQ(changedSpans(shown, wanted, 70, 20), (std::vector<RowSpan>{{3, 5, 5}, {7, 10, 30}}));
}

// unknownCell marks everything shown as unknown, so every row of the 80 by 25 window is rewritten
// in full, columns 0 to 79.
TEST(ChangedSpans, EverythingAfterTheScreenWasForgotten) {
    ConsoleCells shown;
    shown.fill(unknownCell);
    std::vector<RowSpan> spans = changedSpans(shown, cellsOf(Console{}), 80, 25);
    ASSERT_EQ(spans.size(), 25u);
    for (SHORT row = 0; row < 25; ++row) EXPECT_EQ(spans[row], (RowSpan{row, 0, 79}));
}

TEST(ConsoleCursor, SizeAndVisibilityFromTheCursorLines) {
    struct Shape {
        uint8_t start, end;
        DWORD size;
        BOOL visible;
    };
    const Shape shapes[] = {
        {6, 7, 25, TRUE},          // the PC's underline
        {0x20 | 6, 7, 25, FALSE},  // hidden by bit 5
        {0, 7, 100, TRUE},         // a block
        {7, 7, 12, TRUE},          // one line
        {7, 6, 100, TRUE},         // start below end: the PC drew it in two parts
        {0, 15, 100, TRUE},        // lines of a taller cell
    };
    for (const Shape& s : shapes) {
        Console console;
        setCursorType(console, s.start, s.end);
        CONSOLE_CURSOR_INFO info = consoleCursor(console);
        EXPECT_EQ(info.dwSize, s.size) << int(s.start) << "-" << int(s.end);
        EXPECT_EQ(info.bVisible, s.visible) << int(s.start) << "-" << int(s.end);
    }
}

// Line feeds gain a carriage return, and control bytes become their code page 437 glyphs, tab
// included, rather than acting as controls.
TEST(TeletypeText, GlyphsAndLineEnds) {
    EXPECT_EQ(teletypeText("Usage:\nCAPTX a b\n"), L"Usage:\r\nCAPTX a b\r\n");
    EXPECT_EQ(teletypeText("\x18\x19\t\xc9"), std::wstring(L"\x2191\x2193\x25CB\x2554"));
    EXPECT_EQ(teletypeText(""), L"");
}

}  // namespace
