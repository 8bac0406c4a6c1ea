// Code page 437, the PC's character set, and Unicode: every one of the 256 codes has its glyph
// (codes 1-31 and 127 too, such as the arrows 24 and 25), so the screen shows what a PC showed.
#pragma once

#include <cstdint>
#include <string>

char32_t cp437ToUnicode(uint8_t code);
// A close printable ASCII stand-in (32 to 126) for every code.
char cp437ToAscii(uint8_t code);
// For a box drawing character, the letter that names its line in a terminal's line-drawing set
// (terminfo acsc: l k m j corners, q x lines, t u w v n tees and cross); 0 for any other code.
char cp437LineDrawing(uint8_t code);
// The code page 437 code of a typed character, or -1 where there is none. Code 0 and the
// control glyphs are never given back: a typed control character is not one of them.
int unicodeToCp437(char32_t c);
// Appends the UTF-8 form of a code point.
void appendUtf8(char32_t c, std::string& out);
