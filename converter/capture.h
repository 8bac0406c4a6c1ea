// Reading the capture: each data line of the captured quotes screen becomes one row of the
// RowTable, the date with blanks for its slashes, three price texts and the volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/dos_text_file.h"
#include "converter/price.h"

// Of every capture line only the first 80 characters count; a row holds at most 80 as well
// (the rows built here are at most 64 characters long).
constexpr std::size_t captureLineMax = 80;
constexpr std::size_t quoteRowMax = 80;

// The rows of a conversion, numbered from 0, in no fixed number: every data line makes a row,
// as long as memory lasts. The row texts lie one after another in large blocks, and a row is a
// reference to its text, so copying a row (a "NOT TRADED" day, the date ordering) copies 8
// bytes and never the text.
struct RowBlockFree {
    std::size_t alignment;
    void operator()(char* block) const;
};
struct RowTable {
    std::vector<std::unique_ptr<char[], RowBlockFree>> blocks;
    std::size_t blockUsed = 0;   // bytes used in the last block
    std::vector<uint64_t> rows;  // per row: the offset of its text << 8 | its length
    PriceTextCache prices;       // the price texts of the fields read so far
};

std::size_t rowCount(const RowTable& table);
std::string_view rowAt(const RowTable& table, std::size_t row);
// Adds a row at the end; a text longer than a row slot keeps its first 80 characters.
void addRow(RowTable& table, std::string_view text);

// A data line has "/" as its 3rd and 6th characters: a date month/day/year from column 1.
bool isDataLine(std::string_view line);
// Adds the row of one data line. A "NOT TRADED" day repeats the row before it, date included;
// on an empty table it adds nothing.
void buildRow(RowTable& table, std::string_view line);
// Empties the table and fills it from the capture file (the name is cut to 12 characters). A
// capture that cannot be opened writes "File not found." at the console's cursor and leaves
// the table empty; a failed read stops the program with the run-time error report.
void readCapture(RowTable& table, Console& console, std::string_view sourceName);
// The rows of every data line of an open capture (a file, or bytes in memory), added to the table.
void readCaptureLines(RowTable& table, DosTextReader& reader);
