// Prices: the capture's price fields (12, 3/8, 12 3/8) read into the 6-byte real of the PC's
// Pascal compilers, and written back as the ten-character decimal text of a plot-file row.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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

// A capture repeats its prices from day to day, so the text of each distinct field is worked
// out once and numbered: a row keeps the numbers of its price texts, not the texts.
constexpr uint32_t priceIdCount = uint32_t{1} << 16;  // numbers 0 to 65535
constexpr uint32_t noPriceId = UINT32_MAX;
struct PriceTextCache {
    // A field's key: its first eight bytes, then its last two, its number in bits 16-47 and its
    // length plus 1 in bits 56-63, so that "12" and "12\0" differ and no slot in use is {0, 0}.
    struct Slot {
        uint64_t word[2] = {0, 0};
    };
    static constexpr uint64_t idBits = uint64_t{0xFFFFFFFF} << 16;
    // The key of a field of full width, loaded in two moves.
    static Slot fullKey(const char* field) {
        Slot key;
        uint16_t last;
        std::memcpy(&key.word[0], field, sizeof key.word[0]);
        std::memcpy(&last, field + sizeof key.word[0], sizeof last);
        key.word[1] = last | uint64_t{priceFieldWidth + 1} << 56;
        return key;
    }
    static uint64_t hashOf(const Slot& key) {
        uint64_t hash = (key.word[0] * 0x9E3779B97F4A7C15u) ^ (key.word[1] * 0xC2B2AE3D27D4EB4Fu);
        return hash ^ (hash >> 29);
    }
    static bool holds(const Slot& slot, const Slot& key) {
        return slot.word[0] == key.word[0] && (slot.word[1] & ~idBits) == key.word[1];
    }
    std::vector<Slot> slots;  // open addressing, at most three quarters full
    int slotBits = 0;         // slots.size() == 1 << slotBits
    // The fields seen last, in a few kilobytes that stay in the processor's nearest cache: a
    // capture's prices wander slowly, so most fields are found here.
    std::array<Slot, 256> recent{};  // by the top 8 bits of the hash
    std::vector<PriceText> texts;    // by number
};

// The number of the field's price text, priceText(parsePrice(field)); noPriceId once all
// numbers are given out and the field is a new one.
uint32_t priceTextId(PriceTextCache& cache, std::string_view field);
// The same for a field of full width, the usual case: a field found among those seen last costs
// no call.
inline uint32_t fullFieldPriceTextId(PriceTextCache& cache, const char* field) {
    PriceTextCache::Slot key = PriceTextCache::fullKey(field);
    const PriceTextCache::Slot& recent = cache.recent[PriceTextCache::hashOf(key) >> 56];
    if (PriceTextCache::holds(recent, key)) return static_cast<uint32_t>(recent.word[1] >> 16);
    return priceTextId(cache, {field, priceFieldWidth});
}
inline const PriceText& priceTextById(const PriceTextCache& cache, uint32_t id) {
    return cache.texts[id];
}
// priceText(parsePrice(field)), looked up in the cache first.
PriceText fieldPriceText(PriceTextCache& cache, std::string_view field);
