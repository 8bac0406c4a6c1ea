// Date ordering: the rows of the RowTable put in ascending order of the dates read back out of
// their texts, while a busy mark flickers on the progress screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/terminal.h"
#include "converter/capture.h"

// Puts the rows in date order, exactly as the matching pass below would, in linear time: rows
// of one day number become as many copies of the last of them in table order, and rows with
// an invalid date lead. Draws one busy mark per row.
void orderRows(RowTable& table, Console& console, Terminal& terminal);

// The number in a row's two columns from `firstColumn` (counted from 1), as far as the row
// reaches: leading blanks, an optional sign, then decimal digits, or "$" and hexadecimal
// digits, to the end. Anything else reads as 0 (so "7 " is 0, " 7" and "07" are 7).
int32_t readDateColumns(std::string_view row, std::size_t firstColumn);
// The Julian day number of a date, two-digit years standing for 1900 to 1999, or -1 for an
// invalid date. Every month accepts days 1 to 31; a day past its month's end counts on into
// the next month. The divisions truncate toward zero.
int32_t dayNumber(int32_t month, int32_t day, int32_t year);
int32_t rowDayNumber(std::string_view row);

// The ordering as first designed, in O(n^2): the reference that orderRows is checked against.
// Positions count from 0.
struct DateLists {
    std::vector<int32_t> months;
    std::vector<int32_t> days;
    std::vector<int32_t> years;
    std::vector<int32_t> dayNumbers;  // each row's day number, until sortDayNumbers sorts it
};
DateLists extractRowDates(const RowTable& table);
// Quicksort of dayNumbers[first..last] around the mean of the two end values.
void sortDayNumbers(std::vector<int32_t>& dayNumbers, std::ptrdiff_t first, std::ptrdiff_t last);
// For every sorted day number: a busy mark, then the last row in table order that has it.
void reorderRows(RowTable& table, const DateLists& lists, Console& console, Terminal& terminal);
// The three steps in a row.
void orderRowsByMatching(RowTable& table, Console& console, Terminal& terminal);

// The time of day as DOS reports it.
struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
    bool operator==(const TimeOfDay&) const = default;
};
// One of ". o O 0", each with the same chance, from a generator seeded with the time.
char busyMark(TimeOfDay time);
// Draws a busy mark behind "Sorting..... " (seeded afresh from the clock) and hides the cursor.
void showBusyMark(Console& console, Terminal& terminal);
