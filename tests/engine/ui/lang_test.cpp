// The drawn language: whole texts, texts composed around numbers and names,
// and tables that are missing or broken.
#include "engine/ui/lang.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace engine {
namespace {

using Lang::Language;

// Gives every test a small English table. The language and the table live outside the fixture, so
// TearDown puts back Chinese and an empty table for the tests that follow.
class LangTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Debug::ClearLog();
        // Entries such as 通过第 and 关后解锁 are the pieces around a number; 声音：开 is a whole text with
        // its mark inside.
        Lang::SetTable(Json{{"开战", "Fight!"},
                            {"资金", "Cash"},
                            {"已放置", "Placed"},
                            {"个单位", "units"},
                            {"个未放置", "not placed"},
                            {"见日志", "see log"},
                            {"通过第", "Beat level"},
                            {"关后解锁", "to unlock"},
                            {"保存布局", "Save layout"},
                            {"消灭所有敌军", "Defeat every enemy"},
                            {"声音：开", "Sound: on"},
                            {"加载中", "Loading"},
                            {"速度", "Speed"},
                            {"第一行", "Line one"}});
        Lang::SetLanguage(Language::English);
    }
    void TearDown() override {
        Lang::SetLanguage(Language::Chinese);
        Lang::SetTable(Json::object());
    }
};

TEST_F(LangTest, EnglishReplacesKnownTextsAndKeepsTheRest) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"开战", "Fight!"},
        {"声音：开", "Sound: on"},  // a whole entry wins over its parts
        {"资金 1200", "Cash 1200"},
        {"资金 +", "Cash +"},
        {"通过第 5 关后解锁", "Beat level 5 to unlock"},
        {"通过第5关后解锁", "Beat level 5 to unlock"},  // words never run into numbers
        {"保存布局1", "Save layout 1"},
        {"LEVEL 3：消灭所有敌军", "LEVEL 3: Defeat every enemy"},
        {"已放置 4 个单位，2 个未放置（见日志）", "Placed 4 units, 2 not placed (see log)"},
        {"加载中...", "Loading..."},
        {"速度 0.25×", "Speed 0.25×"},
        {"第一行\n资金 3", "Line one\nCash 3"},
        // Nothing known: the text stays exactly as written, marks included.
        {"敬请期待！", "敬请期待！"},
        {"Facebook", "Facebook"},
        {"", ""},
        // A run with one known part translates that part only.
        {"资金，敬请", "Cash, 敬请"},
    };
    // In the longest case the pieces 已放置, 个单位, 个未放置 and 见日志 are replaced one by one, the numbers 4
    // and 2 pass through, and the full-width comma and brackets become ASCII marks with the spaces
    // English needs. Marks change only where some part was translated.
    for (const Case& c : cases) EXPECT_EQ(Lang::Tr(c.text), c.shown) << c.text;
}

TEST_F(LangTest, ChineseDrawsEveryTextAsWritten) {
    Lang::SetLanguage(Language::Chinese);
    // The English table is still loaded, so unchanged text shows that the language decides and not
    // a missing entry.
    for (const char* text : {"开战", "资金 1200", "声音：开"}) EXPECT_EQ(Lang::Tr(text), text);
}

TEST_F(LangTest, SwitchingBackAndForthForgetsNothing) {
    EXPECT_EQ(Lang::Tr("资金 7"), "Cash 7");
    Lang::SetLanguage(Language::Chinese);
    // The same text is asked for under each language in turn, which would expose a result
    // remembered from the other one.
    EXPECT_EQ(Lang::Tr("资金 7"), "资金 7");
    Lang::SetLanguage(Language::English);
    EXPECT_EQ(Lang::Tr("资金 7"), "Cash 7");
}

TEST_F(LangTest, BrokenTablesLeaveChineseAndSayWhy) {
    // The list replaces the good table from SetUp: 开战 must not go on showing its old translation.
    Lang::SetTable(Json::array({"开战"}));
    EXPECT_EQ(Lang::Tr("开战"), "开战");
    EXPECT_TRUE(Debug::Contains("language table: not an object"));

    Debug::ClearLog();
    // A number and an empty text are bad entries, and both leave the Chinese in place instead of a
    // blank label; the good entry beside them still works.
    Lang::SetTable(Json{{"开战", 3}, {"资金", ""}, {"速度", "Speed"}});
    EXPECT_EQ(Lang::Tr("开战"), "开战");
    EXPECT_EQ(Lang::Tr("资金"), "资金");
    EXPECT_EQ(Lang::Tr("速度"), "Speed");
    EXPECT_TRUE(Debug::Contains("entry \"开战\" is not a text"));
}

TEST_F(LangTest, BrokenUtf8IsDrawnAsItCame) {
    // Cut sequences and stray continuation bytes must not be read past or merged.
    for (std::string text : {std::string("资金\xE5"), std::string("\xE8\xB5 1"), std::string("\x80\x80资金"),
                             std::string("\xF0\x9F")}) {
        // The samples end inside a character, break one off before a space, or begin with bytes
        // that continue nothing. Here the text just has to come back without being swallowed.
        std::string shown = Lang::Tr(text);
        EXPECT_FALSE(shown.empty()) << text;
    }
    // The stray byte stays and the known word after it is still translated. The expected literal
    // is split because the C and a of Cash would otherwise be read as more hex digits.
    EXPECT_EQ(Lang::Tr(std::string("\x80资金")),
              "\x80"
              "Cash");
}

TEST(LangCodeTest, ReadsOnlyTheTwoLanguages) {
    Language l = Language::English;
    EXPECT_TRUE(Lang::ParseLanguage("zh", l));
    EXPECT_EQ(l, Language::Chinese);
    EXPECT_TRUE(Lang::ParseLanguage("en", l));
    EXPECT_EQ(l, Language::English);
    // Codes match exactly: wrong case, an unknown language, a trailing space and an empty text are
    // all refused.
    for (const char* bad : {"", "EN", "fr", "en "}) EXPECT_FALSE(Lang::ParseLanguage(bad, l)) << bad;
    EXPECT_STREQ(Lang::LanguageCode(Language::English), "en");
    EXPECT_STREQ(Lang::LanguageCode(Language::Chinese), "zh");
}

}  // namespace
}  // namespace engine
