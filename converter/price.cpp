#include "converter/price.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

namespace {

using Wide = unsigned __int128;

// The 6-byte real's exponent byte for a value significand * 2^0 with 40 significant bits: the
// value is then 2^39 * 1.f = 2^(exponent - 129), so exponent = 129 + 39.
constexpr int real48Offset = 168;
constexpr int real48Bits = 40;
// The arithmetic of the fraction and the sum works on 64-bit significands, as the PC's
// numeric processor did.
constexpr int workingBits = 64;

// A value under way between two roundings: significand * 2^exponent, 0 when the significand
// is 0. The exponent is not bounded; only the 6-byte real has a range.
struct Binary {
    bool negative = false;
    int exponent = 0;
    uint64_t significand = 0;
};

enum class Rounding {
    nearestEven,      // the 64-bit arithmetic
    firstDroppedBit,  // into the 6-byte real: the first bit dropped decides, so halves go up
};

int bitLength(Wide x) {
    auto high = static_cast<uint64_t>(x >> 64);
    if (high != 0) return 64 + static_cast<int>(std::bit_width(high));
    return static_cast<int>(std::bit_width(static_cast<uint64_t>(x)));
}

// Rounds the exact value bits * 2^exponent (a little more when `sticky`: bits were lost below)
// to `width` significant bits. Wherever bits may have been lost, the callers hand over at
// least two bits more than `width`, so the rounding position is always within `bits`.
Binary roundTo(bool negative, Wide bits, int exponent, bool sticky, int width, Rounding mode) {
    if (bits == 0) return {};
    int length = bitLength(bits);
    if (length <= width)
        return {negative, exponent - (width - length),
                static_cast<uint64_t>(bits) << (width - length)};
    int drop = length - width;
    Wide half = Wide{1} << (drop - 1);
    bool firstDropped = (bits & half) != 0;
    bool restDropped = sticky || (bits & (half - 1)) != 0;
    auto significand = static_cast<uint64_t>(bits >> drop);
    bool up = mode == Rounding::firstDroppedBit
                  ? firstDropped
                  : firstDropped && (restDropped || (significand & 1) != 0);
    if (up && (++significand == 0 || static_cast<int>(std::bit_width(significand)) > width)) {
        significand = uint64_t{1} << (width - 1);
        ++drop;
    }
    return {negative, exponent + drop, significand};
}

// Into the 6-byte real: a value too small for it becomes 0; nothing when it is too large.
std::optional<Real48> toReal48(Binary value) {
    if (value.significand == 0) return Real48{};
    int exponent = value.exponent + real48Offset;
    if (exponent < 1) return Real48{};
    if (exponent > 255) return std::nullopt;
    return Real48{value.negative, static_cast<uint8_t>(exponent), value.significand};
}

Binary widen(Real48 value) {
    if (value.significand == 0) return {};
    constexpr int extra = workingBits - real48Bits;
    return {value.negative, value.exponent - real48Offset - extra, value.significand << extra};
}

Binary divide(Real48 numerator, Real48 denominator) {
    if (numerator.significand == 0) return {};
    // Two 40-bit significands: a quotient of 66 or 67 bits leaves two bits to round with.
    Wide dividend = Wide{numerator.significand} << 66;
    Wide quotient = dividend / denominator.significand;
    bool remainder = dividend % denominator.significand != 0;
    return roundTo(numerator.negative != denominator.negative, quotient,
                   numerator.exponent - denominator.exponent - 66, remainder, workingBits,
                   Rounding::nearestEven);
}

// Both operands hold 64 significant bits, or are 0.
Binary add(Binary a, Binary b) {
    if (b.significand == 0) return a;
    if (a.significand == 0) return b;
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand))
        std::swap(a, b);
    // Aligned with 62 guard bits; what falls off the smaller operand is only noted.
    int shift = a.exponent - b.exponent;
    Wide larger = Wide{a.significand} << 62;
    Wide smaller = Wide{b.significand} << 62;
    bool sticky = shift >= 128 || ((smaller >> shift) << shift) != smaller;
    smaller = shift >= 128 ? 0 : smaller >> shift;
    int exponent = a.exponent - 62;
    if (a.negative == b.negative)
        return roundTo(a.negative, larger + smaller, exponent, sticky, workingBits,
                       Rounding::nearestEven);
    Wide difference = larger - smaller;
    if (sticky) {
        // The part lost from the subtrahend makes the difference a little smaller. One more
        // bit, set, stands for "just below": no rounding boundary can fall on it.
        difference = (difference << 1) - 1;
        --exponent;
    }
    return roundTo(a.negative, difference, exponent, sticky, workingBits, Rounding::nearestEven);
}

// A part of a price field as the decimal number it spells: digits * 10^exponent.
struct Decimal {
    bool negative = false;
    uint64_t digits = 0;  // a part has at most 10 characters, so this cannot overflow
    int exponent = 0;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks in front, a sign, digits with at most one point, an exponent. Any other text, or any
// character left over, reads as 0.
Decimal readDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    Decimal number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
    int digitCount = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            number.digits = number.digits * 10 + static_cast<uint64_t>(text[i] - '0');
            ++digitCount;
            if (point) --number.exponent;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digitCount == 0) return {};
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        int exponentDigits = 0;
        int exponent = 0;
        // Far beyond the range either way once past 9999.
        for (; i < text.size() && isDigit(text[i]); ++i, ++exponentDigits)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 9999);
        if (exponentDigits == 0) return {};
        number.exponent += negativeExponent ? -exponent : exponent;
    }
    if (i != text.size()) return {};
    return number;
}

int decimalLength(uint64_t value) {
    int length = 1;
    while (value >= 10) {
        value /= 10;
        ++length;
    }
    return length;
}

// The decimal value correctly rounded into the 6-byte real, the first dropped bit deciding, as
// in every other rounding into the format (an exact half rounds away from zero). Nothing when
// the value is beyond the format's range.
std::optional<Real48> toReal48(Decimal number) {
    if (number.digits == 0) return Real48{};
    // The value lies in [10^magnitude, 10^(magnitude + 1)); the format spans 2.9e-39 to 1.7e38.
    int magnitude = decimalLength(number.digits) - 1 + number.exponent;
    if (magnitude > 38) return std::nullopt;
    if (magnitude < -40) return Real48{};
    if (number.exponent >= 0) {
        Wide whole = number.digits;
        for (int i = 0; i < number.exponent; ++i) {
            if (whole > ~Wide{0} / 10) return std::nullopt;
            whole *= 10;
        }
        return toReal48(
            roundTo(number.negative, whole, 0, false, real48Bits, Rounding::firstDroppedBit));
    }
    // digits / 10^k = (digits / 5^k) * 2^-k; k <= 49 here, and 5^49 < 2^114. The quotient's
    // bits come by long division until there are two more than the format holds.
    int k = -number.exponent;
    Wide divisor = 1;
    for (int i = 0; i < k; ++i) divisor *= 5;
    Wide quotient = number.digits / divisor;
    Wide remainder = number.digits % divisor;
    int exponent = -k;
    while (bitLength(quotient) < real48Bits + 2) {
        remainder <<= 1;
        quotient <<= 1;
        --exponent;
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
    }
    return toReal48(roundTo(number.negative, quotient, exponent, remainder != 0, real48Bits,
                            Rounding::firstDroppedBit));
}

std::optional<Real48> readPart(std::string_view part) {
    return toReal48(readDecimal(part));
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

constexpr Wide tenToThe(int power) {
    Wide value = 1;
    for (int i = 0; i < power; ++i) value *= 10;
    return value;
}

// Prices of 10^36 and more count as 0: the price text could not hold them anyway.
bool beyondPriceRange(Real48 price) {
    int shift = price.exponent - real48Offset;
    if (price.significand == 0 || shift < 0) return false;      // below 2^40
    return (Wide{price.significand} << shift) >= tenToThe(36);  // shift <= 87: no overflow
}

// Writes the decimal digits of `value` backwards, ending before `end`; returns the first.
char* writeDigits(Wide value, char* end) {
    char* p = end;
    while (value >> 64) {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    }
    auto rest = static_cast<uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    return p;
}

// The text "[-]whole.dddd", right-aligned in ten characters, or its first ten characters.
PriceText fixedPointText(bool negative, Wide whole, uint64_t decimals) {
    char buffer[48];
    char* const end = buffer + sizeof buffer;
    char* start = end;
    for (int i = 0; i < 4; ++i) {
        *--start = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    *--start = '.';
    start = writeDigits(whole, start);
    if (negative) *--start = '-';

    PriceText text;
    auto length = static_cast<std::size_t>(end - start);
    std::size_t pad = length < priceFieldWidth ? priceFieldWidth - length : 0;
    text.fill(' ');
    for (std::size_t i = pad; i < priceFieldWidth; ++i) text[i] = start[i - pad];
    return text;
}

}  // namespace

Real48 parsePrice(std::string_view text) {
    text = trimBlanks(text.substr(0, priceFieldWidth));
    if (text.empty()) return {};
    std::size_t slash = text.find('/');
    std::size_t blank = text.find(' ');
    std::string_view whole, numerator, denominator;
    if (slash != std::string_view::npos) {
        if (blank != std::string_view::npos) {
            whole = text.substr(0, blank);
            if (blank < slash) numerator = text.substr(blank + 1, slash - blank - 1);
        } else {
            numerator = text.substr(0, slash);
        }
        denominator = text.substr(slash + 1);
    } else {
        whole = text.substr(0, blank);  // the rest after a blank is ignored
    }

    auto w = readPart(whole);
    auto n = readPart(numerator);
    auto d = readPart(denominator);
    if (!w || !n || !d) return {};  // a part beyond the format's range: the price is 0
    Binary sum = widen(*w);
    // A denominator that reads as 0 gives the fraction no value: it counts as 0.
    if (d->significand != 0) sum = add(sum, divide(*n, *d));
    auto price = toReal48(roundTo(sum.negative, sum.significand, sum.exponent, false, real48Bits,
                                  Rounding::firstDroppedBit));
    if (!price || beyondPriceRange(*price)) return {};
    return *price;
}

PriceText priceText(Real48 price) {
    // The value times 10^4, rounded exactly; the first dropped bit decides, so halves go away
    // from zero. printf would round them to even.
    Wide whole = 0;
    uint64_t decimals = 0;
    int shift = price.exponent - real48Offset;  // -168 for 0, whose digits all come out 0
    if (shift >= 0) {
        whole = Wide{price.significand} << shift;  // shift <= 87: no overflow
    } else {
        uint64_t scaled = price.significand * 10000;  // below 2^54
        int drop = -shift;
        uint64_t rounded = drop > 55 ? 0 : (scaled >> drop) + ((scaled >> (drop - 1)) & 1);
        whole = rounded / 10000;
        decimals = rounded % 10000;
    }
    return fixedPointText(price.negative, whole, decimals);
}

std::optional<PriceText> commonPriceText(std::string_view field) {
    // Up to five digits for a whole number or numerator, two for a denominator: the value then
    // stays below 2 * 10^5, where the 40-bit real lies within 2 * 10^-7 of W + N / D. That is
    // closer than any such fraction (D up to 64, not a power of two) comes to a half of the
    // fourth decimal (at least 1 / 128 of it), so both round alike; a power of two as D is held
    // exactly. Halves round away from zero, as priceText rounds them.
    field = field.substr(0, priceFieldWidth);
    const char* p = field.data();
    const char* end = p + field.size();
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;
    auto number = [&](int maxDigits, uint64_t& value) {
        const char* first = p;
        value = 0;
        while (p < end && isDigit(*p) && p - first < maxDigits)
            value = value * 10 + static_cast<uint64_t>(*p++ - '0');
        return p > first && (p == end || !isDigit(*p));
    };
    uint64_t whole = 0, numerator = 0, denominator = 1;
    if (p < end) {
        uint64_t first;
        if (!number(5, first)) return std::nullopt;
        if (p < end && *p == ' ') {
            ++p;
            whole = first;
            if (!number(5, numerator) || p == end || *p != '/') return std::nullopt;
        } else {
            numerator = first;
        }
        if (p < end) {
            if (*p++ != '/' || !number(2, denominator)) return std::nullopt;
        }
        if (p != end || denominator == 0 || denominator > 64) return std::nullopt;
    }
    uint64_t scaled = (whole * denominator + numerator) * 10000;
    uint64_t rounded = scaled / denominator + (2 * (scaled % denominator) >= denominator);
    return fixedPointText(false, rounded / 10000, rounded % 10000);
}

namespace {

constexpr int firstSlotBits = 10;
using Slot = PriceTextCache::Slot;
constexpr uint64_t idBits = PriceTextCache::idBits;

// The field's key, with no number in it.
Slot keyOf(std::string_view field) {
    if (field.size() == priceFieldWidth) return PriceTextCache::fullKey(field.data());
    Slot key;
    for (std::size_t i = 0; i < field.size(); ++i)
        key.word[i / 8] |= uint64_t{static_cast<unsigned char>(field[i])} << (8 * (i % 8));
    key.word[1] |= uint64_t{field.size() + 1} << 56;
    return key;
}

uint64_t hashOf(const Slot& key) {
    return PriceTextCache::hashOf(key);
}

bool holds(const Slot& slot, const Slot& key) {
    return PriceTextCache::holds(slot, key);
}

// The slot that holds the key, or the empty slot where it belongs.
Slot& slotOf(PriceTextCache& cache, const Slot& key, uint64_t hash) {
    std::size_t mask = (std::size_t{1} << cache.slotBits) - 1;
    for (std::size_t i = hash >> (64 - cache.slotBits);; i = (i + 1) & mask) {
        Slot& slot = cache.slots[i];
        if (holds(slot, key) || (slot.word[0] == 0 && slot.word[1] == 0)) return slot;
    }
}

void grow(PriceTextCache& cache) {
    std::vector<Slot> old = std::move(cache.slots);
    cache.slotBits = old.empty() ? firstSlotBits : cache.slotBits + 1;
    cache.slots.assign(std::size_t{1} << cache.slotBits, Slot{});
    for (const Slot& slot : old)
        if (slot.word[0] != 0 || slot.word[1] != 0) {
            Slot key{{slot.word[0], slot.word[1] & ~idBits}};
            slotOf(cache, key, hashOf(key)) = slot;
        }
}

PriceText textOf(std::string_view field) {
    auto common = commonPriceText(field);
    return common ? *common : priceText(parsePrice(field));
}

}  // namespace

uint32_t priceTextId(PriceTextCache& cache, std::string_view field) {
    field = field.substr(0, priceFieldWidth);
    Slot key = keyOf(field);
    uint64_t hash = hashOf(key);
    Slot& recent = cache.recent[hash >> 56];
    if (holds(recent, key)) return static_cast<uint32_t>(recent.word[1] >> 16);
    if (cache.slots.empty()) grow(cache);
    Slot* slot = &slotOf(cache, key, hash);
    if (slot->word[0] == 0 && slot->word[1] == 0) {
        if (cache.texts.size() == priceIdCount) return noPriceId;
        if (4 * (cache.texts.size() + 1) > 3 * cache.slots.size()) {
            grow(cache);
            slot = &slotOf(cache, key, hash);
        }
        slot->word[0] = key.word[0];
        slot->word[1] = key.word[1] | uint64_t{cache.texts.size()} << 16;
        cache.texts.push_back(textOf(field));
    }
    recent = *slot;
    return static_cast<uint32_t>(slot->word[1] >> 16);
}

PriceText fieldPriceText(PriceTextCache& cache, std::string_view field) {
    uint32_t id = priceTextId(cache, field);
    return id != noPriceId ? cache.texts[id] : textOf(field.substr(0, priceFieldWidth));
}
