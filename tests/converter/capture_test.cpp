#include "converter/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        for (uint64_t ref : table.rows) {
            std::size_t start = static_cast<std::size_t>(ref >> 8) % block;
            ASSERT_LE(start + (ref & 0xFF), block) << "a row crosses its block's end";
        }
    }
}
