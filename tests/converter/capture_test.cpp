#include "converter/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter/date_order.h"

namespace {

std::vector<std::string> rowsOf(const RowTable& table) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < rowCount(table); ++i) rows.emplace_back(rowAt(table, i));
    return rows;
}

std::string rowOf(std::string_view line) {
    RowTable table;
    buildRow(table, line);
    return rowCount(table) == 1 ? std::string(rowAt(table, 0)) : "(no row)";
}

}  // namespace

TEST(Capture, DataLinesHaveSlashesInColumnsThreeAndSix) {
    struct Case {
        const char* line;
        bool data;
    } cases[] = {
        {"01/02/91      12 3/8", true},
        {"01/02/", true},
        {"ab/cd/ anything", true},
        {"01/02", false},
        {"", false},
        {"1/02/91", false},
        {"01-02-91", false},
        {"  DATE   HIGH", false},
        {"01/02-91", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isDataLine(c.line), c.data) << c.line;
}

TEST(Capture, RowsFromLinesOfEveryLength) {
    // Lines and rows are written field by field: date, columns 9-10, high, low, close, volume.
    struct Case {
        std::string line;
        std::string row;
    } cases[] = {
        {"01/02/91"
         "  "
         "    12 3/8"
         "    12 1/8"
         "    12 1/4"
         "   15200",
         "01 02 91"
         "  "
         " "
         "   12.3750"
         " "
         "   12.1250"
         " "
         "   12.2500"
         " "
         "   15200"},
        // Only the columns that exist: an 8-character line shifts every field two columns left.
        {"01/02/91",
         "01 02 91"
         " "
         "    0.0000"
         " "
         "    0.0000"
         " "
         "    0.0000"
         " "},
        {"01/02/",
         "01 02 "
         " "
         "    0.0000"
         " "
         "    0.0000"
         " "
         "    0.0000"
         " "},
        {"01/02/91"
         "  "
         "   12",
         "01 02 91"
         "  "
         " "
         "   12.0000"
         " "
         "    0.0000"
         " "
         "    0.0000"
         " "},
        // Columns 9-10 are carried along; the volume keeps its blanks, trailing ones too.
        {"01/02/91"
         "xy"
         "        12"
         "        11"
         "        12"
         "    1500    ",
         "01 02 91"
         "xy"
         " "
         "   12.0000"
         " "
         "   11.0000"
         " "
         "   12.0000"
         " "
         "    1500    "},
        // Past column 60 nothing counts; past column 80 nothing is even read.
        {"01/02/91"
         "  "
         "        12"
         "        11"
         "        12"
         "12345678901234567890"
         "IGNORED" +
             std::string(40, 'z'),
         "01 02 91"
         "  "
         " "
         "   12.0000"
         " "
         "   11.0000"
         " "
         "   12.0000"
         " "
         "12345678901234567890"},
        // The marker only in capitals and in its own columns.
        {"01/02/91"
         "  "
         "        12"
         "        11"
         "not traded"
         "       500",
         "01 02 91"
         "  "
         " "
         "   12.0000"
         " "
         "   11.0000"
         " "
         "    0.0000"
         " "
         "       500"},
        {"01/02/91"
         "  "
         "        12"
         "        11"
         " NOT TRADE"
         "D      500",
         "01 02 91"
         "  "
         " "
         "   12.0000"
         " "
         "   11.0000"
         " "
         "    0.0000"
         " "
         "D      500"},
        // Any bytes are carried through as they stand; a tab is no blank, so "\t  12" is no number.
        {std::string("01/02/91\0\xff"
                     "\t       12",
                     20),
         std::string("01 02 91\0\xff"
                     " "
                     "    0.0000"
                     " "
                     "    0.0000"
                     " "
                     "    0.0000"
                     " ",
                     44)},
    };
    for (const Case& c : cases) EXPECT_EQ(rowOf(c.line), c.row) << c.line;
}

TEST(Capture, NotTradedRepeatsTheRowBeforeIt) {
    RowTable table;
    buildRow(table,
             "01/02/91"
             "  "
             "        12"
             "        11"
             "NOT TRADED");  // nothing to repeat
    buildRow(table,
             "01/03/91"
             "  "
             "        12"
             "        11"
             "        12"
             "    1500");
    buildRow(table,
             "01/04/91"
             "  "
             "          "
             "          "
             "NOT TRADED"
             "    9999");
    buildRow(table,
             "01/07/91"
             "  "
             "          "
             "          "
             "NOT TRADED");
    buildRow(table,
             "01/08/91"
             "  "
             "        13"
             "        12"
             "        13"
             "    1600");
    std::string third =
        "01 03 91"
        "  "
        " "
        "   12.0000"
        " "
        "   11.0000"
        " "
        "   12.0000"
        " "
        "    1500";
    std::string eighth =
        "01 08 91"
        "  "
        " "
        "   13.0000"
        " "
        "   12.0000"
        " "
        "   13.0000"
        " "
        "    1600";
    EXPECT_EQ(rowsOf(table), (std::vector<std::string>{third, third, third, eighth}));
}

TEST(Capture, RowsOfEveryLengthSurviveManyBlocks) {
    RowTable table;
    std::vector<std::string> expected;
    for (int i = 0; i < 100000; ++i) {
        std::string text(static_cast<std::size_t>(i % 81), static_cast<char>('a' + i % 26));
        addRow(table, text);
        expected.push_back(text);
    }
    addRow(table, std::string(100, 'x'));
    expected.push_back(std::string(80, 'x'));
    EXPECT_EQ(rowsOf(table), expected);
}

TEST(Capture, RowsThatFillOrCrossABlockEndStayWhole) {
    // Row texts lie in blocks of 2 MB: rows of 64 characters fill a block exactly, the others
    // reach its end part way through a row. Every row keeps its own text, and none runs over
    // its block's end.
    constexpr std::size_t block = std::size_t{2} << 20;
    for (std::size_t length : {64, 80, 63, 37}) {
        SCOPED_TRACE(length);
        RowTable table;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < 2 * block / length + 100; ++i) {
            std::string text = std::to_string(i);
            text.resize(length, static_cast<char>('a' + i % 26));
            addRow(table, text);
            expected.push_back(text);
        }
        EXPECT_EQ(rowsOf(table), expected);
        for (const StoredRow& row : table.rows) {
            ASSERT_EQ(static_cast<uint16_t>(row.word[0]), textRowMark);
            uint64_t ref = row.word[1];  // where the text lies: offset << 8 | length
            std::size_t start = static_cast<std::size_t>(ref >> 8) % block;
            ASSERT_LE(start + (ref & 0xFF), block) << "a row crosses its block's end";
        }
    }
}

// A row is kept in 16 bytes where its date, prices and volume have the usual form, and as its
// text otherwise; either way it reads back as the text the full way builds, with the day number
// that text gives.
TEST(Capture, RowsInTheUsualFormAndAsTextsReadAlike) {
    const std::string prices =
        "    12 3/8"
        "    12 1/8"
        "    12 1/4";
    struct Case {
        std::string line;
        bool usual;
    } cases[] = {
        {"01/02/91  " + prices + "     15200", true},
        {"12/31/99  " + prices + "1234567890123456", true},    // 16 digits
        {"02/30/91  " + prices + "          ", true},          // counts on into March
        {"01/02/00  " + prices, true},                         // no volume
        {"01/02/91  " + prices + "12345678901234567", false},  // 17 digits
        {"01/02/91  " + prices + "   15200 ", false},          // a blank after the digits
        {"01/02/91  " + prices + "   15,200", false},
        {"13/02/91  " + prices + "   15200", false},  // invalid dates
        {"00/02/91  " + prices + "   15200", false},
        {"01/32/91  " + prices + "   15200", false},
        {"01/00/91  " + prices + "   15200", false},
        {" 1/02/91  " + prices + "   15200", false},
        {"01/02/1991" + prices + "   15200", false},  // columns 9-10 not blank
        {"01-02/91  " + prices + "   15200", true},   // columns 3 and 6 become blanks anyway
        {"01/02/91", false},
        {"01/02/91 ", false},
    };
    for (const Case& c : cases) {
        RowTable table, texts;
        buildRow(table, c.line);
        buildTextRow(texts, c.line);
        ASSERT_EQ(rowCount(table), 1u) << c.line;
        EXPECT_EQ(static_cast<uint16_t>(table.rows[0].word[0]) != textRowMark, c.usual) << c.line;
        EXPECT_EQ(rowAt(table, 0), rowAt(texts, 0)) << c.line;
        EXPECT_EQ(storedDayNumber(table.rows[0]), rowDayNumber(rowAt(texts, 0))) << c.line;
    }
}

// Rows added as texts take the usual form only where it gives back the very same text.
TEST(Capture, AddedRowsKeepTheirTextExactly) {
    for (std::string text : {
             "01 02 91      12.3750    12.1250    12.2500    15200",
             "01 02 91      12.3750    12.1250    12.2500 ",
             "01 02 91      12.375     12.1250    12.2500    15200",  // not a price text
             "01 02 91         12.375 12.1250    12.2500    15200",
             "01 02 91     12.3750    12.1250    12.2500     15200",  // one column out
             "01 02 91      12.3750    12.1250    12.2500    1520012345678901234567",
             "01x02x91      12.3750    12.1250    12.2500    15200",
         }) {
        RowTable table;
        addRow(table, text);
        EXPECT_EQ(rowAt(table, 0), text);
    }
}

// Once every number of a price text is given out, a new field's row is kept as its text.
TEST(Capture, RowsStayRightWhenThePriceNumbersRunOut) {
    RowTable table;
    for (uint32_t i = 0; i < priceIdCount; ++i)
        ASSERT_NE(priceTextId(table.prices, std::to_string(i)), noPriceId);
    buildRow(table,
             "01/02/91  "
             "    12 3/8"
             "      2000"
             "    100000"
             "     15200");
    ASSERT_EQ(rowCount(table), 1u);
    EXPECT_EQ(static_cast<uint16_t>(table.rows[0].word[0]), textRowMark);
    EXPECT_EQ(rowAt(table, 0), "01 02 91      12.3750  2000.0000 100000.000      15200");
}

// The table keeps the span of its rows' day numbers as rows are added, in either form: every
// valid day number lies within it, and it is at most a month wider at each end.
TEST(Capture, TheDaySpanHoldsEveryRowsDayNumber) {
    const std::string rest =
        "        12"
        "        11"
        "        12"
        "      1500";
    std::vector<std::vector<std::string>> captures = {
        {},
        {"13/01/91  " + rest},                                            // no valid date
        {"01/02/91  " + rest},                                            // one usual row
        {"02/30/91  " + rest, "03/01/91  " + rest},                       // past the month's end
        {"12/31/99  " + rest, "01/01/00  " + rest, "00/01/50  " + rest},  // both ends, invalid
        {"01/02/1991" + rest, "06/15/91  " + rest},                       // a text row, a usual one
        {"01/02/1991" + rest, "07/04/1976" + rest},                       // text rows only
    };
    for (const auto& lines : captures) {
        RowTable table;
        for (const std::string& line : lines) buildRow(table, line);
        DaySpan span = daySpan(table);
        int32_t first = INT32_MAX, last = INT32_MIN;
        for (std::size_t i = 0; i < rowCount(table); ++i) {
            int32_t day = rowDayNumber(rowAt(table, i));
            if (day < 0) continue;
            first = std::min(first, day);
            last = std::max(last, day);
        }
        std::string what = lines.empty() ? "(none)" : lines.front();
        if (first > last) {
            EXPECT_GT(span.first, span.last) << what;
            continue;
        }
        EXPECT_LE(span.first, first) << what;
        EXPECT_GE(span.last, last) << what;
        EXPECT_LE(first - span.first, 31) << what;
        EXPECT_LE(span.last - last, 31) << what;
    }
}
