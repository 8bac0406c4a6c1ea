// Turns the bytes that terminals send for keys into PC key events, whatever the dialect
// (xterm, the Linux console, tmux and screen, rxvt, PuTTY), and their mouse reports into clicks
// (the wheel into Up and Down), and a paste (between the brackets of bracketed paste) into pasted
// characters. Pure, so that tests and fuzzers can feed it byte strings; the
// terminal reads the bytes and does the waiting.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/terminal.h"

struct KeyDecoder {
    std::string pending;            // bytes that may still be the start of a longer sequence
    bool skippingSequence = false;  // the rest of an overlong sequence is being thrown away
    // The key strings of the terminal's own description, tried before the built-in dialects so
    // that a terminal with unusual sequences still works.
    std::vector<std::pair<std::string, KeyEvent>> terminalKeys;
    // Set while the answer to a cursor position request is due ("ESC [ row ; column R", which
    // is also how xterm sends a modified F3): the answer is taken, never a key, however late.
    bool awaitingCursorReport = false;
    int reportedRow = 0, reportedColumn = 0;  // the answer, once it came
    // Set while the answer to a cursor style request (DECRQSS for DECSCUSR) may come, which is
    // until the answer to the cursor position request asked right after it: terminals answer in
    // order, and those that do not know the question stay silent. A device control string
    // ("ESC P ... ESC \") is then the answer, never keys, however it is split.
    bool awaitingCursorStyle = false;
    std::string reportedCursorStyle;  // DECSCUSR's parameter as answered; empty without one
    // Between the brackets of a paste: its printable characters come as pasted keys, its line
    // ends and other control codes are dropped. Past `longestPaste` characters the rest is
    // dropped too, as no field takes that many.
    bool inPaste = false;
    std::size_t pastedCount = 0;
};

constexpr std::size_t longestPaste = 256;

// How long a lone Esc waits for the rest of a sequence before it counts as the Esc key. Long
// enough for a sequence split over a slow link, short enough not to be felt.
constexpr int escapeWaitMilliseconds = 100;

// Decodes what it can of `bytes` into `keys`; an unfinished sequence waits in `pending`.
void decodeKeys(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& keys);
// After a short wait with no more bytes: what is pending is taken as it stands (a lone Esc is
// the Esc key; an unfinished sequence is dropped).
void flushPendingKeys(KeyDecoder& decoder, std::vector<KeyEvent>& keys);

// Two clicks on one cell this close together are a double click.
constexpr int doubleClickMilliseconds = 400;
struct ClickHistory {
    KeyEvent last;
    long long atMilliseconds = 0;
};
// Makes a click a double click where it follows a single click on the same cell in time.
void markDoubleClick(ClickHistory& history, KeyEvent& click, long long nowMilliseconds);

// Adds the key strings of the current terminfo description (after setupterm).
void addTerminfoKeys(KeyDecoder& decoder);
