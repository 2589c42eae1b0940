// The browser build's floating-point to_chars / from_chars (web/compat), built
// here natively and compared with the native library's: saves and battle
// records write floats through them, so the browser must write and read the
// very same texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "web/compat/charconv"

namespace {

// to_chars writes no terminating null, so the string is cut at r.ptr. The shortest form of a
// double needs at most 24 characters, so 64 always suffice. The check is EXPECT because ASSERT
// cannot be used in a function that returns a value.
template <class T>
std::string Ours(T v) {
    char buf[64];
    auto r = std::armybattle_compat::ToCharsShortest(buf, buf + sizeof buf, v);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

template <class T>
std::string Native(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Texts are compared, not values, so -0 and 0 count as different. Without a format the library
// takes the shorter of fixed and scientific notation: 100000 becomes "1e+05", while 123456 stays
// as it is. The lists also hold the smallest subnormals and 16777216, which is 2^24, where floats
// stop holding every integer.
TEST(WebCharconv, ShortestFormMatchesTheLibraryOnChosenValues) {
    const float floats[] = {0.0f,   -0.0f,           0.1f,        1.0f,       -1.5f,   100000.0f,
                            1e5f,   123456.0f,       1e-5f,       0.001f,     1e20f,   3.4e38f,
                            1e-45f, 1.17549435e-38f, 16777216.0f, 0.3f,       2.5e-3f, 1234.5f,
                            60.0f,  0.016666668f,    1e10f,       12345678.0f};
    for (float f : floats) EXPECT_EQ(Ours(f), Native(f)) << "float " << Native(f);
    const double doubles[] = {
        0.0,  0.1,   1.0 / 3.0,        1e21, 1e22, 123456789012345678.0, 5e-324, 1.7976931348623157e308, 2.5,
        1e-7, 100.0, 80.50000419840217};
    for (double d : doubles) EXPECT_EQ(Ours(d), Native(d)) << "double " << Native(d);
    EXPECT_EQ(Ours(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(Ours(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(WebCharconv, ShortestFormMatchesTheLibraryOnRandomBitPatterns) {
    // The fixed seed makes a failing bit pattern come up again on the next run.
    std::mt19937_64 rng(20270103);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        uint32_t bits = static_cast<uint32_t>(rng());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // Infinities and NaNs are left out; skipping here also skips this round's double.
        if (!std::isfinite(f)) continue;
        ASSERT_EQ(Ours(f), Native(f)) << "bits " << bits;
        uint64_t dbits = rng();
        double d;
        std::memcpy(&d, &dbits, sizeof d);
        if (!std::isfinite(d)) continue;
        ASSERT_EQ(Ours(d), Native(d)) << "bits " << dbits;
        ++checked;
    }
    // Guards against a loop that skips nearly everything; about 199,000 rounds should get this
    // far.
    EXPECT_GT(checked, 1000);
}

TEST(WebCharconv, ShortBufferIsRefused) {
    char buf[3];
    // "0.125" needs five characters and the buffer has three.
    auto r = std::armybattle_compat::ToCharsShortest(buf, buf + sizeof buf, 0.125f);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
}

// Reads `t` with ours and the library's: same error, same end, same value.
template <class T>
void ExpectReadsLikeLibrary(const char* t, const char* kind) {
    const size_t n = std::strlen(t);
    // Both start from the same value, which none of the texts spell, so a success that forgets to
    // write its result shows up.
    T ours = -7, native = -7;
    auto a = std::armybattle_compat::FromCharsGeneral(t, t + n, ours);
    auto b = std::from_chars(t, t + n, native);
    EXPECT_EQ(a.ec, b.ec) << "\"" << t << "\" (" << kind << ")";
    // The end matters on failure too: "abc" must stop at offset 0, and "12abc" must read 12 and
    // stop at 2.
    EXPECT_EQ(a.ptr - t, b.ptr - t) << "\"" << t << "\" (" << kind << ")";
    // NaN never equals itself, so for it only the error and the end are compared.
    if (a.ec == std::errc() && !std::isnan(native)) {
        EXPECT_EQ(ours, native) << "\"" << t << "\"";
    }
}

// Several texts split the two types or stop early: "1e39" is too large for float but fits double,
// "+1" and " 1" are refused because from_chars takes no plus sign or leading space, and "1e" reads
// as 1 and ends before the e.
TEST(WebCharconv, ReadingMatchesTheLibrary) {
    const char* texts[] = {"1",       "-2.5",
                           "0.1",     "1e10",
                           "1E-5",    "3.4e38",
                           "1e39",    "1e-50",
                           "abc",     "",
                           "+1",      " 1",
                           "-",       "- 1",
                           "--1",     ".5",
                           "5.",      "1e",
                           "1e+",     "0x10",
                           "inf",     "-inf",
                           "nan",     "12abc",
                           "7.25 ",   "1.17549435e-38",
                           "4.9e-324"};
    for (const char* t : texts) {
        ExpectReadsLikeLibrary<float>(t, "float");
        ExpectReadsLikeLibrary<double>(t, "double");
    }
}

TEST(WebCharconv, EveryWrittenFloatReadsBackTheSame) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> spread(-1e6f, 1e6f);
    for (int i = 0; i < 50000; ++i) {
        float f = spread(rng);
        std::string s = Ours(f);
        float back = 0;
        auto r = std::armybattle_compat::FromCharsGeneral(s.data(), s.data() + s.size(), back);
        ASSERT_EQ(r.ec, std::errc());
        // Exact equality, with no tolerance: the shortest form must still have enough digits to
        // identify the float.
        ASSERT_EQ(back, f) << s;
    }
}

}  // namespace
