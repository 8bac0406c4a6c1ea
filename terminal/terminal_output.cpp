#include "terminal/terminal_output.h"

#include <algorithm>

#include "common/cp437.h"
#include "terminal/terminfo.h"

namespace {

constexpr uint8_t normalAttribute = 0x07;

// The PC numbers its colours blue, green, red from bit 0; ANSI red, green, blue.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int cellValue(ScreenCell cell) {
    return cell.ch | cell.attr << 8;
}

// The colours of every PC attribute: foreground bits 0-3 (bright as colours 8-15 where the
// terminal has 16 colours, else as bold), background bits 4-6, blink bit 7.
struct ColourCodes {
    std::string reset, bold, blink;
    std::string foreground[16];
    std::string background[8];
};

void fillColours(TerminalCodes& codes, const ColourCodes& c, bool sixteen) {
    for (int attr = 0; attr < 256; ++attr) {
        int fg = attr & 0x0F;
        bool bright = fg >= 8;
        std::string& s = codes.colours[attr];
        s = c.reset;
        if (codes.normalInOwnColours && attr == normalAttribute) continue;
        if (bright && !sixteen) s += c.bold;
        if (attr & 0x80) s += c.blink;
        s += c.foreground[sixteen ? fg : fg & 7];
        s += c.background[(attr >> 4) & 7];
    }
}

void fillMoves(TerminalCodes& codes, auto format) {
    codes.moveTo.resize(screenColumns * screenRows);
    for (int row = 0; row < screenRows; ++row)
        for (int column = 0; column < screenColumns; ++column)
            codes.moveTo[row * screenColumns + column] = format(row, column);
}

std::string ansiMove(int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

ColourCodes ansiColours() {
    ColourCodes c{"\x1b[0m", "\x1b[1m", "\x1b[5m", {}, {}};
    for (int pc = 0; pc < 8; ++pc) {
        c.foreground[pc] = "\x1b[3" + std::to_string(ansiColour[pc]) + "m";
        c.foreground[pc + 8] = "\x1b[9" + std::to_string(ansiColour[pc]) + "m";
        c.background[pc] = "\x1b[4" + std::to_string(ansiColour[pc]) + "m";
    }
    return c;
}

// Terminals that take DECSCUSR (ESC [ n SP q) for the cursor shape without saying so.
bool setsCursorShape(std::string_view term) {
    return term.starts_with("xterm") || term.starts_with("tmux");
}

}  // namespace

TerminalCodes ansiTerminalCodes(int colourCount, bool normalInOwnColours) {
    TerminalCodes codes;
    codes.normalInOwnColours = normalInOwnColours;
    fillMoves(codes, ansiMove);
    fillColours(codes, ansiColours(), colourCount >= 16);
    codes.resetColours = "\x1b[0m";
    codes.clearScreen = "\x1b[H\x1b[2J";
    codes.hideCursor = "\x1b[?25l";
    codes.normalCursor = "\x1b[?25h";
    codes.underlineCursor = "\x1b[3 q";
    codes.resetCursorShape = "\x1b[0 q";
    codes.enterFullScreen = "\x1b[?1049h\x1b[?1h\x1b=";
    codes.leaveFullScreen = "\x1b[?1l\x1b>\x1b[?1049l";
    return codes;
}

TerminalCodes terminalCodes(std::string_view term, bool normalInOwnColours) {
    // An unknown terminal, or one that cannot even place the cursor, is taken for an xterm.
    if (!terminfoLoaded() || terminfoString("cup").empty())
        return ansiTerminalCodes(16, normalInOwnColours);
    TerminalCodes codes;
    codes.normalInOwnColours = normalInOwnColours;
    fillMoves(codes, [](int row, int column) { return terminfoFormat("cup", row, column); });
    int colourCount = terminfoNumber("colors");
    ColourCodes colours = ansiColours();
    if (!terminfoString("setaf").empty() && !terminfoString("setab").empty()) {
        for (int pc = 0; pc < 8; ++pc) {
            colours.foreground[pc] = terminfoFormat("setaf", ansiColour[pc]);
            if (colourCount >= 16)
                colours.foreground[pc + 8] = terminfoFormat("setaf", ansiColour[pc] + 8);
            colours.background[pc] = terminfoFormat("setab", ansiColour[pc]);
        }
    }
    colours.reset = terminfoString("sgr0");
    if (colours.reset.empty()) colours.reset = "\x1b[0m";
    colours.bold = terminfoString("bold");
    colours.blink = terminfoString("blink");
    fillColours(codes, colours, colourCount >= 16);
    codes.resetColours = colours.reset;
    codes.clearScreen = terminfoString("clear");
    if (codes.clearScreen.empty()) codes.clearScreen = "\x1b[H\x1b[2J";
    codes.hideCursor = terminfoString("civis");
    codes.normalCursor = terminfoString("cnorm");
    codes.underlineCursor = terminfoFormat("Ss", 3);
    codes.resetCursorShape = terminfoString("Se");
    if (codes.underlineCursor.empty() && setsCursorShape(term)) {
        codes.underlineCursor = "\x1b[3 q";
        codes.resetCursorShape = "\x1b[0 q";
    }
    codes.enterFullScreen = terminfoString("smcup") + terminfoString("smkx");
    std::string leaveAlternate = terminfoString("rmcup");
    // Without an alternate screen (the Linux console) the screen is cleared on the way out, so
    // that the settings screen does not stay behind.
    if (leaveAlternate.empty()) leaveAlternate = codes.resetColours + codes.clearScreen;
    codes.leaveFullScreen = terminfoString("rmkx") + leaveAlternate;
    return codes;
}

void forgetShadow(TerminalShadow& shadow) {
    shadow.cells.fill(-1);
    shadow.attr = -1;
    shadow.column = shadow.row = -1;
    shadow.cursorVisible = -1;
}

void clearTerminal(const TerminalCodes& codes, TerminalShadow& shadow, std::string& out) {
    out += codes.resetColours;
    out += codes.clearScreen;
    forgetShadow(shadow);
    // A cleared terminal shows blanks in its own colours; if those stand for the normal
    // attribute, blank cells need not be drawn again.
    if (codes.normalInOwnColours) {
        shadow.cells.fill(cellValue({' ', normalAttribute}));
        shadow.attr = normalAttribute;
    }
    shadow.column = shadow.row = 0;
}

namespace {

void moveCursor(const TerminalCodes& codes, TerminalShadow& shadow, int column, int row,
                std::string& out) {
    if (shadow.column == column && shadow.row == row) return;
    out += codes.moveTo[row * screenColumns + column];
    shadow.column = column;
    shadow.row = row;
}

void drawCell(const TerminalCodes& codes, TerminalShadow& shadow, int x, int y, ScreenCell cell,
              std::string& out) {
    moveCursor(codes, shadow, x, y, out);
    if (shadow.attr != cell.attr) {
        out += codes.colours[cell.attr];
        shadow.attr = cell.attr;
    }
    appendUtf8(cp437ToUnicode(cell.ch), out);
    shadow.cells[y * screenColumns + x] = cellValue(cell);
    // Past the terminal's last column its cursor waits to wrap: where it is, is not known.
    shadow.column = x + 1 < shadow.columns ? x + 1 : -1;
}

void setCursorVisible(const TerminalCodes& codes, TerminalShadow& shadow, bool visible,
                      std::string& out) {
    if (shadow.cursorVisible == static_cast<int>(visible)) return;
    out += visible ? codes.normalCursor + codes.underlineCursor : codes.hideCursor;
    shadow.cursorVisible = visible;
}

}  // namespace

void presentScreen(const TerminalCodes& codes, TerminalShadow& shadow, const Console& console,
                   std::string& out) {
    bool visible = !cursorHidden(console);
    // Hidden before drawing and shown after it, so that it never runs across the screen.
    if (!visible) setCursorVisible(codes, shadow, false, out);
    int rows = std::min(shadow.rows, screenRows);
    int columns = std::min(shadow.columns, screenColumns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            ScreenCell cell = cellAt(console, x, y);
            if (shadow.cells[y * screenColumns + x] != cellValue(cell))
                drawCell(codes, shadow, x, y, cell, out);
        }
    int column = std::min<int>(console.cursorX, columns - 1);
    int row = std::min<int>(console.cursorY, rows - 1);
    moveCursor(codes, shadow, column, row, out);
    if (visible) setCursorVisible(codes, shadow, true, out);
}

void presentTeletype(Console& console, std::string& out) {
    for (char c : console.teletypeOutput) {
        if (c == '\n')
            out += "\r\n";
        else
            appendUtf8(cp437ToUnicode(static_cast<uint8_t>(c)), out);
    }
    console.teletypeOutput.clear();
}

void presentNotice(const TerminalCodes& codes, TerminalShadow& shadow, std::string_view notice,
                   std::string& out) {
    clearTerminal(codes, shadow, out);
    out += notice.substr(0, std::max(shadow.columns, 0));
    forgetShadow(shadow);
}
