// A capture of arbitrary bytes converted in memory: every data line gives one row of the set
// layout (a "NOT TRADED" day a copy of the row before it), the date ordering gives exactly what
// the matching pass gives, byte for byte, wherever that pass is quick enough to run, and the plot
// file holds the header and the ordered rows. Every price field is worked out both by the full
// arithmetic and, where it takes the field, by the fast path, and the two must agree; the capture
// read from a file gives the rows it gives read whole from memory. Rows kept in their compact
// form give, in every step, what the same rows kept as their full texts give: their texts, their
// day numbers, their order, the plot file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dos_text_file.h"
#include "common/run_error.h"
#include "converter/capture.h"
#include "converter/converter_state.h"
#include "converter/date_order.h"
#include "converter/plot_file.h"
#include "converter/price.h"
#include "fuzz/fuzz_support.h"

namespace {

// Up to this many rows the O(n^2) matching pass runs as the reference.
constexpr std::size_t matchingPassRows = 400;
constexpr std::string_view notTraded = "NOT TRADED";
constexpr std::string_view plotName = "FUZZ.STK";
constexpr std::string_view captureName = "FUZZ.DMP";

// Busy marks go here; one console serves every run.
Console console;
NoTerminal terminal;

RowTable readRows(std::string_view bytes) {
    RowTable table;
    DosTextReader reader;
    openDosTextBytes(reader, bytes);
    readCaptureLines(table, reader);
    return table;
}

// The same bytes read from a file, through the reader's buffer: lines that run over its end
// are gathered where in memory they are handed out whole.
RowTable readRowsFromFile(std::string_view bytes) {
    writeFile(std::string(captureName), bytes);
    RowTable table;
    DosTextReader reader;
    FUZZ_CHECK(openDosText(reader, std::string(captureName), "fuzz") == 0);
    readCaptureLines(table, reader);
    closeDosText(reader);
    std::remove(captureName.data());
    return table;
}

// The same rows, every one kept as its full text, read from the lines as worked out here.
RowTable readTextRows(std::string_view bytes) {
    RowTable table;
    for (const std::string& line : dosLines(bytes, captureLineMax)) {
        if (!isDataLine(line)) continue;
        if (line.size() >= 40 && line.substr(30, 10) == notTraded) {
            if (!table.rows.empty()) table.rows.push_back(table.rows.back());
        } else {
            buildTextRow(table, line);
        }
    }
    return table;
}

std::vector<std::string> rowTexts(const RowTable& table) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < rowCount(table); ++i) rows.emplace_back(rowAt(table, i));
    return rows;
}

// Each data line a row: the date with blanks for its slashes, a blank, three ten-character
// prices with a blank after each, and the volume of up to 20 characters.
void checkRows(std::string_view bytes, const std::vector<std::string>& rows) {
    std::size_t next = 0;
    for (const std::string& line : dosLines(bytes, captureLineMax)) {
        if (!isDataLine(line)) continue;
        bool repeat = line.size() >= 40 && line.substr(30, 10) == notTraded;
        if (repeat && next == 0) continue;  // nothing to repeat yet: no row
        FUZZ_CHECK(next < rows.size());
        const std::string& row = rows[next];
        if (repeat) {
            FUZZ_CHECK(row == rows[next - 1]);
        } else {
            std::size_t date = std::min<std::size_t>(line.size(), 10);
            std::size_t volume = line.size() > 40 ? std::min<std::size_t>(line.size() - 40, 20) : 0;
            FUZZ_CHECK(row.size() == date + 34 + volume);
            FUZZ_CHECK(row[2] == ' ' && row[5] == ' ');
            // Each price as parsePrice and priceText make it, whatever was seen before.
            for (std::size_t k = 0; k < 3; ++k) {
                std::string_view field;
                if (line.size() > 10 + 10 * k)
                    field = std::string_view(line).substr(10 + 10 * k, 10);
                PriceText price = priceText(parsePrice(field));
                FUZZ_CHECK(row.compare(date + 1 + 11 * k, 10, price.data(), 10) == 0);
                // The fast path, where it takes the field, agrees with the full arithmetic.
                if (auto common = commonPriceText(field)) FUZZ_CHECK(*common == price);
            }
            FUZZ_CHECK(row.substr(date + 34) ==
                       line.substr(std::min<std::size_t>(line.size(), 40), 20));
        }
        ++next;
    }
    FUZZ_CHECK(next == rows.size());
}

// Each row's day number, as the date ordering takes it from the row, is the one its text gives.
void checkDayNumbers(const RowTable& table) {
    for (std::size_t i = 0; i < rowCount(table); ++i)
        FUZZ_CHECK(storedDayNumber(table.rows[i]) == rowDayNumber(rowAt(table, i)));
}

// The plot file's bytes.
std::string checkPlotFile(RowTable ordered) {
    ConverterState state;
    state.targetParameter = "FUZZ";
    state.table = std::move(ordered);
    writePlotFile(state, plotName);
    std::string expected = "FUZZ\r\nHILOCLOS\r\n \r\n \r\n \r\n";
    for (const std::string& row : rowTexts(state.table)) expected += row + "\r\n";
    std::string written = readFile(std::string(plotName));
    FUZZ_CHECK(written == expected);
    FUZZ_CHECK(fuzzScratch().names() == std::vector<std::string>{std::string(plotName)});
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    WorkingDirectory scratch(fuzzScratch().path);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        RowTable table = readRows(bytes);
        const std::vector<std::string> read = rowTexts(table);
        checkRows(bytes, read);
        checkDayNumbers(table);
        FUZZ_CHECK(rowTexts(readRowsFromFile(bytes)) == read);
        RowTable texts = readTextRows(bytes);
        FUZZ_CHECK(rowTexts(texts) == read);

        orderRows(table, console, terminal);
        const std::vector<std::string> ordered = rowTexts(table);
        FUZZ_CHECK(ordered.size() == read.size());
        for (std::size_t i = 1; i < ordered.size(); ++i)
            FUZZ_CHECK(rowDayNumber(ordered[i - 1]) <= rowDayNumber(ordered[i]));
        checkDayNumbers(table);
        orderRows(texts, console, terminal);
        FUZZ_CHECK(rowTexts(texts) == ordered);
        if (read.size() <= matchingPassRows) {
            RowTable reference = readTextRows(bytes);
            orderRowsByMatching(reference, console, terminal);
            FUZZ_CHECK(rowTexts(reference) == ordered);
        }
        std::string plotFile = checkPlotFile(std::move(table));
        FUZZ_CHECK(checkPlotFile(std::move(texts)) == plotFile);
    } catch (const ProgramEnd& end) {
        checkFailed(end.report.c_str(), __FILE__, __LINE__);
    }
    return 0;
}
