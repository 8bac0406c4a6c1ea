// A real terminal emulator (libvterm) for tests: it takes what a program sends to its terminal
// and shows the screen as a user would see it, cell by cell, with colours and cursor.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

#include "common/cp437.h"

class EmulatedTerminal {
  public:
    // Without `alternateScreen` it ignores the switch to the alternate screen, as GNU screen
    // without altscreen and the Linux console do.
    explicit EmulatedTerminal(int rows = 25, int columns = 80, bool alternateScreen = true)
        : vt(vterm_new(rows, columns)), screen(vterm_obtain_screen(vt)) {
        vterm_set_utf8(vt, 1);
        callbacks.settermprop = &EmulatedTerminal::setProperty;
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_enable_altscreen(screen, alternateScreen ? 1 : 0);
        vterm_screen_reset(screen, 1);
    }
    ~EmulatedTerminal() { vterm_free(vt); }
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void write(std::string_view bytes) {
        vterm_input_write(vt, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen);
    }
    // What the terminal answers to queries, for the program that asked.
    std::string takeReplies() {
        std::string replies;
        char buffer[256];
        while (std::size_t n = vterm_output_read(vt, buffer, sizeof buffer))
            replies.append(buffer, n);
        return replies;
    }
    void resize(int rows, int columns) { vterm_set_size(vt, rows, columns); }

    // Positions are 1-based, column then row, as on the programs' screens.
    char32_t charAt(int column, int row) const {
        VTermScreenCell cell = cellAt(column, row);
        return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    }
    // The text of a row from `from`, `length` cells long, as UTF-8.
    std::string rowText(int row, int from = 1, int length = -1) const {
        int rows, columns;
        vterm_get_size(vt, &rows, &columns);
        if (length < 0) length = columns - from + 1;
        std::string text;
        for (int column = from; column < from + length && column <= columns; ++column)
            appendUtf8(charAt(column, row), text);
        return text;
    }
    // The cell's colours as a PC attribute. The terminal's own colours count as light grey on
    // black, and bold with one of the 8 colours as the bright one.
    int attributeAt(int column, int row) const {
        VTermScreenCell cell = cellAt(column, row);
        int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : pcColour(cell.fg.indexed.idx);
        if (cell.attrs.bold) fg |= 8;
        int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : pcColour(cell.bg.indexed.idx) & 7;
        return fg | bg << 4 | (cell.attrs.blink ? 0x80 : 0);
    }
    bool boldAt(int column, int row) const { return cellAt(column, row).attrs.bold; }
    bool ownColoursAt(int column, int row) const {
        VTermScreenCell cell = cellAt(column, row);
        return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
               !cell.attrs.bold && !cell.attrs.blink;
    }
    int cursorColumn() const { return cursor().col + 1; }
    int cursorRow() const { return cursor().row + 1; }

    bool cursorVisible = true;
    bool cursorBlinking = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool alternateScreen = false;
    int mouseReporting = VTERM_PROP_MOUSE_NONE;

  private:
    static int pcColour(int ansi) {
        static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return pc[ansi & 7] | (ansi >= 8 && ansi < 16 ? 8 : 0);
    }
    VTermScreenCell cellAt(int column, int row) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }
    VTermPos cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
        return pos;
    }
    static int setProperty(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<EmulatedTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlinking = value->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
        if (prop == VTERM_PROP_ALTSCREEN) self->alternateScreen = value->boolean;
        if (prop == VTERM_PROP_MOUSE) self->mouseReporting = value->number;
        return 1;
    }

    VTerm* vt;
    VTermScreen* screen;
    VTermScreenCallbacks callbacks{};
};
