#include "converter/price.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string textOf(std::string_view field) {
    PriceText text = priceText(parsePrice(field));
    return {text.data(), text.size()};
}

}  // namespace

TEST(Price, FieldsBecomeTenCharacterTexts) {
    struct Case {
        const char* field;
        const char* text;
    } cases[] = {
        {"  12 3/8  ", "   12.3750"},
        {"3/8", "    0.3750"},
        {"12", "   12.0000"},
        {"12.5", "   12.5000"},
        {"12 1/32", "   12.0313"},  // 12.03125: a half, away from zero
        {"", "    0.0000"},
        {"          ", "    0.0000"},
        {"12 3 /8", "   12.0000"},  // the numerator holds a blank after its digit
        {"12 3/ 8", "   12.3750"},  // blanks in front of a part are skipped
        {"12 x", "   12.0000"},     // the rest after the blank is ignored
        {"12x", "    0.0000"},
        {"-3 1/2", "   -2.5000"},  // the fraction is added whatever the whole part's sign
        {"NOT TRADED", "    0.0000"},
        {"3/8 x", "    0.0000"},  // whole part "3/8", denominator "8 x": neither a number
        {"1/3", "    0.3333"},
        {"2/3", "    0.6667"},
        {"-1/3", "   -0.3333"},
        {"+7 -1/4", "    6.7500"},
        {".5", "    0.5000"},
        {"5.", "    5.0000"},
        {".", "    0.0000"},
        {"1.2.3", "    0.0000"},
        {"1E2", "  100.0000"},
        {"25e-1", "    2.5000"},
        {"1E", "    0.0000"},
        {"1,5", "    0.0000"},
        {"99999", "99999.0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(c.field), c.text) << c.field;
}

TEST(Price, ExactHalvesRoundAwayFromZero) {
    struct Case {
        const char* field;
        const char* text;
    } cases[] = {
        {"0.03125", "    0.0313"},
        {"12.09375", "   12.0938"},
        {"-0.03125", "   -0.0313"},
        {"-12 -3/32", "  -12.0938"},
        // Decimal halves that binary cannot hold: the value held decides.
        {"0.00005", "    0.0000"},  // held a little below 0.00005
        {"0.00015", "    0.0002"},  // held a little above 0.00015
        {"1/64", "    0.0156"},     // 0.015625
        {"3/64", "    0.0469"},     // 0.046875
        {"0.00001", "    0.0000"},
        {"-0.00001", "   -0.0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(c.field), c.text) << c.field;
}

TEST(Price, LongTextsKeepTheirFirstTenCharacters) {
    EXPECT_EQ(textOf("123456.5"), "123456.500");
    EXPECT_EQ(textOf("99999.99"), "99999.9900");
    EXPECT_EQ(textOf("99999.9999"), "99999.9999");
    EXPECT_EQ(textOf("-9999.5"), "-9999.5000");
    EXPECT_EQ(textOf("-10000"), "-10000.000");
    // 10^20 and 10^36 are held a little below themselves in 40 bits.
    EXPECT_EQ(textOf("1E20"), "9999999999");
    EXPECT_EQ(textOf("1E36"), "9999999999");
    EXPECT_EQ(textOf("-1E36"), "-999999999");
    EXPECT_EQ(textOf("1.6384E20"), "1638400000");  // 2^30 * 5^16: exact
}

TEST(Price, ZeroDenominatorsAndOutOfRangeGiveZero) {
    struct Case {
        const char* field;
        const char* text;
    } cases[] = {
        {"12 3/0", "   12.0000"}, {"3/0", "    0.0000"},       {"12 3/", "   12.0000"},
        {"3/8x", "    0.0000"},   {"12 3/x", "   12.0000"},    {"12 3/1E-50", "   12.0000"},
        {"1E99", "    0.0000"},   {"2E36", "    0.0000"},      {"-2E36", "    0.0000"},
        {"2E38", "    0.0000"},   {"12 1E99/8", "    0.0000"}, {"1E38/1E-3", "    0.0000"},
        {"1E-50", "    0.0000"},  {"0E99", "    0.0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(c.field), c.text) << c.field;
}

TEST(Price, ValuesHeldInTheSixByteReal) {
    struct Case {
        const char* field;
        Real48 value;
    } cases[] = {
        {"1", {false, 129, uint64_t{1} << 39}},
        {"12 3/8", {false, 132, 0xC6ull << 32}},  // 1100.011b
        {"-2.5", {true, 130, 5ull << 37}},
        // 0.1 correctly rounded to 40 bits.
        {"0.1", {false, 125, 879609302221}},
        // 5E11 + 1/4 needs 41 bits and ends in a half: the first dropped bit rounds it up,
        // away from zero, where rounding to even would keep 5E11.
        {"5E11 1/4", {false, 167, 1000000000001}},
        {"-5E11 -1/4", {true, 167, 1000000000001}},
        // The quotient is first rounded to 64 bits, which lands exactly on a 40-bit half;
        // rounding straight from the exact quotient would give ...280.
        {"1/22871553", {false, 104, 806536577281}},
        // Just above the format's smallest value, 2^-128, and just below it.
        {"2.9388E-39", {false, 1, 549767809509}},
        {"2.93E-39", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parsePrice(c.field), c.value) << c.field;
}

TEST(Price, TextOfTheLargestValue) {
    // (2 - 2^-39) * 2^126, about 1.7E38: no price, but the text must not overflow.
    PriceText text = priceText(Real48{false, 255, (uint64_t{1} << 40) - 1});
    EXPECT_EQ(std::string(text.data(), text.size()), "1701411834");
}

TEST(Price, TheCacheGivesWhatParsingGives) {
    // Fields that differ only in length or in a NUL byte, and more fields than the cache
    // has room for, so that entries are replaced.
    std::vector<std::string> fields = {"",        "1",        "12",         std::string("12\0", 3),
                                       "12 1/2",  "12 1/2  ", "1234567890", "123456789",
                                       "12345678"};
    for (int i = 0; i < 20000; ++i)
        fields.push_back(std::to_string(i % 997) + " " + std::to_string(i % 15 + 1) + "/16");
    PriceTextCache cache;
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& field : fields)
            ASSERT_EQ(fieldPriceText(cache, field), priceText(parsePrice(field))) << field;
}

TEST(Price, TheFastPathGivesWhatTheFullArithmeticGives) {
    // Every denominator it takes, numerators past the denominator, whole numbers up to its
    // limit: exact halves (1/32, 1/64), thirds and sevenths near a half of the fourth decimal.
    int taken = 0;
    for (int whole : {-1, 0, 1, 12, 999, 99999})
        for (int denominator = 1; denominator <= 64; ++denominator)
            for (int numerator :
                 {0, 1, 2, denominator - 1, denominator, 2 * denominator + 1, 99999}) {
                std::string fraction =
                    std::to_string(numerator) + "/" + std::to_string(denominator);
                std::string fields[] = {
                    fraction,
                    "  " + fraction,
                    whole < 0 ? fraction : std::to_string(whole) + " " + fraction,
                };
                for (const std::string& field : fields) {
                    auto common = commonPriceText(field);
                    if (!common) continue;
                    ++taken;
                    ASSERT_EQ(*common, priceText(parsePrice(field))) << field;
                }
            }
    EXPECT_GT(taken, 5000);
    for (const char* field : {"0", "7", "   25    ", "99999", "0012 03/08"})
        EXPECT_EQ(commonPriceText(field), priceText(parsePrice(field))) << field;
}

TEST(Price, TheFastPathLeavesOtherShapesToTheFullArithmetic) {
    // Signs, points, exponents, blanks inside a part, a denominator of 0 or past 64, too many
    // digits, anything after the fraction: none of these is a common shape.
    for (const char* field :
         {"-3 1/2", "+7",    "12.5", "1E2",  "12 3 /8", "12 3/ 8",    "12  3/8",
          "12 x",   "12x",   "3/0",  "3/65", "3/100",   "123456",     "1 123456/2",
          "3/8x",   "3/8 x", "12 3", "/8",   "12 /8",   "NOT TRADED", "1/2/3"})
        EXPECT_FALSE(commonPriceText(field).has_value()) << field;
}
