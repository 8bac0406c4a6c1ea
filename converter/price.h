// Prices: the capture's price fields (12, 3/8, 12 3/8) read into the 6-byte real of the PC's
// Pascal compilers, and written back as the ten-character decimal text of a plot-file row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The 6-byte real: a sign, an exponent biased by 129 (0 stands for the value 0) and a 40-bit
// significand whose leading 1 the PC stores hidden. Here the significand is kept whole, so the
// value is significand * 2^(exponent - 168); magnitudes run from 2^-128 to almost 2^127.
struct Real48 {
    bool negative = false;
    uint8_t exponent = 0;
    uint64_t significand = 0;  // 0, or 40 bits with the leading bit set
    bool operator==(const Real48&) const = default;
};

constexpr std::size_t priceFieldWidth = 10;
using PriceText = std::array<char, priceFieldWidth>;

// A price field of at most 10 characters (a longer text is cut): a whole number W, a fraction
// N/D, or both, "W N/D". Parts that are not numbers read as 0.
Real48 parsePrice(std::string_view text);

// The price with exactly four decimals, exact halves rounded away from zero, right-aligned in
// ten characters; a longer text keeps its first ten characters.
PriceText priceText(Real48 price);

// The same text, quickly, for the common shapes of a field: a whole number, a fraction with a
// denominator of 1 to 64, or both, each of a few digits, blanks around them; nothing for any
// other field.
std::optional<PriceText> commonPriceText(std::string_view field);

// A capture repeats its prices from day to day, so the texts of fields already worked out are
// kept: each distinct field text is parsed and written once.
struct PriceTextCache {
    struct Entry {
        uint64_t key[2] = {0, 0};  // the field's bytes and length; {0, 0} is an empty slot
        PriceText text{};
    };
    std::vector<Entry> entries;  // taken at first use
};

// priceText(parsePrice(field)), looked up in the cache first.
PriceText fieldPriceText(PriceTextCache& cache, std::string_view field);
