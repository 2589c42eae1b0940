/*
 * Checks the number parsers against tables of text and expected value. Each row runs through the
 * parser and the optional it returns is compared with the row's want, so an accepted bad text
 * fails as surely as a refused good one. Limits that differ between the narrow and wide types are
 * checked after each loop.
 */
#include "engine/core/parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

// One table row; an empty want means the text must be refused.
template <class T>
struct Case {
    std::string text;
    std::optional<T> want;
};

TEST(Parse, IntegersAreWholeStringsInRange) {
    const std::vector<Case<long long>> cases = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"+7", 7},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", std::nullopt},  // one past int
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1x", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<int> got = ParseInt(c.text);
        // An empty want short-circuits to false, so the range tests never read a missing value.
        bool fitsInt = c.want && *c.want >= INT_MIN && *c.want <= INT_MAX;
        EXPECT_EQ(got.has_value(), fitsInt) << '"' << c.text << '"';
        if (got && fitsInt) {
            EXPECT_EQ(*got, *c.want) << c.text;
        }
    }
    // The 64-bit form takes what int cannot, and refuses what neither can.
    EXPECT_EQ(ParseInt64("2147483648"), 2147483648LL);
    // LLONG_MIN stands here because 9223372036854775808 without its sign is already too big for a
    // long long literal.
    EXPECT_EQ(ParseInt64("-9223372036854775808"), LLONG_MIN);
    EXPECT_EQ(ParseInt64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(ParseInt64("12 "), std::nullopt);
}

TEST(Parse, FloatsAreWholeStringsAndFinite) {
    const std::vector<Case<double>> cases = {
        {"0", 0.0},
        {"1.5", 1.5},
        {"-0.25", -0.25},
        {"+2", 2.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"-1.5E-2", -0.015},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5x", std::nullopt},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},  // out of range for both
    };
    for (const auto& c : cases) {
        std::optional<double> d = ParseDouble(c.text);
        std::optional<float> f = ParseFloat(c.text);
        // These two are ASSERTs because the lines below dereference d and f; a mismatch ends the
        // test before an empty optional is read.
        ASSERT_EQ(d.has_value(), c.want.has_value()) << '"' << c.text << '"';
        ASSERT_EQ(f.has_value(), c.want.has_value()) << '"' << c.text << '"';
        if (c.want.has_value()) {
            EXPECT_DOUBLE_EQ(*d, *c.want) << c.text;
            // The wanted double is narrowed first: -0.015 has no exact binary form, and its
            // nearest float differs from its nearest double.
            EXPECT_FLOAT_EQ(*f, static_cast<float>(*c.want)) << c.text;
        }
    }
    // Finite as a double but not as a float.
    EXPECT_EQ(ParseDouble("1e300"), 1e300);
    // The largest float is about 3.4e38, so 1e300 must come back empty rather than as infinity.
    EXPECT_EQ(ParseFloat("1e300"), std::nullopt);
}

}  // namespace
}  // namespace engine
