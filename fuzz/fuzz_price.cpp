// Price fields of arbitrary bytes: parsePrice must give a well-formed 6-byte real whose value is
// the field's W + N / D, formed as the numeric processor forms it, and priceText must give that
// value with four decimals, right-aligned in ten characters, or the first ten of a longer text.
// The reference arithmetic here is the x87's own: long double has the 64-bit significand and the
// rounding to nearest of the price arithmetic. The fast path for the common shapes of a field
// must give exactly what the full arithmetic gives, wherever it takes a field, and so must the
// numbered price texts of the cache, for every field of the input, the first time and again.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/price.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int real48Offset = 168;
constexpr int real48Bits = 40;

long double valueOf(Real48 price) {
    long double magnitude =
        std::ldexp(static_cast<long double>(price.significand), price.exponent - real48Offset);
    return price.negative ? -magnitude : magnitude;
}

bool wellFormed(Real48 price) {
    if (price.significand == 0) return price.exponent == 0 && !price.negative;
    return price.exponent != 0 && price.significand >> (real48Bits - 1) == 1;
}

// A value rounded into the 6-byte real (the first dropped bit decides); nothing beyond its range.
std::optional<long double> toReal48(long double value) {
    if (value == 0) return 0.0L;
    if (!std::isfinite(value)) return std::nullopt;
    int exponent;
    long double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
    long double rounded =
        std::ldexp(std::floor(std::ldexp(fraction, real48Bits) + 0.5L), exponent - real48Bits);
    std::frexp(rounded, &exponent);
    if (exponent < 1 - 128) return 0.0L;  // too small for the format
    if (exponent > 255 - 128) return std::nullopt;
    return std::copysign(rounded, value);
}

// A part as a number: blanks, a sign, digits with at most one point, an exponent, and nothing
// else; any other text is 0. `whole` tells whether it is a whole number, which every step of
// the arithmetic then holds exactly.
struct Part {
    long double value = 0;
    bool whole = true;
};
Part readPart(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return {};
    std::size_t start = i, digits = 0, points = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'); ++i)
        text[i] == '.' ? ++points : ++digits;
    bool exponent = i < text.size() && (text[i] == 'e' || text[i] == 'E');
    if (exponent) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t first = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == first) return {};
    }
    if (digits == 0 || points > 1 || i != text.size()) return {};
    std::string number(text.substr(start));
    return {std::strtold(number.c_str(), nullptr), points == 0 && !exponent};
}

std::string_view trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Far enough from the edges of the range (and from 10^36) that the rounding of a decimal part
// cannot decide which side the value falls on.
bool nearAnEdge(long double value) {
    long double a = std::fabs(value);
    if (a == 0) return false;
    auto near = [a](long double edge) { return a > edge * 0.999L && a < edge * 1.001L; };
    return a < std::ldexp(1.0L, -120) || near(std::ldexp(1.0L, 127)) || near(1e36L);
}

void checkParsePrice(std::string_view field) {
    Real48 price = parsePrice(field);
    FUZZ_CHECK(wellFormed(price));
    FUZZ_CHECK(std::fabs(valueOf(price)) < 1e36L);

    std::string_view text = trimmed(field.substr(0, priceFieldWidth));
    std::size_t slash = text.find('/'), blank = text.find(' ');
    std::string_view w, n, d;
    if (slash == std::string_view::npos) {
        w = text.substr(0, blank);
    } else {
        if (blank != std::string_view::npos) w = text.substr(0, blank);
        n = blank == std::string_view::npos ? text.substr(0, slash)
            : blank < slash                 ? text.substr(blank + 1, slash - blank - 1)
                                            : std::string_view{};
        d = text.substr(slash + 1);
    }
    Part parts[3] = {readPart(w), readPart(n), readPart(d)};
    long double held[3];
    bool exact = true;
    for (int i = 0; i < 3; ++i) {
        if (nearAnEdge(parts[i].value)) return;
        auto real = toReal48(parts[i].value);
        if (!real) {
            FUZZ_CHECK(price.significand == 0);  // a part beyond the range: the price is 0
            return;
        }
        held[i] = *real;
        exact = exact && parts[i].whole;
    }
    long double quotient = held[2] != 0 ? held[1] / held[2] : 0.0L;
    long double sum = held[0] + quotient;
    if (nearAnEdge(sum)) return;
    auto expected = toReal48(sum);
    if (!expected || std::fabs(*expected) >= 1e36L) {
        FUZZ_CHECK(price.significand == 0);
        return;
    }
    if (exact) {
        // Whole-number parts: every step is exact or rounds once, as the reference does.
        FUZZ_CHECK(valueOf(price) == *expected);
    } else {
        // A decimal part may round differently in its last bit, read through long double.
        long double scale = std::fabs(held[0]) + std::fabs(quotient);
        FUZZ_CHECK(std::fabs(valueOf(price) - *expected) <= std::ldexp(scale, -36));
    }
}

// The text of a price, worked out here on its own: the value times 10^4 rounded, halves away
// from zero, with a point before its last four digits.
std::string expectedText(Real48 price) {
    long double scaled = std::ldexp(static_cast<long double>(price.significand) * 10000,
                                    price.exponent - real48Offset);
    char digits[64];
    std::snprintf(digits, sizeof digits, "%05.0Lf", std::round(scaled));
    std::string text = digits;
    text.insert(text.size() - 4, ".");
    if (price.negative) text.insert(0, "-");
    if (text.size() < priceFieldWidth) text.insert(0, priceFieldWidth - text.size(), ' ');
    return text.substr(0, priceFieldWidth);
}

void checkPriceText(Real48 price) {
    PriceText text = priceText(price);
    FUZZ_CHECK(std::string(text.data(), text.size()) == expectedText(price));
}

// The fast path, where it takes a field, gives exactly the text of the full arithmetic.
void checkCommonPath(std::string_view field) {
    if (auto text = commonPriceText(field)) FUZZ_CHECK(*text == priceText(parsePrice(field)));
}

uint32_t numberFrom(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
}

// A field of the common shapes built from seven bytes, so that the fast path is reached
// often: a whole number and a numerator of up to five digits, a denominator of up to two,
// a shape and blanks around it. Within the path's limits it must take the field.
void checkCommonShape(const uint8_t* bytes) {
    std::string whole = std::to_string(numberFrom(bytes) % 100000);
    std::string numerator = std::to_string(numberFrom(bytes + 3) % 100000);
    unsigned denominator = bytes[6] % 100;
    std::string fraction = numerator + "/" + std::to_string(denominator);
    std::string shapes[] = {whole, fraction, whole + " " + fraction};
    std::string text = shapes[bytes[0] % 3];
    if (text.size() > priceFieldWidth) return;
    std::size_t lead = (bytes[1] % (priceFieldWidth - text.size() + 1));
    std::string field = std::string(lead, ' ') + text;
    field += std::string(priceFieldWidth - field.size(), ' ');
    checkCommonPath(field);
    bool taken = text == whole || (denominator >= 1 && denominator <= 64);
    FUZZ_CHECK(commonPriceText(field).has_value() == taken);
}

// Six bytes as a 6-byte real: the sign bit, the exponent byte and 39 bits of fraction.
Real48 realFrom(const uint8_t* bytes) {
    if (bytes[0] == 0) return {};
    uint64_t fraction = 0;
    for (int i = 1; i < 6; ++i) fraction = fraction << 8 | bytes[i];
    return {(fraction >> 39) != 0, bytes[0],
            (uint64_t{1} << 39) | (fraction & ((uint64_t{1} << 39) - 1))};
}

// The input cut into fields of 1 to 10 bytes (the first byte of each tells its length), each
// looked up twice in one cache: the text numbered for it is the full arithmetic's text.
void checkCache(std::string_view bytes) {
    std::vector<std::string_view> fields;
    while (!bytes.empty()) {
        std::size_t length = std::min<std::size_t>(
            bytes.size(), 1 + static_cast<unsigned char>(bytes[0]) % priceFieldWidth);
        fields.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    PriceTextCache cache;
    for (int pass = 0; pass < 2; ++pass)
        for (std::string_view field : fields) {
            PriceText expected = priceText(parsePrice(field));
            uint32_t id = priceTextId(cache, field);
            FUZZ_CHECK(id != noPriceId && priceTextById(cache, id) == expected);
            FUZZ_CHECK(fieldPriceText(cache, field) == expected);
        }
}

}  // namespace

// The whole input is cut into fields for the cache. The first ten bytes are the field; six more,
// where there are, a 6-byte real for priceText; seven more a field of the common shapes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view field(reinterpret_cast<const char*>(data), std::min(size, priceFieldWidth));
    checkParsePrice(field);
    checkPriceText(parsePrice(field));
    checkCommonPath(field);
    if (size >= priceFieldWidth + 6) checkPriceText(realFrom(data + priceFieldWidth));
    if (size >= priceFieldWidth + 13) checkCommonShape(data + priceFieldWidth + 6);
    checkCache({reinterpret_cast<const char*>(data), size});
    return 0;
}
