// Turns the bytes that terminals send for keys into PC key events, whatever the dialect
// (xterm, the Linux console, tmux and screen, rxvt, PuTTY).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/terminal.h"

struct KeyDecoder {
    std::string pending;  // bytes that may still be the start of a longer sequence
};

// Decodes what it can of `bytes` into `keys`; an unfinished sequence waits in `pending`.
void decodeKeys(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& keys);
// After a short wait with no more bytes: what is pending is taken as it stands (a lone Esc).
void flushPendingKeys(KeyDecoder& decoder, std::vector<KeyEvent>& keys);
