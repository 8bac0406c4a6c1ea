#include "converter/capture.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/command_tail.h"
#include "common/run_error.h"
#include "converter/progress_screen.h"

namespace {

constexpr std::string_view notTradedMarker = "NOT TRADED";

constexpr std::size_t reservedRowsMax = std::size_t{1} << 26;
constexpr int blockBits = 21;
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

void RowBlockFree::operator()(char* block) const {
    ::operator delete (block, std::align_val_t{alignment});
}

namespace {

// Row texts live in blocks of 2 MB. From the second block on the capture is a large one, and
// its blocks are aligned so that the system may back each with one large page: a million rows
// then take a few dozen page faults instead of some fourteen thousand. (The first block stays
// in small pages: a small capture touches only a few of them.)
std::unique_ptr<char[], RowBlockFree> newRowBlock(bool large) {
    std::size_t alignment = large ? blockSize : alignof(std::max_align_t);
    void* block = ::operator new (blockSize, std::align_val_t{alignment});
#ifdef MADV_HUGEPAGE
    if (large) ::madvise(block, blockSize, MADV_HUGEPAGE);  // a hint: refused, nothing changes
#endif
    return {static_cast<char*>(block), RowBlockFree{alignment}};
}

// Room for one more row of up to 80 characters at the end of the table's storage.
char* rowSpace(RowTable& table) {
    if (table.blocks.empty() || table.blockUsed + quoteRowMax > blockSize) {
        table.blocks.emplace_back(newRowBlock(!table.blocks.empty()));
        table.blockUsed = 0;
    }
    return table.blocks.back().get() + table.blockUsed;
}

// Adds the row of `length` characters written at rowSpace.
void commitRow(RowTable& table, std::size_t length) {
    std::size_t offset = ((table.blocks.size() - 1) << blockBits) + table.blockUsed;
    table.blockUsed += length;
    table.rows.push_back(uint64_t{offset} << 8 | length);
}

}  // namespace

void addRow(RowTable& table, std::string_view text) {
    text = text.substr(0, quoteRowMax);
    char* row = rowSpace(table);
    if (!text.empty()) std::memcpy(row, text.data(), text.size());
    commitRow(table, text.size());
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
    // Written straight into the table; fields of full width, the usual case, in fixed moves.
    char* row = rowSpace(table);
    std::size_t length = 0;
    auto put = [&](std::string_view text) {
        if (text.size() == priceFieldWidth)
            std::memcpy(row + length, text.data(), priceFieldWidth);
        else if (!text.empty())
            std::memcpy(row + length, text.data(), text.size());
        length += text.size();
    };
    std::string_view date = field(line, 1, 10);
    put(date);
    for (std::size_t slash : {2, 5})
        if (slash < date.size()) row[slash] = ' ';
    for (std::size_t column : {11, 21, 31}) {
        row[length++] = ' ';
        PriceText price = fieldPriceText(table.prices, field(line, column, priceFieldWidth));
        put({price.data(), price.size()});
    }
    row[length++] = ' ';
    put(field(line, 41, 20));  // the volume, exactly as it stands
    commitRow(table, length);
}

void readCaptureLines(RowTable& table, DosTextReader& reader) {
    std::string spill;
    while (!endOfDosText(reader)) {
        std::string_view line = readDosLineView(reader, captureLineMax, spill);
        if (isDataLine(line)) buildRow(table, line);
    }
}

void readCapture(RowTable& table, Console& console, std::string_view sourceName) {
    table = RowTable{};
    std::string name = dosFileName(sourceName);
    DosTextReader reader;
    if (openDosText(reader, name, "readCapture " + name) != 0) {
        showFileNotFound(console);
        return;
    }
    try {
        // Room for the rows of a usual capture (48 bytes a line or more) taken at once, so that
        // the list never moves; only what is filled takes memory. Past some 64 million rows
        // the list grows as it goes.
        if (auto size = regularFileSize(reader.fd))
            table.rows.reserve(std::min(static_cast<std::size_t>(*size) / 48, reservedRowsMax));
        readCaptureLines(table, reader);
    } catch (const std::bad_alloc&) {
        closeDosText(reader);
        stopWithRunError(heapOverflow, reader.place);
    }
    closeDosText(reader);
}
