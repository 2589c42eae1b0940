// The screen language in the real game: --lang and the settings switch draw
// English, remember the choice, and change no stored text, dump or battle.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/json.h"
#include "tests/app/run_binary.h"

using namespace apptest;
using engine::Json;

namespace {

bool HasHan(const std::string& s) {
    // Every CJK ideograph the game uses is a three-byte sequence from E4 to E9.
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xE4 && c <= 0xE9) return true;
    }
    return false;
}

struct GameRun {
    RunResult result;
    std::vector<Json> answers;
};

// Runs a script against the game in `data`, answers parsed one a line.
GameRun Play(const TempDir& tmp, const std::string& data, const std::string& script,
             std::vector<std::string> extra = {}) {
    fs::path file = tmp.path() / "script.txt";
    std::ofstream(file) << script;
    std::vector<std::string> args = {"--headless", "--data-dir", data,         "--scene",
                                     "MainMenu",   "--script",   file.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    GameRun run;
    run.result = RunBinary(args, tmp);
    for (const std::string& line : Lines(run.result.out))
        if (!line.empty() && line.front() == '{') run.answers.push_back(Json::parse(line));
    return run;
}

const Json* Answer(const GameRun& run, const std::string& dump) {
    for (const Json& a : run.answers)
        if (a.value("dump", "") == dump) return &a;
    return nullptr;
}

std::string UiText(const Json& ui, const std::string& name) {
    for (const Json& e : ui["elements"])
        if (e.value("name", "") == name) return e.value("text", "");
    return "";
}

// Every element's path and text, but the language switch's own caption (it
// names the language in use, in Chinese like every other text).
std::vector<std::string> WrittenTexts(const Json& ui) {
    std::vector<std::string> out;
    for (const Json& e : ui["elements"])
        if (e.value("path", "").find("LanguageBtn") == std::string::npos)
            out.push_back(e.value("path", "") + "=" + e.value("text", ""));
    return out;
}

TEST(LanguageRun, LangEnDrawsTheMainMenuInEnglishKeepsDumpsAndIsRemembered) {
    TempDir tmp;
    const std::string data = (tmp.path() / "data").string();
    const std::string look = "step 2\ndump lang\ndump ui\ndump settings\n";
    GameRun en = Play(tmp, data, look, {"--lang", "en"});
    ASSERT_EQ(en.result.status, 0) << en.result.err;
    const Json* lang = Answer(en, "lang");
    ASSERT_TRUE(lang) << en.result.out;
    EXPECT_EQ((*lang)["language"], "en");
    int english = 0;
    for (const Json& t : (*lang)["texts"]) {
        // Every text of the menu has its English; the written text stays Chinese.
        EXPECT_FALSE(HasHan(t.value("shown", ""))) << t.dump();
        if (t.value("shown", "") != t.value("text", "")) ++english;
    }
    EXPECT_GT(english, 10);
    const Json* ui = Answer(en, "ui");
    ASSERT_TRUE(ui);
    EXPECT_EQ(UiText(*ui, "PlayBtn"), "开始游戏");
    EXPECT_EQ(UiText(*ui, "SettingsBtn"), "设置");
    EXPECT_EQ((*Answer(en, "settings"))["values"]["Language"], 1);

    // The next run without --lang starts in English again.
    GameRun again = Play(tmp, data, look);
    ASSERT_TRUE(Answer(again, "lang"));
    EXPECT_EQ((*Answer(again, "lang"))["language"], "en");
    EXPECT_TRUE(WrittenTexts(*Answer(again, "ui")) == WrittenTexts(*ui));

    // --lang zh goes back, and is remembered as well.
    GameRun zh = Play(tmp, data, look, {"--lang", "zh"});
    ASSERT_TRUE(Answer(zh, "lang"));
    EXPECT_EQ((*Answer(zh, "lang"))["language"], "zh");
    for (const Json& t : (*Answer(zh, "lang"))["texts"]) EXPECT_EQ(t["shown"], t["text"]);
    EXPECT_TRUE(WrittenTexts(*Answer(zh, "ui")) == WrittenTexts(*ui));
    EXPECT_EQ((*Answer(zh, "settings"))["values"]["Language"], 0);
}

TEST(LanguageRun, AFreshPlayerSeesChineseWithNoStoredLanguage) {
    TempDir tmp;
    GameRun run = Play(tmp, (tmp.path() / "data").string(), "step 2\ndump lang\ndump settings\n");
    ASSERT_TRUE(Answer(run, "lang")) << run.result.out << run.result.err;
    EXPECT_EQ((*Answer(run, "lang"))["language"], "zh");
    EXPECT_FALSE((*Answer(run, "settings"))["values"].contains("Language"));
}

TEST(LanguageRun, TheSettingsSwitchChangesTheLanguageAtOnceAndStoresIt) {
    TempDir tmp;
    const std::string data = (tmp.path() / "data").string();
    GameRun run = Play(tmp, data,
                       "step 2\nclick TongYiBtn\nclick SettingsBtn\nclick LanguageBtn\nstep 1\ndump lang\n"
                       "dump settings\n");
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    const Json* lang = Answer(run, "lang");
    ASSERT_TRUE(lang) << run.result.out;
    EXPECT_EQ((*lang)["language"], "en");
    bool sawSwitch = false;
    for (const Json& t : (*lang)["texts"])
        if (t.value("path", "").find("LanguageBtn") != std::string::npos) {
            sawSwitch = true;
            EXPECT_EQ(t["text"], "语言：英文");
            EXPECT_EQ(t["shown"], "Language: English");
        }
    EXPECT_TRUE(sawSwitch);
    EXPECT_EQ((*Answer(run, "settings"))["values"]["Language"], 1);

    // Remembered; pressed again it returns to Chinese.
    GameRun back =
        Play(tmp, data, "step 2\nclick SettingsBtn\nclick LanguageBtn\nstep 1\ndump lang\ndump settings\n");
    ASSERT_TRUE(Answer(back, "lang")) << back.result.out;
    EXPECT_EQ((*Answer(back, "lang"))["language"], "zh");
    EXPECT_EQ((*Answer(back, "settings"))["values"]["Language"], 0);
}

TEST(LanguageRun, ABadLanguageIsRefusedByName) {
    TempDir tmp;
    RunResult r = RunBinary({"--headless", "--frames", "1", "--lang", "fr"}, tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--lang"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fr"), std::string::npos) << r.err;
}

TEST(LanguageRun, ASeededBattlePlaysTheSameInBothLanguages) {
    // The demo battle prints who won and how; over a few seeds the two agree line for line.
    for (const char* seed : {"1", "7", "42"}) {
        TempDir a, b;
        RunResult zh = RunBinary({"--headless", "--data-dir", (a.path() / "data").string(), "--seed", seed,
                                  "--frames", "900", "--lang", "zh"},
                                 a);
        RunResult en = RunBinary({"--headless", "--data-dir", (b.path() / "data").string(), "--seed", seed,
                                  "--frames", "900", "--lang", "en"},
                                 b);
        ASSERT_EQ(zh.status, 0) << zh.err;
        ASSERT_EQ(en.status, 0) << en.err;
        EXPECT_FALSE(zh.out.empty());
        EXPECT_EQ(zh.out, en.out) << "seed " << seed;
    }
}

}  // namespace
