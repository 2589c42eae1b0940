// The save loader fed with a generated corpus of damaged files: it never
// crashes, never throws, and always ends with a saved record that verifies.
#include <random>

#include "engine/core/json.h"
#include "progress_fixture.h"

using game::SaveData;
using game::ZUV_SaveLoad;

namespace {
// Builds the damaged texts from a good save: hand-written cases, then cut-off copies, then random
// edits. The good save must not be empty, since edit positions are taken modulo its length.
std::vector<std::string> Corpus(const std::string& valid) {
    std::vector<std::string> c = {
        "",
        "\xEF\xBB\xBF" + valid,
        "{}",
        "null",
        "{\"Level\": \"five\", \"Gems\": [], \"Sound\": 1, \"CharacterIDs\": {}, \"hashOfSaveData\": 7}",
        "{\"Level\": 1e300, \"Gems\": -99999999999999999999, \"Coins\": 2147483648}",
        "{\"CharacterIDs\": [1, \"x\", null, {\"CharacterID\": \"a\"}], \"EpicCharacters\": [[[]]]}",
        "{\"Gems\": \"\xff\xfe\xfd\", \"hashOfSaveData\": \"\xc3\x28\"}",
        std::string(100000, '[') + std::string(100000, ']'),
        "{\"a\":" + std::string(5000, '{'),
        "{\"Level\": -5, \"qualitysetting\": 99}",
    };
    // Lengths 0, 7, 14 and so on, stopping short of the whole text.
    for (size_t cut = 0; cut < valid.size(); cut += 7) c.push_back(valid.substr(0, cut));
    // A fixed seed, so a failing text comes back on the next run.
    std::mt19937 rng(99);
    for (int i = 0; i < 300; ++i) {
        std::string m = valid;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % m.size();
            switch (rng() % 3) {
                case 0:
                    m[at] = static_cast<char>(rng() % 256);
                    break;
                case 1:
                    // Removes one to five characters; near the end, erase stops at the last one.
                    m.erase(at, 1 + rng() % 5);
                    break;
                default:
                    // Inserts one of eleven characters that matter to JSON, so the structure
                    // itself gets broken.
                    m.insert(at, 1, "{}[],:\"0-e\\"[rng() % 11]);
                    break;
            }
            // Keeps the next edit from taking a remainder by zero.
            if (m.empty()) m = "{";
        }
        c.push_back(m);
    }
    return c;
}
}  // namespace

TEST_F(ProgressTest, LoaderSurvivesDamagedFilesAndEndsWithAVerifyingSave) {
    // Filled lists and a gem count give the edits real content to damage.
    SaveData::Current().Gems = 123;
    SaveData::Current().CharacterIDs = {{0, 1}, {1, 2}, {2, 0}};
    SaveData::Current().EpicCharacters = {{29, true}};
    ZUV_SaveLoad::SaveProgress();
    std::string valid = ReadSave();
    for (const std::string& text : Corpus(valid)) {
        WriteSave(text);
        Load();
        // Whatever happened, the file on disk is now a record that verifies.
        engine::Json doc;
        ASSERT_TRUE(engine::ParseJson(ReadSave(), doc)) << text.substr(0, 80);
        SaveData::Instance() = std::make_shared<SaveData>();
        // The first load may rightly have reported the damage, so only the second load's messages
        // count.
        engine::Debug::ClearLog();
        ZUV_SaveLoad::LoadProgress();
        EXPECT_FALSE(engine::Debug::Contains("modification detected")) << text.substr(0, 80);
    }
}
