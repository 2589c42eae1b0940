/*
 * Fixes the text form of records and the rules for reading them back. A record is a plain struct
 * whose Fields template hands each listed member to a visitor, and RenderRecord and
 * OverwriteFromJson both work through it. Reading changes an existing record in place, so the
 * tests start from known values, mostly Sample's defaults or Changed(), and check what was
 * replaced and what stayed. Text that does not parse to an object returns false and changes
 * nothing, while a member of the wrong type returns true, keeps its old value and is named in the
 * error.
 */
#include "engine/storage/record.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

#include "engine/core/log.h"

using namespace engine;

namespace {
// The gap before 7 shows that the enum's value is written and not its position.
enum class Team { A = 0, B = 1, Neutral = 7 };

// Without constructors it stays an aggregate, so lists of it can be written as {{1, 2}, {3, 4}}.
struct CharacterIdentification {
    int CharacterID = 0;
    int UpgradeID = 0;
    template <class V>
    void Fields(V& v) {
        v("CharacterID", CharacterID);
        v("UpgradeID", UpgradeID);
    }
    bool operator==(const CharacterIdentification&) const = default;
};

// Weight is a double where Sample's Speed is a float, so the two have different ranges and short
// forms.
struct Inner {
    std::string Name = "inner";
    double Weight = 0.5;
    template <class V>
    void Fields(V& v) {
        v("Name", Name);
        v("Weight", Weight);
    }
    bool operator==(const Inner&) const = default;
};

// Member order deliberately not alphabetical.
struct Sample {
    bool RemoveAds = false;
    int Level = 1;
    // 0.1f has no exact binary value. Widened to double it would print as 0.10000000149011612, so
    // it shows whether floats are rendered as floats.
    float Speed = 0.1f;
    Team Side = Team::B;
    std::string Title = "标题";
    std::vector<int> Scores{3, 1, 2};
    std::vector<float> Delays{0.25f, 1.5f};
    std::vector<std::string> Tags{"x"};
    // std::vector<bool> hands out proxy objects instead of bool references, so code that binds a
    // reference to a list element does not fit it.
    std::vector<bool> Flags{true, false};
    Inner Nested;
    std::vector<CharacterIdentification> CharacterIDs{{1, 2}, {3, 4}};
    std::string hashOfSaveData;
    template <class V>
    void Fields(V& v) {
        // This list decides what is written and read, and in which order. A member left out here
        // would be lost from the text although operator== still compares it.
        v("RemoveAds", RemoveAds);
        v("Level", Level);
        v("Speed", Speed);
        v("Side", Side);
        v("Title", Title);
        v("Scores", Scores);
        v("Delays", Delays);
        v("Tags", Tags);
        v("Flags", Flags);
        v("Nested", Nested);
        v("CharacterIDs", CharacterIDs);
        v("hashOfSaveData", hashOfSaveData);
    }
    bool operator==(const Sample&) const = default;
};

// A single member keeps the text short for the 20000 rounds of the float test.
struct OneFloat {
    float f = 0;
    template <class V>
    void Fields(V& v) {
        v("f", f);
    }
};

// Every member differs from its default in Sample, so one that is skipped on writing or reading
// shows up. Each call builds a fresh record, which lets tests use Changed() as the untouched
// reference.
Sample Changed() {
    Sample s;
    s.RemoveAds = true;
    s.Level = -12;
    // The short form of FLT_MAX.
    s.Speed = 3.4028235e38f;
    s.Side = Team::Neutral;
    s.Title = "quote \" backslash \\ newline \n tab \t 中文";
    s.Scores = {};
    // Includes a negative zero, the smallest normal float and, with 1.17e-40f, a subnormal one.
    s.Delays = {1e-8f, 0.3f, -0.0f, FLT_MIN, 1.17e-40f};
    s.Tags = {"", "a", "二"};
    s.Flags = {false};
    // 1e300 is far beyond float, so a double that passed through a float on the way would be lost.
    s.Nested = {"n", 1e300};
    s.CharacterIDs = {{28, 5}};
    s.hashOfSaveData = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    return s;
}
}  // namespace

TEST(Record, RendersMembersInDeclarationOrderWithFourSpaces) {
    CharacterIdentification c{7, 3};
    EXPECT_EQ(RenderRecord(c), "{\n    \"CharacterID\": 7,\n    \"UpgradeID\": 3\n}");
    EXPECT_EQ(RenderRecord(c, false), "{\"CharacterID\":7,\"UpgradeID\":3}");

    std::string text = RenderRecord(Sample{});
    std::vector<size_t> at;
    for (const char* key :
         {"\"RemoveAds\"", "\"Level\"", "\"Speed\"", "\"Side\"", "\"Title\"", "\"Scores\"", "\"Delays\"",
          "\"Tags\"", "\"Flags\"", "\"Nested\"", "\"CharacterIDs\"", "\"hashOfSaveData\""})
        at.push_back(text.find(key));
    for (size_t i = 0; i < at.size(); ++i) {
        // A missing key gives npos, the largest size_t, which could pass the order check below, so
        // it has to stop the test first.
        ASSERT_NE(at[i], std::string::npos) << i;
        if (i) {
            EXPECT_LT(at[i - 1], at[i]) << i;
        }
    }
    // The comma in the searched text matters: without it, 0.10000000149 would match too.
    EXPECT_NE(text.find("\"Speed\": 0.1,"), std::string::npos) << "floats in their short form";
    EXPECT_NE(text.find("\"Side\": 1,"), std::string::npos) << "enums as integers";
    EXPECT_NE(text.find("\"hashOfSaveData\": \"\""), std::string::npos) << "an empty string, never null";
    EXPECT_NE(text.find("\"Title\": \"标题\""), std::string::npos) << "UTF-8 text as it is";
    // List elements sit two levels deep at 8 spaces and their members three levels deep at 12.
    EXPECT_NE(text.find("\n        {\n            \"CharacterID\": 1,"), std::string::npos)
        << "nested objects indented";
}

TEST(Record, EmptyListsAndEmptyRecordRender) {
    Sample s;
    s.Scores.clear();
    s.CharacterIDs.clear();
    std::string text = RenderRecord(s);
    EXPECT_NE(text.find("\"Scores\": [],"), std::string::npos);
    EXPECT_NE(text.find("\"CharacterIDs\": [],"), std::string::npos);

    // Read back, an empty list replaces a full one rather than being skipped.
    Sample full;
    ASSERT_TRUE(OverwriteFromJson(text, full));
    EXPECT_TRUE(full.Scores.empty());
    EXPECT_TRUE(full.CharacterIDs.empty());
}

TEST(Record, RoundTripIsExactAndRenderingIsStable) {
    for (const Sample& original : {Sample{}, Changed()}) {
        std::string text = RenderRecord(original);
        Sample back;
        back.Level = 999;
        // Four elements are more than either original has, so a reader that appended or overwrote
        // element by element would leave some behind.
        back.Scores = {9, 9, 9, 9};
        std::string error;
        ASSERT_TRUE(OverwriteFromJson(text, back, &error));
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(back, original);
        EXPECT_EQ(RenderRecord(back), text) << "rendering again gives the same bytes";
        EXPECT_EQ(RenderRecord(original), text);
        EXPECT_TRUE(std::signbit(Changed().Delays[2]));
    }
}

TEST(Record, FloatsRoundTripThroughText) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> bits;
    // 16777217 is 2^24 + 1, which no float can hold, so it becomes 16777216. The two nextafter
    // values lie just below FLT_MAX and just below the smallest normal float.
    const float special[] = {FLT_MAX,
                             -FLT_MAX,
                             FLT_MIN,
                             std::numeric_limits<float>::denorm_min(),
                             std::nextafter(FLT_MAX, 0.0f),
                             std::nextafter(FLT_MIN, 0.0f),
                             1.0f / 3.0f,
                             16777217.0f,
                             1e10f,
                             9.999999e-5f};
    for (int i = 0; i < 20000; ++i) {
        uint32_t b = bits(rng);
        float f;
        // Random bits reach all exponents evenly, where random values would crowd into the largest
        // ones. Copying the bytes avoids the undefined behaviour of a pointer cast.
        std::memcpy(&f, &b, sizeof f);
        // The first ten rounds use the special values in place of the random ones.
        if (i < static_cast<int>(std::size(special))) f = special[i];
        // JSON has no infinity or NaN. About one bit pattern in 256 is skipped here.
        if (!std::isfinite(f)) continue;
        OneFloat in{f}, out;
        std::string text = RenderRecord(in, false);
        ASSERT_TRUE(OverwriteFromJson(text, out));
        // Compares bytes because == takes -0.0 and 0.0 as equal.
        ASSERT_EQ(std::memcmp(&in.f, &out.f, sizeof f), 0) << text;
    }
}

TEST(Record, AbsentMembersKeepTheirValues) {
    Sample s = Changed();
    Sample want = s;
    want.Level = 5;
    want.Nested.Weight = 2;
    std::string error;
    // A member the record does not have is passed over without being reported.
    ASSERT_TRUE(OverwriteFromJson(R"({"Level": 5, "Unknown": [1, 2], "Nested": {"Weight": 2}})", s, &error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(s, want) << "nested records keep their absent members too";

    // Members matched by name: other order and whitespace read the same.
    Sample t;
    ASSERT_TRUE(OverwriteFromJson("{\"Level\":3,\r\n\t\"RemoveAds\" : true}", t));
    EXPECT_EQ(t.Level, 3);
    EXPECT_TRUE(t.RemoveAds);
}

// Each row: a document, the member that must keep its old value.
TEST(Record, WrongMembersKeepTheirOldValueAndAreReported) {
    struct Case {
        const char* json;
        const char* member;
    };
    // The numbers sit just outside their types: 2147483648 is one above the largest int, and
    // 4294967296 is 2^32, which cut to 32 bits would turn into 0, a valid Team. Lists are taken
    // whole or not at all: [1, "2", 3] keeps the old list although two elements are good. A bad
    // member of a nested record is reported by its path, as in Nested.Weight.
    const Case cases[] = {
        {R"({"Level": "5"})", "Level"},
        {R"({"Level": 5.5})", "Level"},
        {R"({"Level": 2147483648})", "Level"},
        {R"({"Level": -2147483649})", "Level"},
        {R"({"Level": 99999999999999999999999})", "Level"},
        {R"({"Level": 1e30})", "Level"},
        {R"({"Level": true})", "Level"},
        {R"({"Level": null})", "Level"},
        {R"({"RemoveAds": 1})", "RemoveAds"},
        {R"({"RemoveAds": "true"})", "RemoveAds"},
        {R"({"Speed": 1e39})", "Speed"},
        {R"({"Speed": -3.4028236e38})", "Speed"},
        {R"({"Speed": "fast"})", "Speed"},
        {R"({"Side": 4294967296})", "Side"},
        {R"({"Title": 5})", "Title"},
        {R"({"Title": ["a"]})", "Title"},
        {R"({"Scores": [1, "2", 3]})", "Scores"},
        {R"({"Scores": [1, 2.5]})", "Scores"},
        {R"({"Scores": {"0": 1}})", "Scores"},
        {R"({"Flags": [true, 0]})", "Flags"},
        {R"({"Nested": 5})", "Nested"},
        {R"({"Nested": {"Weight": "heavy"}})", "Nested.Weight"},
        {R"({"CharacterIDs": [{"CharacterID": 1}, {"UpgradeID": "x"}]})", "CharacterIDs"},
        {R"({"CharacterIDs": [{"CharacterID": 1}, 7]})", "CharacterIDs"},
        {R"({"CharacterIDs": null})", "CharacterIDs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Sample s = Changed();
        std::string error;
        ASSERT_TRUE(OverwriteFromJson(std::string(c.json), s, &error)) << "partial, not a failure";
        // Compares the whole record, so a refused member must not disturb its neighbours either.
        EXPECT_EQ(s, Changed()) << "old values kept";
        EXPECT_NE(error.find(c.member), std::string::npos) << error;
    }

    // The good members of the same document are still taken.
    Sample s;
    std::string error;
    ASSERT_TRUE(
        OverwriteFromJson(R"({"Level": "x", "Gems": 1, "RemoveAds": true, "Scores": [7]})", s, &error));
    EXPECT_TRUE(s.RemoveAds);
    EXPECT_EQ(s.Scores, std::vector<int>{7});
    EXPECT_EQ(s.Level, 1);
}

TEST(Record, AcceptedNumberForms) {
    Sample s;
    // 4.0 is taken for an int because it has no fraction, where 5.5 is refused above.
    ASSERT_TRUE(OverwriteFromJson(R"({"Level": 4.0, "Speed": 2, "Nested": {"Weight": -3}, "Side": 0})", s));
    EXPECT_EQ(s.Level, 4);
    EXPECT_EQ(s.Speed, 2.0f);
    EXPECT_EQ(s.Nested.Weight, -3.0);
    EXPECT_EQ(s.Side, Team::A);
    // null is taken for a string, although the same value is refused for an int or a list.
    ASSERT_TRUE(OverwriteFromJson(R"({"Level": -2147483648, "hashOfSaveData": null})", s));
    // Written as a difference because 2147483648 does not fit an int, even with a minus in front.
    EXPECT_EQ(s.Level, -2147483647 - 1);
    EXPECT_EQ(s.hashOfSaveData, "") << "null reads as the empty string";
    // Read as a double, 3.4028235e38 is slightly above FLT_MAX, about 3.40282347e38, but it rounds
    // to it. Comparing the double with FLT_MAX would refuse the text that rendering itself
    // produces. 3.4028236e38 rounds past the range and is refused.
    ASSERT_TRUE(OverwriteFromJson(R"({"Speed": -3.4028235e38})", s));
    EXPECT_EQ(s.Speed, -FLT_MAX) << "the largest float's short form reads back";
}

// Malformed input of every kind fails cleanly and leaves the record alone.
TEST(Record, MalformedTextIsRefusedWithoutChanges) {
    // The truncated row holds a readable Level before the break, which must not be taken: the text
    // has to parse as a whole before a member changes. 1e400 is beyond double and fails the
    // document, while 1e39 for a float only fails its member. The 100000 levels would exhaust the
    // stack of a parser that recursed without a limit. The NUL row gives its length, 13, because a
    // plain literal would end at the NUL.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"whitespace", " \n\t "},
        {"truncated", R"({"Level": 5, "Scores": [1, 2)"},
        {"truncated string", R"({"Title": "abc)"},
        {"trailing garbage", R"({"Level": 5} x)"},
        {"two documents", R"({"Level": 5}{"Level": 6})"},
        {"single quotes", "{'Level': 5}"},
        {"comment", "{\"Level\": 5 /* five */}"},
        {"trailing comma", R"({"Level": 5,})"},
        {"missing value", R"({"Level": })"},
        {"byte order mark alone", "\xEF\xBB\xBF"},
        {"bare word", "Level"},
        {"invalid UTF-8 in a string", "{\"Title\": \"\xC3\x28\"}"},
        {"overlong UTF-8", "{\"Title\": \"\xC0\xAF\"}"},
        {"lone surrogate escape", R"({"Title": "\uD800"})"},
        {"NUL byte", std::string("{\"Level\": 5\0}", 13)},
        {"huge exponent", R"({"Level": 1e400})"},
        {"negative huge exponent", R"({"Speed": -1e400})"},
        {"deep arrays", "{\"Scores\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"deep objects",
         [] {
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "{\"a\":";
             return s;
         }()},
        {"array at top", "[1, 2, 3]"},
        {"string at top", "\"text\""},
        {"number at top", "-5"},
        {"null at top", "null"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        Sample s = Changed();
        std::string error;
        EXPECT_FALSE(OverwriteFromJson(text, s, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(s, Changed());
    }
}

TEST(Record, ByteOrderMarkIsSkipped) {
    Sample s;
    // The mark is skipped only as a prefix; alone it counts as an empty document and is refused
    // above.
    ASSERT_TRUE(OverwriteFromJson("\xEF\xBB\xBF{\"Level\": 8}", s));
    EXPECT_EQ(s.Level, 8);
}

TEST(Record, ProblemsAreLoggedWhenNoErrorIsAsked) {
    Debug::SetEcho(false);
    // The log is shared by the whole program, so entries of earlier tests have to go before the
    // counts below mean anything.
    Debug::ClearLog();
    Sample s;
    // With no error string passed, the refused member is reported in the log and the call still
    // returns true.
    EXPECT_TRUE(OverwriteFromJson(Json::parse(R"({"Level": "x"})"), s));
    EXPECT_TRUE(Debug::Contains("Level"));
    Debug::ClearLog();
    EXPECT_FALSE(OverwriteFromJson("{", s));
    EXPECT_EQ(Debug::Entries().size(), 1u);
    Debug::ClearLog();
    EXPECT_TRUE(OverwriteFromJson(Json::parse(R"({"Level": 2})"), s));
    EXPECT_TRUE(Debug::Entries().empty());
}

TEST(Record, NonFiniteNumbersRenderAsNullAndKeepTheOldValueOnRead) {
    Sample s;
    s.Speed = NAN;
    s.Nested.Weight = INFINITY;
    std::string text = RenderRecord(s);
    EXPECT_NE(text.find("\"Speed\": null"), std::string::npos);
    Sample back;
    std::string error;
    // null is not a number, so both members are refused and keep the defaults of back. A NaN
    // therefore does not survive a round trip.
    ASSERT_TRUE(OverwriteFromJson(text, back, &error));
    EXPECT_EQ(back.Speed, 0.1f);
    EXPECT_EQ(back.Nested.Weight, 0.5);
    EXPECT_NE(error.find("Speed"), std::string::npos);
}

TEST(Record, StringsWithInvalidUtf8RenderStably) {
    Sample s;
    // The byte 0xff never occurs in UTF-8. The space after it ends the escape, since a directly
    // following b would be read as another hex digit.
    s.Title = "bad \xff byte";
    std::string a = RenderRecord(s);
    EXPECT_EQ(a, RenderRecord(s));
    Sample back;
    ASSERT_TRUE(OverwriteFromJson(a, back)) << "the rendering is valid JSON";
    // The text holds the replacement, so such a string comes back changed: one bad byte becomes
    // the three bytes EF BF BD.
    EXPECT_EQ(back.Title, "bad \xEF\xBF\xBD byte") << "replaced by U+FFFD";
}
