// The shipped English table: it loads without a complaint, maps Chinese to
// English, and names every unit of the catalogue in English.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/ui/lang.h"

namespace {

// Looks for the lead byte of a three-byte UTF-8 character. E4 to E9 lead U+4000 to U+9FFF, which
// holds the common Chinese characters: U+4E2D is stored as E4 B8 AD. Continuation bytes lie in 80
// to BF, so they cannot match by accident. The loop variable must be unsigned, since a signed char
// would make these bytes negative.
bool HasHan(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0xE4 && c <= 0xE9) return true;
    return false;
}

class LangTable : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        engine::Debug::ClearLog();
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
    }
    void TearDown() override {
        // Language and table are static, so they outlive the fixture and would leak into whichever
        // test runs next.
        engine::Lang::SetLanguage(engine::Lang::Language::Chinese);
        engine::Lang::SetTable(engine::Json::object());
    }
};

TEST_F(LangTable, EveryEntryTurnsChineseIntoEnglish) {
    const engine::Json* table = engine::Resources::LoadJson("Lang/en");
    ASSERT_TRUE(table && table->is_object());
    for (auto& [key, value] : table->items()) {
        EXPECT_TRUE(HasHan(key)) << key;
        ASSERT_TRUE(value.is_string()) << key;
        EXPECT_FALSE(value.get<std::string>().empty()) << key;
        EXPECT_FALSE(HasHan(value.get<std::string>())) << key << " -> " << value.dump();
    }
    engine::Lang::LoadTable();
    EXPECT_TRUE(engine::Debug::Entries().empty());
}

TEST_F(LangTable, EveryCatalogueUnitHasItsEnglishName) {
    const engine::Json* meta = engine::Resources::LoadJson("GameMeta");
    ASSERT_TRUE(meta);
    engine::Lang::LoadTable();
    engine::Lang::SetLanguage(engine::Lang::Language::English);
    int units = 0;
    std::function<void(const engine::Json&)> walk = [&](const engine::Json& j) {
        if (j.is_object() && j.contains("DisplayName") && j.contains("CharacterName")) {
            ++units;
            EXPECT_EQ(engine::Lang::Tr(j["DisplayName"].get<std::string>()),
                      j["CharacterName"].get<std::string>());
        }
        // A scalar iterates as a single element, itself, so without this check a string or number
        // would recurse without end.
        if (j.is_structured())
            for (const auto& v : j) walk(v);
    };
    walk(*meta);
    // Without this, a document with no matching rows would pass with nothing compared.
    EXPECT_GT(units, 0);
}

}  // namespace
