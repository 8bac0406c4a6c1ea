// Reading the capture: each data line of the captured quotes screen becomes one row of the
// RowTable, the date with blanks for its slashes, three price texts and the volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/dos_text_file.h"
#include "converter/price.h"

// Of every capture line only the first 80 characters count; a row holds at most 80 as well
// (the rows built here are at most 64 characters long).
constexpr std::size_t captureLineMax = 80;
constexpr std::size_t quoteRowMax = 80;

// A row as the table keeps it, in 16 bytes. A row in the usual form (a valid date of two-digit
// numbers followed by two blanks, prices whose texts are numbered, a volume of blanks then
// digits) keeps its date as numbers, the numbers of its three price texts and its volume as a
// number; its text is made only when it is written. Any other row keeps its text whole.
//   word[0]: date (bits 0-15: year << 9 | month << 5 | day, or textRowMark), then the three
//            price text numbers (16 bits each); for a text row, its day number in bits 32-63.
//   word[1]: volume (leading blanks << 59 | digit count << 54 | value); for a text row, where
//            its text lies (offset << 8 | length).
struct StoredRow {
    uint64_t word[2] = {0, 0};
    bool operator==(const StoredRow&) const = default;
};
constexpr uint16_t textRowMark = 0xFFFF;

// The rows of a conversion, numbered from 0, in no fixed number: every data line makes a row,
// as long as memory lasts. Copying a row (a "NOT TRADED" day, the date ordering) copies its 16
// bytes. The texts of rows not in the usual form lie one after another in large blocks.
struct RowBlockFree {
    std::size_t alignment;
    void operator()(char* block) const;
};
struct RowTable {
    std::vector<StoredRow> rows;
    std::vector<std::unique_ptr<char[], RowBlockFree>> blocks;
    std::size_t blockUsed = 0;  // bytes used in the last block
    PriceTextCache prices;      // the price texts of the fields read so far
    // Kept as rows are added, for the span of their day numbers: the smallest and largest date
    // of the rows in the usual form, and the smallest and largest valid day number of the others.
    uint16_t firstDate = textRowMark;
    uint16_t lastDate = 0;
    int32_t firstTextDay = INT32_MAX;
    int32_t lastTextDay = INT32_MIN;
};
// Two day numbers between which (both included) every valid day number of the table's rows
// lies, the span a few days wider at most; first > last when there is none.
struct DaySpan {
    int32_t first;
    int32_t last;
};
DaySpan daySpan(const RowTable& table);

std::size_t rowCount(const RowTable& table);
// The row's text, written to `out` (room for quoteRowMax characters); returns its length.
std::size_t writeRowText(const RowTable& table, const StoredRow& row, char* out);
std::string rowAt(const RowTable& table, std::size_t row);
// The day number of the row's date, as the date ordering reads it from the row's text.
int32_t storedDayNumber(const StoredRow& row);
// Adds a row at the end; a text longer than a row slot keeps its first 80 characters.
void addRow(RowTable& table, std::string_view text);

// A data line has "/" as its 3rd and 6th characters: a date month/day/year from column 1.
bool isDataLine(std::string_view line);
// Adds the row of one data line. A "NOT TRADED" day repeats the row before it, date included;
// on an empty table it adds nothing.
void buildRow(RowTable& table, std::string_view line);
// Adds the row of a data line that is not a "NOT TRADED" day as its text, whatever its form:
// what buildRow does for a row not in the usual form, and the full way that the usual form is
// checked against.
void buildTextRow(RowTable& table, std::string_view line);
// Empties the table and fills it from the capture file (the name is cut to 12 characters). A
// capture that cannot be opened writes "File not found." at the console's cursor, leaves the
// table empty and gives false; a failed read stops the program with the run-time error report.
bool readCapture(RowTable& table, Console& console, std::string_view sourceName);
// The rows of every data line of an open capture (a file, or bytes in memory), added to the table.
void readCaptureLines(RowTable& table, DosTextReader& reader);
