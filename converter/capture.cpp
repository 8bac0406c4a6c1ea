#include "converter/capture.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/command_tail.h"
#include "common/run_error.h"
#include "converter/date_order.h"
#include "converter/progress_screen.h"

namespace {

constexpr std::string_view notTradedMarker = "NOT TRADED";

constexpr std::size_t reservedRowsMax = std::size_t{1} << 26;
constexpr int blockBits = 21;
constexpr std::size_t blockSize = std::size_t{1} << blockBits;

constexpr std::size_t dateWidth = 10;
constexpr std::size_t volumeWidth = 20;
// A volume kept as a number: up to 16 digits, whose value fits in the 54 bits it has.
constexpr std::size_t volumeDigitsMax = 16;
constexpr int volumeValueBits = 54;

// Columns `first` (from 1) to first + width - 1 of the line, as far as the line reaches.
std::string_view field(std::string_view line, std::size_t first, std::size_t width) {
    if (line.size() < first) return {};
    return line.substr(first - 1, width);
}

uint16_t dateCodeOf(const StoredRow& row) {
    return static_cast<uint16_t>(row.word[0]);
}

// The day number of the first of each month, less one, by year << 4 | month.
const std::array<int32_t, 100 << 4> monthStarts = [] {
    std::array<int32_t, 100 << 4> table{};
    for (int32_t year = 0; year < 100; ++year)
        for (int32_t month = 1; month <= 12; ++month)
            table[static_cast<std::size_t>(year << 4 | month)] = dayNumber(month, 1, year) - 1;
    return table;
}();

// Eight bytes from `p`, byte i in bits 8i to 8i + 7 whatever the machine's byte order.
uint64_t eightBytes(const char* p) {
    uint64_t bytes = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bytes, p, sizeof bytes);
    } else {
        for (int i = 0; i < 8; ++i) bytes |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return bytes;
}

// The bytes [0, count) of a word, count from 0 to 8.
uint64_t firstBytes(std::size_t count) {
    return count >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * count)) - 1;
}

constexpr uint64_t eachByte = 0x0101010101010101;

// The date columns of a row in the usual form: two-digit month 1-12, day 1-31 and year, each
// pair split by one character that the row shows as a blank, then two blanks. Such a date
// reads back as exactly these numbers, and its day number is valid. The six digits are tested
// at once, a byte each.
std::optional<uint16_t> usualDateCode(std::string_view date) {
    constexpr uint64_t digitBytes = 0xFFFF00FFFF00FFFF;  // all but the two slash columns
    constexpr uint64_t zeros = 0x3030303030303030 & digitBytes;
    if (date.size() != dateWidth || date[8] != ' ' || date[9] != ' ') return std::nullopt;
    uint64_t bytes = eightBytes(date.data()) & digitBytes;
    // '0' to '9' are 0x30 to 0x39: the high half 3, and no carry out of it when 6 is added.
    if ((bytes & 0xF0F0F0F0F0F0F0F0) != zeros ||
        ((bytes + (0x0606060606060606 & digitBytes)) & 0xF0F0F0F0F0F0F0F0) != zeros)
        return std::nullopt;
    uint64_t digits = bytes - zeros;
    auto two = [&](int at) {
        return static_cast<int>((digits >> (8 * at) & 0xFF) * 10 + (digits >> (8 * at + 8) & 0xFF));
    };
    int month = two(0), day = two(3), year = two(6);
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    return static_cast<uint16_t>(year << 9 | month << 5 | day);
}

// A volume of blanks followed by digits, the usual form. One of 8 to 16 characters that ends in
// fewer than eight digits, as a capture's volumes do, is read a word at a time.
std::optional<uint64_t> usualVolumeCode(std::string_view volume) {
    std::size_t size = volume.size();
    if (size >= 8 && size <= 16) {
        uint64_t last = eightBytes(volume.data() + size - 8);
        uint64_t values = last ^ (eachByte * '0');  // a digit's value; 10 or more for others
        uint64_t others =
            (((values & (eachByte * 0x7F)) + eachByte * 0x76) | values) & (eachByte * 0x80);
        if (others != 0) {
            auto digits = static_cast<std::size_t>(std::countl_zero(others) / 8);
            uint64_t lead = firstBytes(8 - digits);
            uint64_t front = size > 8 ? eightBytes(volume.data()) : 0;
            if (((last ^ eachByte * ' ') & lead) != 0 ||
                ((front ^ eachByte * ' ') & firstBytes(size - 8)) != 0)
                return std::nullopt;
            // The digits' values, the blanks before them as 0, the first digit in the lowest
            // byte: pairs, then fours, then all eight are joined.
            uint64_t value = values & ~lead;
            value = (value * 10 + (value >> 8)) & 0x00FF00FF00FF00FF;
            value = (value * 100 + (value >> 16)) & 0x0000FFFF0000FFFF;
            value = (value * 10000 + (value >> 32)) & 0xFFFFFFFF;
            return uint64_t{size - digits} << 59 | uint64_t{digits} << volumeValueBits | value;
        }
    }
    const char* p = volume.data();
    const char* end = p + size;
    while (p < end && *p == ' ') ++p;
    auto blanks = static_cast<uint64_t>(p - volume.data());
    auto digits = static_cast<uint64_t>(end - p);
    if (digits > volumeDigitsMax) return std::nullopt;
    uint64_t value = 0;
    for (; p < end; ++p) {
        auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
        if (digit > 9) return std::nullopt;
        value = value * 10 + digit;
    }
    return blanks << 59 | digits << volumeValueBits | value;
}

// The row in the usual form, where its date, price texts and volume have one.
std::optional<StoredRow> usualRow(std::string_view date, const uint32_t (&prices)[3],
                                  std::string_view volume) {
    auto dateCode = usualDateCode(date);
    if (!dateCode) return std::nullopt;
    auto volumeCode = usualVolumeCode(volume);
    if (!volumeCode) return std::nullopt;
    StoredRow row;
    row.word[0] = *dateCode;
    for (int k = 0; k < 3; ++k) {
        if (prices[k] == noPriceId) return std::nullopt;
        row.word[0] |= uint64_t{prices[k]} << (16 + 16 * k);
    }
    row.word[1] = *volumeCode;
    return row;
}

void appendUsualRow(RowTable& table, const StoredRow& row) {
    table.rows.push_back(row);
    uint16_t date = dateCodeOf(row);
    table.firstDate = std::min(table.firstDate, date);
    table.lastDate = std::max(table.lastDate, date);
}

}  // namespace

std::size_t rowCount(const RowTable& table) {
    return table.rows.size();
}

void RowBlockFree::operator()(char* block) const {
    ::operator delete (block, std::align_val_t{alignment});
}

std::size_t writeRowText(const RowTable& table, const StoredRow& row, char* out) {
    uint16_t date = dateCodeOf(row);
    if (date == textRowMark) {
        auto offset = static_cast<std::size_t>(row.word[1] >> 8);
        auto length = static_cast<std::size_t>(row.word[1] & 0xFF);
        std::memcpy(out, table.blocks[offset >> blockBits].get() + (offset & (blockSize - 1)),
                    length);
        return length;
    }
    auto two = [&](char* at, int value) {
        at[0] = static_cast<char>('0' + value / 10);
        at[1] = static_cast<char>('0' + value % 10);
    };
    two(out, date >> 5 & 15);
    two(out + 3, date & 31);
    two(out + 6, date >> 9);
    out[2] = out[5] = out[8] = out[9] = out[10] = ' ';
    char* p = out + dateWidth + 1;
    for (int k = 0; k < 3; ++k) {
        const PriceText& price = priceTextById(
            table.prices, static_cast<uint32_t>(row.word[0] >> (16 + 16 * k)) & 0xFFFF);
        std::memcpy(p, price.data(), priceFieldWidth);
        p[priceFieldWidth] = ' ';
        p += priceFieldWidth + 1;
    }
    auto blanks = static_cast<std::size_t>(row.word[1] >> 59);
    auto digits = static_cast<std::size_t>(row.word[1] >> volumeValueBits & 31);
    uint64_t value = row.word[1] & ((uint64_t{1} << volumeValueBits) - 1);
    std::memset(p, ' ', blanks);
    p += blanks + digits;
    for (std::size_t i = 0; i < digits; ++i) {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return static_cast<std::size_t>(p - out) + digits;
}

std::string rowAt(const RowTable& table, std::size_t row) {
    char text[quoteRowMax];
    return std::string(text, writeRowText(table, table.rows[row], text));
}

int32_t storedDayNumber(const StoredRow& row) {
    uint16_t date = dateCodeOf(row);
    if (date == textRowMark) return static_cast<int32_t>(row.word[0] >> 32);
    return monthStarts[date >> 5] + (date & 31);
}

DaySpan daySpan(const RowTable& table) {
    // The date codes order dates by year, month and day, so the smallest and the largest give
    // the first and the last month; a day number of a month's date lies within 31 days of the
    // month's start.
    DaySpan span{table.firstTextDay, table.lastTextDay};
    if (table.firstDate <= table.lastDate) {
        span.first = std::min(span.first, monthStarts[table.firstDate >> 5] + 1);
        span.last = std::max(span.last, monthStarts[table.lastDate >> 5] + 31);
    }
    return span;
}

namespace {

// Asks the system to back the whole 2 MB stretches of a large region with large pages, so that
// filling it takes a page fault every 2 MB rather than every 4 KB. A hint: refused, nothing
// changes.
void adviseLargePages(void* region, std::size_t size) {
#ifdef MADV_HUGEPAGE
    auto start = (reinterpret_cast<std::uintptr_t>(region) + blockSize - 1) & ~(blockSize - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(region) + size) & ~(blockSize - 1);
    if (start < end) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)region;
    (void)size;
#endif
}

// Row texts live in blocks of 2 MB. From the second block on the capture is a large one, and
// its blocks are aligned so that the system may back each with one large page. (The first block
// stays in small pages: a small capture touches only a few of them.)
std::unique_ptr<char[], RowBlockFree> newRowBlock(bool large) {
    std::size_t alignment = large ? blockSize : alignof(std::max_align_t);
    void* block = ::operator new (blockSize, std::align_val_t{alignment});
    if (large) adviseLargePages(block, blockSize);
    return {static_cast<char*>(block), RowBlockFree{alignment}};
}

// Room for one more row text of up to 80 characters at the end of the table's storage.
char* rowSpace(RowTable& table) {
    if (table.blocks.empty() || table.blockUsed + quoteRowMax > blockSize) {
        table.blocks.emplace_back(newRowBlock(!table.blocks.empty()));
        table.blockUsed = 0;
    }
    return table.blocks.back().get() + table.blockUsed;
}

// Adds the row whose text of `length` characters was written at rowSpace, kept as it stands.
void commitTextRow(RowTable& table, std::size_t length) {
    std::size_t offset = ((table.blocks.size() - 1) << blockBits) + table.blockUsed;
    const char* text = table.blocks.back().get() + table.blockUsed;
    table.blockUsed += length;
    int32_t day = rowDayNumber({text, length});
    StoredRow row;
    row.word[0] = uint64_t{static_cast<uint32_t>(day)} << 32 | textRowMark;
    row.word[1] = uint64_t{offset} << 8 | length;
    table.rows.push_back(row);
    if (day >= 0) {
        table.firstTextDay = std::min(table.firstTextDay, day);
        table.lastTextDay = std::max(table.lastTextDay, day);
    }
}

}  // namespace

void addRow(RowTable& table, std::string_view text) {
    text = text.substr(0, quoteRowMax);
    // A text of the layout that buildRow makes, with price texts as parsing gives them, is
    // kept in the usual form.
    if (text.size() >= 44 && text[2] == ' ' && text[5] == ' ') {
        uint32_t prices[3];
        for (std::size_t k = 0; k < 3; ++k) {
            std::string_view price = text.substr(11 + 11 * k, priceFieldWidth);
            uint32_t id = priceTextId(table.prices, price);
            bool same =
                id != noPriceId && text[10 + 11 * k] == ' ' &&
                std::string_view(priceTextById(table.prices, id).data(), priceFieldWidth) == price;
            prices[k] = same ? id : noPriceId;
        }
        if (text[43] == ' ' && text.size() <= 44 + volumeWidth) {
            if (auto row = usualRow(text.substr(0, dateWidth), prices, text.substr(44))) {
                appendUsualRow(table, *row);
                return;
            }
        }
    }
    char* row = rowSpace(table);
    if (!text.empty()) std::memcpy(row, text.data(), text.size());
    commitTextRow(table, text.size());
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
    uint32_t prices[3];
    if (line.size() >= 40) {
        for (std::size_t k = 0; k < 3; ++k)
            prices[k] = fullFieldPriceTextId(table.prices, line.data() + 10 + 10 * k);
    } else {
        for (std::size_t k = 0; k < 3; ++k)
            prices[k] = priceTextId(table.prices, field(line, 11 + 10 * k, priceFieldWidth));
    }
    if (auto row = usualRow(field(line, 1, dateWidth), prices, field(line, 41, volumeWidth))) {
        appendUsualRow(table, *row);
        return;
    }
    buildTextRow(table, line);
}

void buildTextRow(RowTable& table, std::string_view line) {
    line = line.substr(0, captureLineMax);
    // Written straight into the table.
    char* row = rowSpace(table);
    std::size_t length = 0;
    auto put = [&](std::string_view text) {
        if (!text.empty()) std::memcpy(row + length, text.data(), text.size());
        length += text.size();
    };
    std::string_view date = field(line, 1, dateWidth);
    put(date);
    for (std::size_t slash : {2, 5})
        if (slash < date.size()) row[slash] = ' ';
    for (std::size_t k = 0; k < 3; ++k) {
        row[length++] = ' ';
        PriceText price = fieldPriceText(table.prices, field(line, 11 + 10 * k, priceFieldWidth));
        put({price.data(), price.size()});
    }
    row[length++] = ' ';
    put(field(line, 41, volumeWidth));  // the volume, exactly as it stands
    commitTextRow(table, length);
}

void readCaptureLines(RowTable& table, DosTextReader& reader) {
    std::string spill;
    std::string_view line;
    while (nextDosLineView(reader, captureLineMax, spill, line))
        if (isDataLine(line)) buildRow(table, line);
}

bool readCapture(RowTable& table, Console& console, std::string_view sourceName) {
    table = RowTable{};
    std::string name = dosFileName(sourceName);
    DosTextReader reader;
    if (openDosText(reader, name, "readCapture " + name) != 0) {
        showFileNotFound(console);
        return false;
    }
    try {
        // Room for the rows of a usual capture (48 bytes a line or more) taken at once, so that
        // the list never moves; only what is filled takes memory. Past some 64 million rows
        // the list grows as it goes.
        if (auto size = regularFileSize(reader.fd)) {
            table.rows.reserve(std::min(static_cast<std::size_t>(*size) / 48, reservedRowsMax));
            adviseLargePages(table.rows.data(), table.rows.capacity() * sizeof(StoredRow));
        }
        readCaptureLines(table, reader);
    } catch (const std::bad_alloc&) {
        closeDosText(reader);
        stopWithRunError(heapOverflow, reader.place);
    }
    closeDosText(reader);
    return true;
}
