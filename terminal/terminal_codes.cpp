#include "terminal/terminal_codes.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "common/cp437.h"
#include "terminal/terminfo.h"

namespace {

constexpr uint8_t normalAttribute = 0x07;
constexpr int eraseCellsAtMost = screenColumns;

// The PC numbers its colours blue, green, red from bit 0; ANSI red, green, blue.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// xterm's mouse reporting of presses and releases, with the coordinates as decimal numbers, and
// bracketed paste, so that a paste is told apart from typing.
constexpr std::string_view mouseOn = "\x1b[?1000h\x1b[?1006h\x1b[?2004h";
constexpr std::string_view mouseOff = "\x1b[?2004l\x1b[?1006l\x1b[?1000l";
// DECRQSS for DECSCUSR.
constexpr std::string_view cursorStyleQuestion = "\x1bP$q q\x1b\\";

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
        // An erased cell takes the colours but neither bold nor blink.
        codes.erasesAs[attr] = (sixteen || !bright) && !(attr & 0x80);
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

void fillEraseCells(TerminalCodes& codes, auto format) {
    codes.eraseCells.assign(eraseCellsAtMost + 1, std::string());
    for (int n = 1; n <= eraseCellsAtMost; ++n) codes.eraseCells[n] = format(n);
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

// xterm and the many terminals that call themselves one: bright colours as SGR 90-97 and the
// cursor shape as DECSCUSR, whatever their description says.
bool xtermFamily(std::string_view term) {
    return term == "xterm" || term.starts_with("xterm-");
}

// Where the cursor style question is not asked: GNU screen hands a device control string's
// text to its own terminal to show, and the Linux console sets its cursor in a way of its own.
bool asksCursorStyle(std::string_view term) {
    return !term.starts_with("screen") && !term.starts_with("linux");
}

void fillUnicodeGlyphs(TerminalCodes& codes) {
    for (int code = 0; code < 256; ++code) {
        codes.glyphs[code].clear();
        appendUtf8(cp437ToUnicode(static_cast<uint8_t>(code)), codes.glyphs[code]);
    }
}

// A byte the terminal shows as a glyph in its line-drawing set: never a control code.
bool showable(unsigned char c) {
    return (c >= 0x20 && c < 0x7F) || c >= 0xA0;
}

void fillAsciiGlyphs(TerminalCodes& codes) {
    for (int code = 0; code < 256; ++code)
        codes.glyphs[code] = std::string(1, cp437ToAscii(static_cast<uint8_t>(code)));
}

void fillLineDrawingGlyphs(TerminalCodes& codes) {
    fillAsciiGlyphs(codes);
    std::string acsc = terminfoString("acsc");
    std::string on = terminfoString("smacs"), off = terminfoString("rmacs");
    for (int code = 0; code < 256; ++code) {
        char line = cp437LineDrawing(static_cast<uint8_t>(code));
        if (line == 0 || on.empty() || off.empty()) continue;
        for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
            if (acsc[i] == line && showable(static_cast<unsigned char>(acsc[i + 1]))) {
                codes.glyphs[code] = on + acsc[i + 1] + off;
                break;
            }
    }
    codes.lineDrawingOn = terminfoString("enacs");
}

}  // namespace

TerminalCodes ansiTerminalCodes(int colourCount, bool normalInOwnColours) {
    TerminalCodes codes;
    codes.normalInOwnColours = normalInOwnColours;
    fillMoves(codes, ansiMove);
    codes.moveAnywhere = ansiMove;
    fillColours(codes, ansiColours(), colourCount >= 16);
    fillUnicodeGlyphs(codes);
    fillEraseCells(codes, [](int n) { return "\x1b[" + std::to_string(n) + "X"; });
    codes.eraseToLineEnd = "\x1b[K";
    codes.resetColours = "\x1b[0m";
    codes.clearScreen = "\x1b[H\x1b[2J";
    codes.hideCursor = "\x1b[?25l";
    codes.normalCursor = "\x1b[?25h";
    codes.cursorStyleRequest = cursorStyleQuestion;
    codes.reportsMouse = true;
    codes.enterFullScreen = "\x1b[?1049h\x1b[?1h\x1b=" + std::string(mouseOn);
    codes.leaveFullScreen = std::string(mouseOff) + "\x1b[?1l\x1b>\x1b[?1049l";
    return codes;
}

bool describedTerminalPlacesCursor() {
    return !terminfoLoaded() || !terminfoString("cup").empty();
}

TerminalCodes terminalCodes(std::string_view term, bool normalInOwnColours) {
    if (!terminfoLoaded()) return ansiTerminalCodes(16, normalInOwnColours);
    TerminalCodes codes;
    codes.normalInOwnColours = normalInOwnColours;
    codes.moveAnywhere = [](int row, int column) { return terminfoFormat("cup", row, column); };
    fillMoves(codes, codes.moveAnywhere);
    fillUnicodeGlyphs(codes);
    bool sixteen = terminfoNumber("colors") >= 16 || xtermFamily(term);
    ColourCodes colours = ansiColours();
    if (!terminfoString("setaf").empty() && !terminfoString("setab").empty()) {
        for (int pc = 0; pc < 8; ++pc) {
            colours.foreground[pc] = terminfoFormat("setaf", ansiColour[pc]);
            if (terminfoNumber("colors") >= 16)
                colours.foreground[pc + 8] = terminfoFormat("setaf", ansiColour[pc] + 8);
            colours.background[pc] = terminfoFormat("setab", ansiColour[pc]);
        }
    }
    colours.reset = terminfoString("sgr0");
    if (colours.reset.empty()) colours.reset = "\x1b[0m";
    colours.bold = terminfoString("bold");
    colours.blink = terminfoString("blink");
    fillColours(codes, colours, sixteen);
    // Without background colour erase, erasing shows the terminal's own colours.
    if (!terminfoFlag("bce"))
        for (int attr = 0; attr < 256; ++attr)
            codes.erasesAs[attr] = normalInOwnColours && attr == normalAttribute;
    codes.eraseToLineEnd = terminfoString("el");
    if (!terminfoString("ech").empty())
        fillEraseCells(codes, [](int n) { return terminfoFormat("ech", n); });
    if (terminfoFlag("am") && !terminfoFlag("xenl")) {
        codes.bottomRightBefore = terminfoString("rmam");
        codes.bottomRightAfter = terminfoString("smam");
        codes.skipBottomRight = codes.bottomRightBefore.empty() || codes.bottomRightAfter.empty();
    }
    codes.resetColours = colours.reset;
    codes.clearScreen = terminfoString("clear");
    if (codes.clearScreen.empty()) codes.clearScreen = "\x1b[H\x1b[2J";
    codes.hideCursor = terminfoString("civis");
    codes.normalCursor = terminfoString("cnorm");
    if (asksCursorStyle(term)) codes.cursorStyleRequest = cursorStyleQuestion;
    // The Linux console's mouse is its own (gpm): it reports nothing in xterm's form.
    codes.reportsMouse = term != "linux" && (!terminfoString("kmous").empty() || xtermFamily(term));
    codes.enterFullScreen = terminfoString("smcup") + terminfoString("smkx");
    if (codes.reportsMouse) codes.enterFullScreen += mouseOn;
    codes.leaveFullScreen = terminfoString("rmkx") + terminfoString("rmcup");
    if (codes.reportsMouse) codes.leaveFullScreen.insert(0, mouseOff);
    return codes;
}

void useGlyphSet(TerminalCodes& codes, GlyphSet set) {
    codes.lineDrawingOn.clear();
    switch (set) {
        case GlyphSet::unicode:
            fillUnicodeGlyphs(codes);
            break;
        case GlyphSet::lineDrawing:
            fillLineDrawingGlyphs(codes);
            break;
        case GlyphSet::ascii:
            fillAsciiGlyphs(codes);
            break;
    }
}

bool localeIsUtf8() {
    // Asked of the user's locale and then set back, so that nothing else in the programs
    // depends on it.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string previous = current != nullptr ? current : "C";
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
}

void useAnsweredCursorStyle(TerminalCodes& codes, std::string_view style) {
    codes.underlineCursor = "\x1b[3 q";
    codes.userCursorShape = "\x1b[" + std::string(style) + " q";
}
