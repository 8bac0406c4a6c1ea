#include "converter/date_order.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "converter/progress_screen.h"

namespace {

constexpr char busyMarks[] = {'.', 'o', 'O', '0'};

int digitValue(char c, bool hexadecimal) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hexadecimal) return -1;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

TimeOfDay timeOfDay() {
    timespec now;
#ifdef CLOCK_REALTIME_COARSE
    // DOS's clock went on once per 55 ms tick; a coarse clock is fine enough, and much cheaper
    // to read once per row.
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    clock_gettime(CLOCK_REALTIME, &now);
#endif
    // The local time changes once a second; working it out for every mark would slow a large
    // conversion, so the last one is kept.
    static time_t lastSecond = -1;
    static tm local{};
    if (now.tv_sec != lastSecond) {
        localtime_r(&now.tv_sec, &local);
        lastSecond = now.tv_sec;
    }
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

}  // namespace

int32_t readDateColumns(std::string_view row, std::size_t firstColumn) {
    std::string_view text = row.size() < firstColumn ? "" : row.substr(firstColumn - 1, 2);
    if (text.size() == 2 && digitValue(text[0], false) >= 0 && digitValue(text[1], false) >= 0)
        return (text[0] - '0') * 10 + (text[1] - '0');  // the usual case, quickly
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hexadecimal = i < text.size() && text[i] == '$';
    if (hexadecimal) ++i;
    if (i == text.size()) return 0;
    int32_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = digitValue(text[i], hexadecimal);
        if (digit < 0) return 0;
        value = value * (hexadecimal ? 16 : 10) + digit;
    }
    return negative ? -value : value;
}

int32_t dayNumber(int32_t month, int32_t day, int32_t year) {
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return -1;
    // Worked in 64 bits only so that no year can overflow; for the years that two columns
    // can hold every step fits in 32 bits and gives the same value.
    int64_t m = month, d = day, y = year;
    if (y < 100) y += 1900;
    int64_t a = (m - 14) / 12;
    return static_cast<int32_t>(d - 32075 + 1461 * (y + 4800 + a) / 4 +
                                367 * (m - 2 - 12 * a) / 12 - 3 * ((y + 4900 + a) / 100) / 4);
}

int32_t rowDayNumber(std::string_view row) {
    return dayNumber(readDateColumns(row, 1), readDateColumns(row, 4), readDateColumns(row, 7));
}

void orderRows(RowTable& table, Console& console, Terminal& terminal) {
    // The matching pass gives, for each day number in ascending order, as many copies of the
    // last row with that number as there are rows with it. A counting sort gives the same: a
    // date read from two-digit columns lies in 1900 to 1999, so the valid day numbers span
    // about 36,500 values, and the invalid ones (-1) come before them all. The table knows the
    // span its rows' day numbers take, and each row its day number, so one pass counts them.
    struct Day {
        std::size_t rows = 0;
        StoredRow lastRow;  // the last row with this day number, in table order
    };
    auto [first, last] = daySpan(table);
    std::vector<Day> days(first <= last ? static_cast<std::size_t>(last - first) + 1 : 0);
    Day invalid;
    for (const StoredRow& row : table.rows) {
        int32_t number = storedDayNumber(row);
        Day& day = number < 0 ? invalid : days[static_cast<std::size_t>(number - first)];
        ++day.rows;
        day.lastRow = row;
    }

    // Every row is now counted under its day, so the table is rewritten in place. A mark drawn
    // again for the same moment is the same mark in the same place: it would change nothing on the
    // console, where nothing else is written meanwhile. The clock is read for every 256th row
    // only: so many rows take about a microsecond, far less than a hundredth of a second.
    std::optional<TimeOfDay> drawn;
    std::size_t next = 0;
    auto place = [&](const Day& day) {
        for (std::size_t k = 0; k < day.rows; ++k, ++next) {
            if (next % 256 == 0) {
                TimeOfDay now = timeOfDay();
                if (now != drawn) {
                    drawBusyMark(console, busyMark(now));
                    drawn = now;
                }
            }
            terminal.showWhenDue(console);
            table.rows[next] = day.lastRow;
        }
    };
    place(invalid);
    for (const Day& day : days) place(day);
}

DateLists extractRowDates(const RowTable& table) {
    DateLists lists;
    for (std::size_t i = 0; i < rowCount(table); ++i) {
        std::string row = rowAt(table, i);
        lists.months.push_back(readDateColumns(row, 1));
        lists.days.push_back(readDateColumns(row, 4));
        lists.years.push_back(readDateColumns(row, 7));
        lists.dayNumbers.push_back(
            dayNumber(lists.months.back(), lists.days.back(), lists.years.back()));
    }
    return lists;
}

void sortDayNumbers(std::vector<int32_t>& a, std::ptrdiff_t first, std::ptrdiff_t last) {
    auto at = [&](std::ptrdiff_t i) -> int32_t& { return a[static_cast<std::size_t>(i)]; };
    // The pivot is the mean of the two end values, which need not occur in the stretch.
    auto x = static_cast<int32_t>((int64_t{at(first)} + at(last)) / 2);
    std::ptrdiff_t i = first, j = last;
    do {
        while (at(i) < x) ++i;
        while (at(j) > x) --j;
        if (i <= j) {
            std::swap(at(i), at(j));
            ++i;
            --j;
        }
    } while (i <= j);
    if (first < j) sortDayNumbers(a, first, j);
    if (i < last) sortDayNumbers(a, i, last);
}

void reorderRows(RowTable& table, const DateLists& lists, Console& console, Terminal& terminal) {
    std::size_t n = rowCount(table);
    std::vector<StoredRow> ordered(n);
    for (std::size_t i = 0; i < n; ++i) {
        showBusyMark(console, terminal);
        for (std::size_t j = 0; j < n; ++j)
            if (dayNumber(lists.months[j], lists.days[j], lists.years[j]) == lists.dayNumbers[i])
                ordered[i] = table.rows[j];
    }
    table.rows = std::move(ordered);
}

void orderRowsByMatching(RowTable& table, Console& console, Terminal& terminal) {
    DateLists lists = extractRowDates(table);
    if (!lists.dayNumbers.empty())
        sortDayNumbers(lists.dayNumbers, 0,
                       static_cast<std::ptrdiff_t>(lists.dayNumbers.size()) - 1);
    reorderRows(table, lists, console, terminal);
}

char busyMark(TimeOfDay time) {
    // A generator made afresh for every draw: its seed is the time in the four bytes in which
    // DOS reports it, and one step of splitmix64 spreads it; the top two bits pick the mark.
    uint64_t z =
        (static_cast<uint64_t>(time.hours) << 24 | static_cast<uint64_t>(time.minutes) << 16 |
         static_cast<uint64_t>(time.seconds) << 8 | static_cast<uint64_t>(time.hundredths)) +
        0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return busyMarks[z >> 62];
}

void showBusyMark(Console& console, Terminal& terminal) {
    drawBusyMark(console, busyMark(timeOfDay()));
    // The model gets every mark; the terminal only as often as a user can see them.
    terminal.showWhenDue(console);
}
