/*
 * Every incoming byte becomes a plain, non-extended key event in arrival order, and the pending
 * buffer is then emptied.
 */
#include "common/key_decoder.h"

void decodeKeys(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& keys) {
    decoder.pending += bytes;
    flushPendingKeys(decoder, keys);
}

void flushPendingKeys(KeyDecoder& decoder, std::vector<KeyEvent>& keys) {
    for (char c : decoder.pending) keys.push_back({static_cast<uint8_t>(c), false});
    decoder.pending.clear();
}
