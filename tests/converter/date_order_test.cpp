/*
 * Tests how capture rows are put in date order. dayNumber and readDateColumns are checked against
 * fixed tables, and then orderRows is compared with orderRowsByMatching, first on hand-picked
 * quirks and then on random captures. Each helper builds a RowTable from strings, runs one
 * ordering with a fresh Console and ScriptedTerminal, and reads the rows back, so every case
 * compares plain string vectors. The last two tests cover the busy mark that orderRows draws for
 * each row.
 */
#include "converter/date_order.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scripted_terminal.h"

namespace {

// Counts the marks handed to the terminal.
struct MarkCountingTerminal : ScriptedTerminal {
    // Each call stands for one busy mark, so after orderRows the count should equal the number of
    // rows.
    void showWhenDue(const Console&) override { ++marks; }
    int marks = 0;
};

// Rows are added in the given order, which is the input order the orderings start from.
RowTable tableOf(const std::vector<std::string>& rows) {
    RowTable table;
    for (const std::string& row : rows) addRow(table, row);
    return table;
}

// Reads rows back by index from 0 to rowCount - 1, so the vector shows the order the table ended
// in.
std::vector<std::string> rowsOf(const RowTable& table) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < rowCount(table); ++i) rows.emplace_back(rowAt(table, i));
    return rows;
}

// Nothing the terminal receives is checked here; only the final row order counts.
std::vector<std::string> ordered(const std::vector<std::string>& rows) {
    RowTable table = tableOf(rows);
    Console console;
    ScriptedTerminal terminal;
    orderRows(table, console, terminal);
    return rowsOf(table);
}

// Same as ordered but through orderRowsByMatching, so both orderings can be run on one input and
// compared.
std::vector<std::string> orderedByMatching(const std::vector<std::string>& rows) {
    RowTable table = tableOf(rows);
    Console console;
    ScriptedTerminal terminal;
    orderRowsByMatching(table, console, terminal);
    return rowsOf(table);
}

using Rows = std::vector<std::string>;

}  // namespace

// Year 0 and year 1900 give the same number, so two-digit years count from 1900. An overflowing
// day rolls on: 02/30/91 and 03/02/91 are both 2448318. A month outside 1–12, a day outside 1–31,
// or a negative year gives -1.
TEST(DateOrder, DayNumbers) {
    struct Case {
        int32_t month, day, year, number;
    } cases[] = {
        {1, 1, 0, 2415021},    {1, 2, 91, 2448259}, {12, 31, 99, 2451544}, {1, 1, 1900, 2415021},
        {2, 30, 91, 2448318},  {3, 2, 91, 2448318}, {2, 29, 92, 2448682},  {3, 1, 92, 2448683},
        {12, 31, 91, 2448622}, {1, 1, 92, 2448623}, {2, 31, 0, 2415082},   {1, 31, 19, 2421990},
        {13, 1, 91, -1},       {0, 1, 91, -1},      {1, 0, 91, -1},        {1, 32, 91, -1},
        {1, 1, -1, -1},        {-1, 1, 91, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dayNumber(c.month, c.day, c.year), c.number)
            << c.month << "/" << c.day << "/" << c.year;
}

// Two characters are read from the given 1-based column. "07" and " 7" give 7, but a trailing
// blank ("7 ") gives 0. "$" starts a hex pair and one sign is allowed; anything else gives 0.
TEST(DateOrder, NumbersFromTwoColumns) {
    struct Case {
        const char* row;
        int32_t value;
    } cases[] = {
        {"07", 7}, {" 7", 7},  {"7 ", 0},  {"  ", 0}, {"", 0},   {"7", 7},  {"-1", -1},
        {"+5", 5}, {"$F", 15}, {"$a", 10}, {"$", 0},  {"-", 0},  {"ab", 0}, {"1/", 0},
        {"$G", 0}, {"99", 99}, {"-$", 0},  {" -", 0}, {"0x", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(readDateColumns(c.row, 1), c.value) << c.row;
    EXPECT_EQ(readDateColumns("01 02 91", 7), 91);
    EXPECT_EQ(readDateColumns("01 02 9", 7), 9);  // the row ends after column 7
    // The row ends before column 7, so nothing is read and the result is 0.
    EXPECT_EQ(readDateColumns("01 02 ", 7), 0);
}

// Every expected result must hold for both orderings. Rows with equal dates come out as copies of
// the last such row, and invalid dates sort first.
TEST(DateOrder, TheMatchingPassQuirks) {
    struct Case {
        const char* what;
        Rows rows;
        Rows result;
    } cases[] = {
        {"empty", {}, {}},
        {"one row", {"01 02 91 a"}, {"01 02 91 a"}},
        {"ascending stays",
         {"01 02 91", "01 03 91", "02 01 91"},
         {"01 02 91", "01 03 91", "02 01 91"}},
        {"descending turns",
         {"02 01 91", "01 03 91", "01 02 91"},
         {"01 02 91", "01 03 91", "02 01 91"}},
        {"same date: copies of the last",
         {"01 02 91 first", "01 01 91", "01 02 91 second"},
         {"01 01 91", "01 02 91 second", "01 02 91 second"}},
        {"02/30 is 03/02",
         {"03 02 91 march", "02 30 91 february", "03 01 91"},
         {"03 01 91", "02 30 91 february", "02 30 91 february"}},
        {"invalid dates lead, as the last of them",
         {"01 02 91", "13 01 91 month 13", "01 00 91 day 0", "7  02 91 seven blank", "01 01 91"},
         {"7  02 91 seven blank", "7  02 91 seven blank", "7  02 91 seven blank", "01 01 91",
          "01 02 91"}},
        {"blank year is 1900, year 00 too",
         {"01 02 91", "01 02    blank", "01 01 00 zero"},
         {"01 01 00 zero", "01 02    blank", "01 02 91"}},
        {"four-digit year: 19", {"01 02 91", "01 02 1991"}, {"01 02 1991", "01 02 91"}},
        {"hex and signs",
         {"$1 02 91 hex", "+1 01 91 plus", "-1 01 91 minus"},
         {"-1 01 91 minus", "+1 01 91 plus", "$1 02 91 hex"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ordered(c.rows), c.result) << c.what;
        EXPECT_EQ(orderedByMatching(c.rows), c.result) << c.what;
    }
}

// The fixed seed makes the 300 captures the same on every run.
TEST(DateOrder, MatchesTheMatchingPassOnRandomCaptures) {
    // Dates from a small pool, so that duplicates and collisions are frequent, with invalid
    // and oddly written ones among them.
    std::mt19937 random(19970812);
    const std::array<std::string, 14> oddDates = {
        "13 01 91", "00 05 91", "01 00 91", "7  02 91", " 7 02 91", "02 30 91", "03 02 91",
        "$C 1F 91", "-1 01 91", "01 01   ", "01 01 00", "12 31 99", "+2 $A 5 ", "ab cd ef"};
    // Pads single digits with a leading zero, so 7 becomes "07" and fills both date columns.
    auto two = [&](int low, int high) {
        std::string digits = std::to_string(std::uniform_int_distribution(low, high)(random));
        return digits.size() == 1 ? "0" + digits : digits;
    };
    for (int capture = 0; capture < 300; ++capture) {
        int n = std::uniform_int_distribution(0, 250)(random);
        int years = std::uniform_int_distribution(1, 3)(random);
        Rows rows;
        for (int i = 0; i < n; ++i) {
            // About one row in ten takes an odd date. The rest take valid dates with years from 90
            // up to 89 + years.
            std::string date = std::uniform_int_distribution(0, 9)(random) == 0
                                   ? oddDates[random() % oddDates.size()]
                                   : two(1, 12) + " " + two(1, 31) + " " + two(90, 89 + years);
            // The row index makes each row distinct, so a row copied over another shows up in the
            // comparison.
            rows.push_back(date + " row " + std::to_string(i));
        }
        ASSERT_EQ(ordered(rows), orderedByMatching(rows)) << "capture " << capture;
    }
}

// With 0, 1 and 5 rows, showWhenDue is called once per row. The cursor is hidden only if at least
// one mark was drawn, and row 8 column 23 holds one of ".oO0", or stays blank with no rows.
TEST(DateOrder, OneBusyMarkPerRowAtColumn23OfRow8) {
    for (std::size_t n : {0u, 1u, 5u}) {
        RowTable table = tableOf(Rows(n, "01 02 91"));
        Console console;
        setTextMode(console, 3);
        MarkCountingTerminal terminal;
        orderRows(table, console, terminal);
        EXPECT_EQ(terminal.marks, static_cast<int>(n));
        EXPECT_EQ(cursorHidden(console), n > 0);  // no mark, no hidden cursor
        std::string mark = rowText(console, 8, 23, 1);
        if (n == 0)
            EXPECT_EQ(mark, " ");
        else
            EXPECT_NE(std::string(".oO0").find(mark), std::string::npos) << mark;
    }
}

// Covers all 8,640,000 hundredths of a day. Each mark should get 2,160,000 of them, within 86,400,
// which is one percent.
TEST(DateOrder, BusyMarksComeWithEqualChance) {
    // Over every hundredth of a day each of the four marks is drawn about as often.
    std::array<int, 4> counts{};
    const std::string marks = ".oO0";
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m)
            for (int s = 0; s < 60; ++s)
                for (int hs = 0; hs < 100; ++hs) ++counts[marks.find(busyMark({h, m, s, hs}))];
    for (int count : counts) EXPECT_NEAR(count, 24 * 60 * 60 * 100 / 4, 24 * 60 * 60);
    // The same time always gives the same mark.
    EXPECT_EQ(busyMark({1, 2, 3, 4}), busyMark({1, 2, 3, 4}));  // one seed, one mark
}
