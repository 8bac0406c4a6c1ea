#include "converter/capture.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/run_error.h"
#include "converter/converter_state.h"

namespace {

constexpr std::string_view fileNotFoundText = "File not found.";
constexpr std::string_view notTradedMarker = "NOT TRADED";

constexpr int blockBits = 20;
constexpr std::size_t blockSize = std::size_t{1} << blockBits;

// Columns `first` (from 1) to first + width - 1 of the line, as far as the line reaches.
std::string_view field(std::string_view line, std::size_t first, std::size_t width) {
    if (line.size() < first) return {};
    return line.substr(first - 1, width);
}

}  // namespace

std::size_t rowCount(const RowTable& table) {
    return table.rows.size();
}

std::string_view rowAt(const RowTable& table, std::size_t row) {
    uint64_t ref = table.rows[row];
    auto offset = static_cast<std::size_t>(ref >> 8);
    return {table.blocks[offset >> blockBits].get() + (offset & (blockSize - 1)),
            static_cast<std::size_t>(ref & 0xFF)};
}

void addRow(RowTable& table, std::string_view text) {
    text = text.substr(0, quoteRowMax);
    if (table.blocks.empty() || table.blockUsed + text.size() > blockSize) {
        table.blocks.push_back(std::unique_ptr<char[]>(new char[blockSize]));
        table.blockUsed = 0;
    }
    std::size_t offset = ((table.blocks.size() - 1) << blockBits) + table.blockUsed;
    std::copy(text.begin(), text.end(), table.blocks.back().get() + table.blockUsed);
    table.blockUsed += text.size();
    table.rows.push_back(uint64_t{offset} << 8 | text.size());
}

bool isDataLine(std::string_view line) {
    return line.size() >= 6 && line[2] == '/' && line[5] == '/';
}

void buildRow(RowTable& table, std::string_view line) {
    line = line.substr(0, captureLineMax);
    if (field(line, 31, 10) == notTradedMarker) {
        // The day repeats the row before it, date and all. Before the first row there is
        // nothing to repeat, and the day adds no row.
        if (!table.rows.empty()) table.rows.push_back(table.rows.back());
        return;
    }
    char row[quoteRowMax];
    std::size_t length = 0;
    auto put = [&](std::string_view text) {
        std::copy(text.begin(), text.end(), row + length);  // an empty field may have no data
        length += text.size();
    };
    std::string_view date = field(line, 1, 10);
    put(date);
    for (std::size_t slash : {2, 5})
        if (slash < date.size()) row[slash] = ' ';
    for (std::size_t column : {11, 21, 31}) {
        put(" ");
        PriceText price = fieldPriceText(table.prices, field(line, column, priceFieldWidth));
        put({price.data(), price.size()});
    }
    put(" ");
    put(field(line, 41, 20));  // the volume, exactly as it stands
    addRow(table, {row, length});
}

void readCaptureLines(RowTable& table, DosTextReader& reader) {
    std::string line;
    line.reserve(captureLineMax);
    while (!endOfDosText(reader)) {
        readDosLineInto(reader, captureLineMax, line);
        if (isDataLine(line)) buildRow(table, line);
    }
}

void readCapture(RowTable& table, Console& console, std::string_view sourceName) {
    table = RowTable{};
    std::string name(sourceName.substr(0, fileNameMax));
    DosTextReader reader;
    if (openDosText(reader, name, "readCapture " + name) != 0) {
        writeText(console, fileNotFoundText);
        writeLineEnd(console);
        return;
    }
    try {
        readCaptureLines(table, reader);
    } catch (const std::bad_alloc&) {
        closeDosText(reader);
        stopWithRunError(heapOverflow, reader.place);
    }
    closeDosText(reader);
}
