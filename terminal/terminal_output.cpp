#include "terminal/terminal_output.h"

#include <algorithm>

#include "common/run_error.h"

namespace {

constexpr uint8_t normalAttribute = 0x07;
constexpr uint8_t blank = ' ';

int cellValue(ScreenCell cell) {
    return cell.ch | cell.attr << 8;
}

int& shadowCell(TerminalShadow& shadow, int x, int y) {
    return shadow.cells[y * screenColumns + x];
}

}  // namespace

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
        shadow.cells.fill(cellValue({blank, normalAttribute}));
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

void setColours(const TerminalCodes& codes, TerminalShadow& shadow, uint8_t attr,
                std::string& out) {
    if (shadow.attr == attr) return;
    out += codes.colours[attr];
    shadow.attr = attr;
}

void drawCell(const TerminalCodes& codes, TerminalShadow& shadow, int x, int y, ScreenCell cell,
              std::string& out) {
    shadowCell(shadow, x, y) = cellValue(cell);
    // Writing the terminal's last cell must not scroll it, also where its cursor would wrap at
    // once (no "xenl"). Where it can be neither guarded nor erased, it is left as it is.
    bool bottomRight = x == shadow.columns - 1 && y == shadow.rows - 1;
    bool erase = bottomRight && codes.skipBottomRight && cell.ch == blank &&
                 codes.eraseCells.size() > 1 && !codes.eraseCells[1].empty() &&
                 codes.erasesAs[cell.attr];
    if (bottomRight && codes.skipBottomRight && !erase) return;
    moveCursor(codes, shadow, x, y, out);
    setColours(codes, shadow, cell.attr, out);
    if (erase) {
        out += codes.eraseCells[1];
        return;
    }
    if (bottomRight) out += codes.bottomRightBefore;
    out += codes.glyphs[cell.ch];
    if (bottomRight) out += codes.bottomRightAfter;
    // Past the terminal's last column its cursor waits to wrap: where it is, is not known.
    shadow.column = x + 1 < shadow.columns ? x + 1 : -1;
}

// The erase code that blanks `count` cells from column x of row y where that is shorter than
// writing them, counting the move that an erase needs afterwards (it leaves the cursor where
// it was), or nothing. Erasing to the line's end is only for a terminal no wider than the screen.
std::string_view eraseFor(const TerminalCodes& codes, const TerminalShadow& shadow, int x, int y,
                          int count, bool blankToLineEnd) {
    if (blankToLineEnd && shadow.columns <= screenColumns && !codes.eraseToLineEnd.empty() &&
        static_cast<int>(codes.eraseToLineEnd.size()) < count)
        return codes.eraseToLineEnd;
    if (count >= static_cast<int>(codes.eraseCells.size())) return {};
    std::size_t after =
        x + count < screenColumns ? codes.moveTo[y * screenColumns + x + count].size() : 0;
    const std::string& erase = codes.eraseCells[count];
    return !erase.empty() && static_cast<int>(erase.size() + after) < count ? erase
                                                                            : std::string_view();
}

// From column x of row y, where a blank differs: erases the run of blanks of its attribute up to
// the last cell of the run that differs, if that is shorter. Returns the cells done (0: none).
int eraseBlanks(const TerminalCodes& codes, TerminalShadow& shadow, const Console& console, int x,
                int y, int columns, std::string& out) {
    ScreenCell cell = cellAt(console, x, y);
    if (cell.ch != blank || !codes.erasesAs[cell.attr]) return 0;
    int end = x, lastDiffering = x;
    for (; end < columns && cellAt(console, end, y) == cell; ++end)
        if (shadowCell(shadow, end, y) != cellValue(cell)) lastDiffering = end;
    int count = lastDiffering - x + 1;
    std::string_view erase = eraseFor(codes, shadow, x, y, count, end == columns);
    if (erase.empty()) return 0;
    moveCursor(codes, shadow, x, y, out);
    setColours(codes, shadow, cell.attr, out);
    out += erase;
    int done = erase == codes.eraseToLineEnd ? columns - x : count;
    for (int i = x; i < x + done; ++i) shadowCell(shadow, i, y) = cellValue(cell);
    return done;
}

void setCursorVisible(const TerminalCodes& codes, TerminalShadow& shadow, bool visible,
                      std::string& out) {
    if (shadow.cursorVisible == static_cast<int>(visible)) return;
    out += visible ? codes.normalCursor + codes.underlineCursor : codes.hideCursor;
    shadow.cursorVisible = visible;
}

// Where writing the terminal's last column makes its cursor wrap at once (no "xenl").
bool lastColumnWraps(const TerminalCodes& codes) {
    return codes.skipBottomRight || !codes.bottomRightBefore.empty();
}

}  // namespace

void clearFullScreen(const TerminalCodes& codes, TerminalShadow& shadow, std::string& out) {
    if (shadow.columns <= screenColumns && shadow.rows <= screenRows) {
        clearTerminal(codes, shadow, out);
        return;
    }
    const ScreenCell black{blank, normalAttribute};
    if (codes.erasesAs[normalAttribute]) {
        // Erasing shows black: one clear paints the whole terminal.
        forgetShadow(shadow);
        setColours(codes, shadow, normalAttribute, out);
        out += codes.clearScreen;
        shadow.cells.fill(cellValue(black));
        shadow.column = shadow.row = 0;
        return;
    }
    clearTerminal(codes, shadow, out);
    setColours(codes, shadow, normalAttribute, out);
    for (int y = 0; y < shadow.rows; ++y) {
        int from = y < screenRows ? screenColumns : 0;
        int count = shadow.columns - from;
        if (count <= 0) continue;
        out += codes.moveAnywhere(y, from);
        if (y < shadow.rows - 1 || !lastColumnWraps(codes)) {
            out += std::string(count, ' ');
            continue;
        }
        // The last cell must not scroll the terminal.
        out += std::string(count - 1, ' ');
        if (!codes.skipBottomRight) out += codes.bottomRightBefore + ' ' + codes.bottomRightAfter;
    }
    shadow.column = shadow.row = -1;
}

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
            if (shadowCell(shadow, x, y) == cellValue(cell)) continue;
            if (int erased = eraseBlanks(codes, shadow, console, x, y, columns, out))
                x += erased - 1;
            else
                drawCell(codes, shadow, x, y, cell, out);
        }
    int column = std::min<int>(console.cursorX, columns - 1);
    int row = std::min<int>(console.cursorY, rows - 1);
    moveCursor(codes, shadow, column, row, out);
    if (visible) setCursorVisible(codes, shadow, true, out);
}

void presentTeletype(const TerminalCodes& codes, TerminalShadow& shadow, const Console& console,
                     std::string& out) {
    std::string_view text = console.teletypeOutput;
    for (char c : text.substr(std::min(shadow.teletypeShown, text.size()))) {
        if (c == '\n')
            out += "\r\n";
        else
            out += codes.glyphs[static_cast<uint8_t>(c)];
    }
    shadow.teletypeShown = text.size();
}

std::string tooSmallNotice(int columns, int rows) {
    return "The terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
           "; vtwcfg needs at least " + std::to_string(screenColumns) + "x" +
           std::to_string(screenRows) +
           ". Make it larger, or press F3 or Ctrl-C to quit without saving.";
}

void takeKeysUnderNotice(std::vector<KeyEvent>& keys) {
    bool quit = std::find(keys.begin(), keys.end(), keys::f3) != keys.end();
    keys.clear();
    if (quit) throw ProgramEnd{0, {}};
}

std::vector<std::string> wrapWords(std::string_view text, int width) {
    std::vector<std::string> lines;
    if (width <= 0) return lines;
    const auto w = static_cast<std::size_t>(width);
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        std::size_t stop = std::min(text.find(' ', start), text.size());
        std::string_view word = text.substr(start, stop - start);
        at = stop;
        if (!line.empty() && line.size() + 1 + word.size() <= w) {
            line += ' ';
            line += word;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
        for (; word.size() > w; word.remove_prefix(w)) lines.emplace_back(word.substr(0, w));
        line = word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void presentNotice(const TerminalCodes& codes, TerminalShadow& shadow, std::string_view notice,
                   std::string& out) {
    clearTerminal(codes, shadow, out);
    // A line as wide as the terminal would wrap its cursor, or on the last row scroll it, where
    // the terminal has no delayed wrap.
    int width = lastColumnWraps(codes) ? shadow.columns - 1 : shadow.columns;
    std::vector<std::string> lines = wrapWords(notice, width);
    for (int row = 0; row < std::min<int>(shadow.rows, static_cast<int>(lines.size())); ++row) {
        if (row > 0) out += "\r\n";
        out += lines[row];
    }
    forgetShadow(shadow);
}
