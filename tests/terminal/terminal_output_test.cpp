#include "terminal/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

    restoreCursor(console);
    gotoXY(console, 1, 25);
    terminal.write(present(codes, shadow, console));
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_TRUE(terminal.cursorBlinking);
    EXPECT_EQ(terminal.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(terminal.cursorRow(), 25);
    EXPECT_EQ(present(codes, shadow, console), "");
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
        {40, 5, {"The terminal is too small: make it at", "least 80 columns by 25 rows. Ctrl-C",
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
