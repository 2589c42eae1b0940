// The order-keeping parse of outside files: linear in the member count, the
// same document the library's own builder makes, and member limits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/core/json.h"

using engine::Json;

namespace {
std::string ObjectOf(int members) {
    std::string text = "{";
    for (int i = 0; i < members; ++i)
        text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}
}  // namespace

TEST(JsonParse, GivesTheLibrarysDocumentMemberForMember) {
    const char* cases[] = {
        R"({"b":1,"a":[true,null,"x",-2,18446744073709551615,1.5e3],"c":{"z":{},"y":[]}})",
        R"([{"k":1,"k":2,"j":0}])",  // a repeated key keeps its first place, its last value
        R"({"m0":0,"m1":1,"m2":2,"m3":3,"m4":4,"m5":5,"m6":6,"m7":7,"m8":8,"m9":9,"m10":10,"m11":11,
            "m12":12,"m13":13,"m14":14,"m15":15,"m16":16,"m3":"again","m17":17})",  // past the hash index
        R"("just a string")",
        "  7 ",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Json ours;
        std::string error;
        ASSERT_TRUE(engine::ParseJson(text, ours, &error)) << error;
        Json theirs = Json::parse(text);
        EXPECT_EQ(ours.dump(), theirs.dump()) << "same members in the same order";
    }
}

TEST(JsonParse, RefusesWhatTheLibraryRefusesAndLeavesNull) {
    const char* cases[] = {"{", "{\"a\":1,}", "[1 2]", "{} {}", "\"\xff\"", "1e999", "{\"a\"}", ""};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Json out = Json::object({{"old", 1}});
        std::string error;
        EXPECT_FALSE(engine::ParseJson(text, out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.is_null());
    }
}

TEST(JsonParse, MemberLimitsRefuseLargerObjectsAndLists) {
    Json out;
    std::string error;
    EXPECT_TRUE(engine::ParseJson(ObjectOf(100), out, &error, engine::kMaxJsonDepth, 100));
    EXPECT_FALSE(engine::ParseJson(ObjectOf(101), out, &error, engine::kMaxJsonDepth, 100));
    EXPECT_EQ(error, "more than 100 members in one object");
    EXPECT_FALSE(engine::ParseJson("[[1,2,3]]", out, &error, engine::kMaxJsonDepth, 2));
    EXPECT_EQ(error, "more than 2 items in one list");
    EXPECT_TRUE(engine::ParseJson(R"({"a":1,"a":2,"a":3})", out, &error, engine::kMaxJsonDepth, 1))
        << "a repeated key is one member";
}

// The bound only catches quadratic time (which took minutes here), never a
// speed goal: that is bench/json_parse.
TEST(JsonParse, AHundredThousandMemberObjectIsNotQuadratic) {
    const std::string text = ObjectOf(100000);
    Json out;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine::ParseJson(text, out));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    ASSERT_EQ(out.size(), 100000u);
    EXPECT_EQ(out.begin().key(), "m0");
    EXPECT_EQ((--out.end()).key(), "m99999");
}
