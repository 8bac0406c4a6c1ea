// Direct screen memory access: reading and writing cells of the current video page, relative to
// the console's current window, positions 1-based.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/console.h"

void writeTextAt(Console& console, uint8_t column, uint8_t row, std::string_view text,
                 uint8_t attr);
void writeCharRun(Console& console, uint8_t column, uint8_t row, uint8_t count, uint8_t ch,
                  uint8_t attr);
void fillWindow(Console& console, uint8_t ch, uint8_t attr);
void saveWindowCells(const Console& console, uint8_t* buffer);
void restoreWindowCells(Console& console, const uint8_t* buffer);
uint16_t windowCellsSize(const Console& console);
