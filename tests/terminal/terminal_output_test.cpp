#include "terminal/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "common/cp437.h"
#include "terminal/terminfo.h"
#include "tests/support/emulated_terminal.h"

namespace {

// A screen with every character code and a spread of colours, bright, blink and box drawing.
Console busyConsole() {
    Console console;
    setTextMode(console, 3);
    for (int code = 0; code < 256; ++code) {
        console.textAttr = static_cast<uint8_t>((code * 37) & 0xFF);
        gotoXY(console, code % 64 + 1, code / 64 + 2);
        writeText(console, std::string(1, static_cast<char>(code)));
    }
    console.textAttr = 0x1E;
    gotoXY(console, 1, 1);
    writeText(console, std::string(80, '\xcd'));
    console.textAttr = 0x8F;
    gotoXY(console, 10, 25);
    writeText(console, "blinking");
    gotoXY(console, 30, 12);
    return console;
}

std::string present(const TerminalCodes& codes, TerminalShadow& shadow, const Console& console) {
    std::string out;
    presentScreen(codes, shadow, console, out);
    return out;
}

// Every cell the emulator shows against the model: character and PC attribute.
void expectShows(const EmulatedTerminal& terminal, const Console& console,
                 const std::string& what) {
    int wrong = 0;
    for (int y = 0; y < screenRows; ++y)
        for (int x = 0; x < screenColumns; ++x) {
            ScreenCell cell = cellAt(console, x, y);
            if (terminal.charAt(x + 1, y + 1) != cp437ToUnicode(cell.ch) ||
                terminal.attributeAt(x + 1, y + 1) != cell.attr) {
                if (++wrong <= 5)
                    ADD_FAILURE() << what << ": cell " << x + 1 << "," << y + 1 << " shows U+"
                                  << std::hex << static_cast<int>(terminal.charAt(x + 1, y + 1))
                                  << " in " << terminal.attributeAt(x + 1, y + 1) << ", model has "
                                  << static_cast<int>(cell.ch) << " in "
                                  << static_cast<int>(cell.attr);
            }
        }
    EXPECT_EQ(terminal.cursorColumn(), console.cursorX + 1) << what;
    EXPECT_EQ(terminal.cursorRow(), console.cursorY + 1) << what;
}

// Loads the terminfo description of `term` as the terminal would.
struct TermNamed {
    explicit TermNamed(const char* term) {
        setenv("TERM", term, 1);
        int fd = open("/dev/null", O_RDWR);
        loadTerminfo(fd);
        close(fd);
    }
    ~TermNamed() { unloadTerminfo(); }
};

}  // namespace

TEST(TerminalOutput, ShowsEveryCellAndColourInEveryTerminal) {
    const char* terms[] = {"xterm-256color", "xterm", "linux", "screen",          "tmux-256color",
                           "rxvt-unicode",   "vt220", "ansi",  "no-such-terminal"};
    Console console = busyConsole();
    for (const char* term : terms) {
        TermNamed named(term);
        TerminalCodes codes = terminalCodes(term, false);
        EmulatedTerminal terminal;
        TerminalShadow shadow;
        std::string out;
        clearTerminal(codes, shadow, out);
        presentScreen(codes, shadow, console, out);
        terminal.write(out);
        expectShows(terminal, console, term);
    }
}

// Rows of blanks in many attributes, bright and blinking ones too, among text.
Console blanksConsole() {
    Console console;
    setTextMode(console, 3);
    const uint8_t attrs[] = {0x07, 0x1E, 0x70, 0x0F, 0x8C, 0x4A, 0x03, 0x71};
    for (int row = 1; row <= 25; ++row) {
        console.textAttr = attrs[row % 8];
        gotoXY(console, 1, row);
        writeText(console, row % 3 == 0 ? std::string(80, ' ') : std::string(row, 'x'));
        console.textAttr = attrs[(row + 3) % 8];
        writeText(console, std::string(row % 3 == 0 ? 0 : 80 - row - (row % 2), ' '));
    }
    gotoXY(console, 1, 1);
    return console;
}

// A screen full of text first, then one with runs of blanks: what the emulator shows is the
// model, cell for cell, and erasing runs of blanks sends fewer bytes than writing them.
TEST(TerminalOutput, RunsOfBlanksAreErased) {
    for (const char* term : {"xterm-256color", "xterm", "linux", "screen", "ansi", "vt220"}) {
        TermNamed named(term);
        TerminalCodes codes = terminalCodes(term, false);
        TerminalCodes cellByCell = codes;
        cellByCell.eraseCells.clear();
        cellByCell.eraseToLineEnd.clear();
        Console full = busyConsole(), blanks = blanksConsole();
        std::size_t bytes[2];
        for (const TerminalCodes* c : {&codes, &cellByCell}) {
            EmulatedTerminal terminal;
            TerminalShadow shadow;
            std::string out;
            presentScreen(*c, shadow, full, out);
            terminal.write(out);
            std::string update = present(*c, shadow, blanks);
            terminal.write(update);
            expectShows(terminal, blanks, term);
            bytes[c == &codes ? 0 : 1] = update.size();
        }
        // Where erasing shows the colours (background colour erase).
        if (std::find(codes.erasesAs.begin(), codes.erasesAs.end(), true) != codes.erasesAs.end()) {
            EXPECT_LT(bytes[0], bytes[1]) << term;
        }
    }
}

TEST(TerminalOutput, SendsOnlyWhatChanged) {
    TerminalCodes codes = ansiTerminalCodes(16, false);
    Console console = busyConsole();
    EmulatedTerminal terminal;
    TerminalShadow shadow;
    terminal.write(present(codes, shadow, console));
    EXPECT_EQ(present(codes, shadow, console), "");

    gotoXY(console, 5, 20);
    console.textAttr = 0x4E;
    writeText(console, "\x18");
    gotoXY(console, 30, 12);
    std::string update = present(codes, shadow, console);
    std::string glyph;
    appendUtf8(cp437ToUnicode(0x18), glyph);
    // One move, the colours, the arrow, and the cursor put back where the model has it.
    EXPECT_EQ(update, codes.moveTo[19 * 80 + 4] + codes.colours[0x4E] + glyph +
                          codes.moveTo[console.cursorY * 80 + console.cursorX]);
    terminal.write(update);
    expectShows(terminal, console, "after one change");

    gotoXY(console, 70, 3);
    EXPECT_EQ(present(codes, shadow, console), codes.moveTo[2 * 80 + 69]);
}

// Where the character set is not UTF-8: frames from the terminal's line-drawing set, every other
// glyph a printable ASCII stand-in, no byte that such a terminal takes as a control code, and
// every glyph one column wide.
TEST(TerminalOutput, LineDrawingGlyphSet) {
    struct Case {
        const char* term;
        bool lineDrawing;  // its frames come from its line-drawing set
        bool emulated;     // that set is one the emulator (a vt220's) shows
    };
    // ansi's line-drawing set is a PC's own character set.
    const Case cases[] = {{"xterm", true, true},  {"linux", true, true},
                          {"screen", true, true}, {"vt220", true, true},
                          {"ansi", true, false},  {"no-such-terminal", false, false}};
    for (const Case& c : cases) {
        TermNamed named(c.term);
        TerminalCodes codes = terminalCodes(c.term, false);
        useGlyphSet(codes, GlyphSet::lineDrawing);
        for (int code = 0; code < 256; ++code) {
            for (char b : codes.glyphs[code]) {
                auto byte = static_cast<unsigned char>(b);
                EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << c.term << " code " << code;
            }
            if (cp437LineDrawing(static_cast<uint8_t>(code)) == 0 || !c.lineDrawing) {
                EXPECT_EQ(codes.glyphs[code], std::string(1, cp437ToAscii(code)))
                    << c.term << " code " << code;
            }
        }
        if (!c.emulated) continue;
        // The help window's frame, as the emulator shows it.
        EmulatedTerminal terminal;
        std::string out = codes.lineDrawingOn;
        for (uint8_t code : {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0x18, 0x19})
            out += codes.glyphs[code];
        terminal.write(out);
        EXPECT_EQ(terminal.rowText(1, 1, 9), "┌─┐│└┘^v ") << c.term;
    }
    for (int code = 0; code < 256; ++code) {
        char c = cp437ToAscii(static_cast<uint8_t>(code));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(c, code);
        }
    }
}

// What each terminal is sent for the cursor style question, bright colours, the mouse and
// bracketed paste. No cursor shape is set before the terminal has answered the question.
TEST(TerminalOutput, CodesOfEveryTerminal) {
    struct Case {
        const char* term;
        bool shape;       // its cursor style is asked
        bool boldBright;  // bold stands for a bright foreground
        bool mouse;
    };
    const Case cases[] = {
        {"xterm", true, false, true},
        {"xterm-256color", true, false, true},
        {"tmux-256color", true, false, true},
        {"screen", false, true, true},
        {"linux", false, true, false},
        {"vt220", true, true, false},
        {"no-such-terminal", true, false, true},
    };
    for (const Case& c : cases) {
        TermNamed named(c.term);
        TerminalCodes codes = terminalCodes(c.term, false);
        EXPECT_EQ(codes.cursorStyleRequest, c.shape ? "\x1bP$q q\x1b\\" : "") << c.term;
        EXPECT_EQ(codes.underlineCursor, "") << c.term;
        EXPECT_EQ(codes.userCursorShape, "") << c.term;
        EXPECT_EQ(codes.colours[0x1E].find("\x1b[1m") != std::string::npos, c.boldBright) << c.term;
        if (!c.boldBright) {
            EXPECT_NE(codes.colours[0x1E].find("93m"), std::string::npos) << c.term;
        }
        EXPECT_EQ(codes.reportsMouse, c.mouse) << c.term;
        EXPECT_EQ(
            codes.enterFullScreen.find("\x1b[?1000h\x1b[?1006h\x1b[?2004h") != std::string::npos,
            c.mouse)
            << c.term;
        EXPECT_EQ(
            codes.leaveFullScreen.find("\x1b[?2004l\x1b[?1006l\x1b[?1000l") != std::string::npos,
            c.mouse)
            << c.term;
    }
}

// The terminal's last cell must not scroll it: between codes that switch automatic margins off
// and on, or, where the terminal has neither them nor the delayed wrap, not written at all.
TEST(TerminalOutput, BottomRightCellNeverScrolls) {
    Console console = busyConsole();
    activePage(console)[2 * (24 * 80 + 79)] = 'Z';  // written there, the console would scroll
    {
        TermNamed named("ansi");
        TerminalCodes codes = terminalCodes("ansi", false);
        ASSERT_TRUE(codes.skipBottomRight);
        TerminalShadow shadow;
        std::string out = present(codes, shadow, console);
        EXPECT_EQ(out.find(codes.moveTo[24 * 80 + 79]), std::string::npos);
        EXPECT_EQ(present(codes, shadow, console), "");
        // A blank there alone is erased, where erasing shows its colours.
        TerminalCodes own = terminalCodes("ansi", true);
        Console blank;
        setTextMode(blank, 3);
        TerminalShadow known;
        present(own, known, blank);
        known.cells[24 * 80 + 79] = -1;
        EXPECT_EQ(present(own, known, blank)
                      .substr(0, own.moveTo[24 * 80 + 79].size() + own.eraseCells[1].size()),
                  own.moveTo[24 * 80 + 79] + own.eraseCells[1]);
    }
    TerminalCodes codes = ansiTerminalCodes(16, false);
    codes.bottomRightBefore = "\x1b[?7l";
    codes.bottomRightAfter = "\x1b[?7h";
    TerminalShadow shadow;
    std::string out = present(codes, shadow, console);
    EXPECT_NE(out.find("\x1b[?7lZ\x1b[?7h"), std::string::npos);
}

TEST(TerminalOutput, CursorFollowsTheModelVisibleOrNot) {
    TerminalCodes codes = ansiTerminalCodes(16, false);
    Console console = busyConsole();
    EmulatedTerminal terminal;
    TerminalShadow shadow;
    hideCursor(console);
    terminal.write(present(codes, shadow, console));
    EXPECT_FALSE(terminal.cursorVisible);
    EXPECT_EQ(terminal.cursorRow(), 12);
    EXPECT_EQ(terminal.cursorColumn(), 30);

    // Shown without a shape of its own until the terminal has said which style is in force.
    terminal.write("\x1b[2 q");
    restoreCursor(console);
    gotoXY(console, 1, 25);
    terminal.write(present(codes, shadow, console));
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_FALSE(terminal.cursorBlinking);
    EXPECT_EQ(terminal.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_EQ(terminal.cursorRow(), 25);
    EXPECT_EQ(present(codes, shadow, console), "");
    // Then as the PC's blinking underline.
    useAnsweredCursorStyle(codes, "2");
    EXPECT_EQ(codes.userCursorShape, "\x1b[2 q");
    shadow.cursorVisible = -1;
    terminal.write(present(codes, shadow, console));
    EXPECT_TRUE(terminal.cursorBlinking);
    EXPECT_EQ(terminal.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

TEST(TerminalOutput, NormalScreenKeepsTheTerminalsOwnColours) {
    TerminalCodes codes = ansiTerminalCodes(16, true);
    Console console;
    setTextMode(console, 3);
    gotoXY(console, 10, 5);
    writeText(console, "Converting");
    EmulatedTerminal terminal;
    TerminalShadow shadow;
    std::string out;
    clearTerminal(codes, shadow, out);
    std::size_t cleared = out.size();
    presentScreen(codes, shadow, console, out);
    // Blanks are what a cleared terminal shows already: only the text is drawn.
    EXPECT_LT(out.size() - cleared, 30u);
    terminal.write(out);
    EXPECT_EQ(terminal.rowText(5, 10, 10), "Converting");
    EXPECT_TRUE(terminal.ownColoursAt(10, 5));
    EXPECT_TRUE(terminal.ownColoursAt(1, 1));
}

TEST(TerminalOutput, SmallerTerminalIsNotOverrun) {
    TerminalCodes codes = ansiTerminalCodes(16, false);
    Console console = busyConsole();
    EmulatedTerminal terminal(20, 60);
    TerminalShadow shadow;
    shadow.rows = 20;
    shadow.columns = 60;
    terminal.write(present(codes, shadow, console));
    // Nothing wrapped or scrolled: the top rows are still the model's top rows.
    for (int row : {1, 2, 20}) {
        std::string expected;
        for (int x = 0; x < 60; ++x)
            appendUtf8(cp437ToUnicode(cellAt(console, x, row - 1).ch), expected);
        EXPECT_EQ(terminal.rowText(row), expected) << row;
    }
    EXPECT_EQ(terminal.cursorRow(), 12);
    EXPECT_EQ(terminal.cursorColumn(), 30);
}

TEST(TerminalOutput, TeletypeOutputIsPrintedAtTheCursorOnce) {
    TerminalCodes codes = ansiTerminalCodes(16, true);
    TerminalShadow shadow;
    Console console;
    writeText(console, "first \x18");
    writeLineEnd(console);
    writeText(console, "second");
    std::string out;
    presentTeletype(codes, shadow, console, out);
    EXPECT_EQ(out, "first \xe2\x86\x91\r\nsecond");
    // The console keeps its text; the terminal knows how much it has printed.
    EXPECT_EQ(console.teletypeOutput, "first \x18\nsecond");
    writeText(console, " third");
    out.clear();
    presentTeletype(codes, shadow, console, out);
    EXPECT_EQ(out, " third");
}

TEST(TerminalOutput, NoticeIsWrappedToTheTerminalWidth) {
    const std::string notice =
        "The terminal is too small: make it at least 80 columns by 25 rows. Ctrl-C quits "
        "without saving.";
    struct Case {
        int columns, rows;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {100, 5, {notice}},
        {40,
         5,
         {"The terminal is too small: make it at", "least 80 columns by 25 rows. Ctrl-C",
          "quits without saving."}},
        {12, 3, {"The terminal", "is too", "small: make"}},  // as many lines as there are rows
        {5, 2, {"The", "termi"}},                            // a word wider than a line is cut
    };
    TerminalCodes codes = ansiTerminalCodes(16, false);
    for (const Case& c : cases) {
        EmulatedTerminal terminal(c.rows, c.columns);
        TerminalShadow shadow;
        shadow.rows = c.rows;
        shadow.columns = c.columns;
        std::string out;
        presentNotice(codes, shadow, notice, out);
        terminal.write(out);
        for (int row = 1; row <= c.rows; ++row) {
            std::string expected = row <= static_cast<int>(c.shown.size()) ? c.shown[row - 1] : "";
            expected.resize(static_cast<std::size_t>(c.columns), ' ');
            EXPECT_EQ(terminal.rowText(row), expected) << c.columns << " columns, row " << row;
        }
    }
}

// Without delayed wrap ("xenl"), no notice line fills the terminal's width: it would wrap the
// cursor, and on the last row scroll the screen.
TEST(TerminalOutput, NoticeLinesNeverFillAWidthThatWraps) {
    const std::string notice =
        "The terminal is 40x20; vtwcfg needs at least 80x25. Make it larger, or press F3 or "
        "Ctrl-C to quit without saving.";
    for (const char* term : {"ansi", "xterm-256color"}) {
        TermNamed named(term);
        TerminalCodes codes = terminalCodes(term, false);
        TerminalShadow shadow;
        shadow.columns = 40;
        shadow.rows = 3;
        std::string out;
        presentNotice(codes, shadow, notice, out);
        bool wraps = std::string_view(term) == "ansi";
        std::size_t longest = 0;
        for (const std::string& line : wrapWords(notice, wraps ? 39 : 40)) {
            EXPECT_NE(out.find(line), std::string::npos) << term << ": " << line;
            longest = std::max(longest, line.size());
        }
        // 40 where the terminal's width may be filled, as the line "least 80x25. ..." does.
        if (wraps)
            EXPECT_LT(longest, 40u) << term;
        else
            EXPECT_EQ(longest, 40u) << term;
    }
}

// A terminal larger than the PC's screen shows the cells beyond it blank on black, with
// background colour erase in one clear, without it written out, and never scrolled.
TEST(TerminalOutput, CellsBeyondTheScreenAreBlankOnBlack) {
    for (const char* term : {"xterm-256color", "screen", "ansi"}) {
        SCOPED_TRACE(term);
        TermNamed named(term);
        TerminalCodes codes = terminalCodes(term, false);
        Console console = busyConsole();
        EmulatedTerminal terminal(30, 100);
        terminal.write("\x1b[47m\x1b[2J\x1b[0m");  // a white terminal
        TerminalShadow shadow;
        shadow.columns = 100;
        shadow.rows = 30;
        std::string out;
        clearFullScreen(codes, shadow, out);
        presentScreen(codes, shadow, console, out);
        terminal.write(out);
        for (int row = 1; row <= 30; ++row)
            for (int column = row <= 25 ? 81 : 1; column <= 100; ++column) {
                // The last cell of a terminal that would scroll is left alone.
                if (std::string_view(term) == "ansi" && row == 30 && column == 100) continue;
                ASSERT_EQ(terminal.charAt(column, row), U' ') << column << "," << row;
                ASSERT_EQ(terminal.attributeAt(column, row), 0x07) << column << "," << row;
                ASSERT_FALSE(terminal.ownColoursAt(column, row)) << column << "," << row;
            }
        expectShows(terminal, console, term);
    }
}
