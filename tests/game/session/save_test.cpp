/*
 * Checks saved progress through the real file on disk: each test writes or edits the save, loads
 * it again, then reads the outcome from the shared SaveData and from the engine's debug log. The
 * log is the sole sign of a detected modification, so it is cleared before a load whose messages
 * are judged. The cases cover a new game, edits inside and outside the digest, reordered JSON,
 * unreadable files, and a process killed while saving.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "engine/core/json.h"
#include "progress_fixture.h"

using game::SaveData;
using game::ZUV_SaveLoad;

namespace {
// Parses the text first, then loads from disk, so the text must be what the save file holds at
// that moment. The digest is taken from the text and compared with the one in memory after the
// load.
bool Verifies(const std::string& text) {
    engine::Json doc;
    if (!engine::ParseJson(text, doc) || !doc.is_object()) return false;
    // A new SaveData drops what earlier loads left in memory, so a matching digest can't be left
    // over from them.
    SaveData::Instance() = std::make_shared<SaveData>();
    std::string digest = doc.value("hashOfSaveData", std::string());
    // A warning logged by an earlier load would otherwise make this one count as failed.
    engine::Debug::ClearLog();
    game::ZUV_SaveLoad::LoadProgress();
    return !engine::Debug::Contains("modification detected") && SaveData::Current().hashOfSaveData == digest;
}
}  // namespace

TEST_F(ProgressTest, FirstRunWritesNewGameThatVerifiesOnSecondLoad) {
    Load();
    EXPECT_TRUE(engine::Debug::Contains("New Game Creation Successful --> " + SavePath()));
    engine::Json doc;
    ASSERT_TRUE(engine::ParseJson(ReadSave(), doc));
    std::vector<std::string> keys;
    for (auto& [k, v] : doc.items()) keys.push_back(k);
    // Comparing vectors checks the order of the members as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"RemoveAds", "Level", "Coins", "Gems", "Sound",
                                              "qualitysetting", "Postprocessing", "CharacterIDs",
                                              "EpicCharacters", "hashOfSaveData"}));
    EXPECT_EQ(doc["Level"], 1);
    EXPECT_EQ(doc["Coins"], 0);
    EXPECT_EQ(doc["Gems"], 0);
    EXPECT_EQ(doc["Sound"], true);
    EXPECT_EQ(doc["qualitysetting"], 1);
    EXPECT_EQ(doc["Postprocessing"], false);
    EXPECT_TRUE(doc["CharacterIDs"].is_array() && doc["CharacterIDs"].empty());
    EXPECT_TRUE(doc["EpicCharacters"].is_array() && doc["EpicCharacters"].empty());
    std::string digest = doc["hashOfSaveData"];
    // SHA-256 gives 32 bytes, and two hex digits for each make 64 characters.
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);

    engine::Debug::ClearLog();
    Load();
    EXPECT_FALSE(engine::Debug::Contains("modification detected"));
    EXPECT_TRUE(engine::Debug::Contains("Game Load Successful --> " + SavePath()));
}

// Each case alters one thing in the same valid save. A covered edit must bring back a new game
// with 0 Gems, in memory and on disk; an uncovered one must keep the 500.
TEST_F(ProgressTest, DigestCoversSomeFieldsAndNotOthers) {
    SaveData::Current().Gems = 500;
    SaveData::Current().CharacterIDs = {{0, 2}, {1, 0}};
    ZUV_SaveLoad::SaveProgress();
    std::string original = ReadSave();
    struct Case {
        const char* what;
        std::function<void(engine::Json&)> edit;
        bool resets;
    } cases[] = {
        {"gems edited", [](engine::Json& d) { d["Gems"] = 99999; }, true},
        {"upgrade edited", [](engine::Json& d) { d["CharacterIDs"][0]["UpgradeID"] = 4; }, true},
        {"digest removed", [](engine::Json& d) { d.erase("hashOfSaveData"); }, true},
        {"digest upper-cased",
         [](engine::Json& d) {
             std::string h = d["hashOfSaveData"];
             // The cast to unsigned char matters because toupper is undefined for negative values
             // other than EOF.
             for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             d["hashOfSaveData"] = h;
         },
         true},
        {"post effect is not covered", [](engine::Json& d) { d["Postprocessing"] = true; }, false},
        {"epic unlocks are not covered",
         [](engine::Json& d) {
             d["EpicCharacters"] = {{{"CharacterID", 29}, {"Unlock", true}}};
         },
         false},
    };
    for (auto& c : cases) {
        engine::Json doc;
        // Parsing the original again for each case keeps edits from piling up and undoes the
        // rewrite that a reset leaves on disk.
        ASSERT_TRUE(engine::ParseJson(original, doc));
        c.edit(doc);
        WriteSave(doc.dump(2));
        engine::Debug::ClearLog();
        Load();
        bool reset = engine::Debug::Contains("Save file modification detected, Resetting your progress !");
        EXPECT_EQ(reset, c.resets) << c.what;
        if (c.resets) {
            EXPECT_EQ(SaveData::Current().Gems, 0) << c.what;
            // The warning comes before the load line.
            const auto& e = engine::Debug::Entries();
            // Two entries are the warning and the load line; stopping here also keeps back() off
            // an empty list.
            ASSERT_GE(e.size(), 2u);
            EXPECT_NE(e.back().text.find("Game Load Successful --> "), std::string::npos) << c.what;
            engine::Json rewritten;
            ASSERT_TRUE(engine::ParseJson(ReadSave(), rewritten));
            EXPECT_EQ(rewritten["Gems"], 0) << c.what;
        } else {
            EXPECT_EQ(SaveData::Current().Gems, 500) << c.what;
        }
    }
}

TEST_F(ProgressTest, ReorderedMembersAndOtherWhitespaceStillLoad) {
    SaveData::Current().Gems = 42;
    ZUV_SaveLoad::SaveProgress();
    engine::Json doc;
    ASSERT_TRUE(engine::ParseJson(ReadSave(), doc));
    engine::Json reordered = engine::Json::object();
    // Walking backwards puts hashOfSaveData first and RemoveAds last, and dump() without an indent
    // drops the line breaks. The load must still accept it, so the digest can't depend on the
    // file's raw text.
    for (auto it = doc.rbegin(); it != doc.rend(); ++it) reordered[it.key()] = it.value();
    WriteSave(reordered.dump());
    Load();
    EXPECT_FALSE(engine::Debug::Contains("modification detected"));
    EXPECT_EQ(SaveData::Current().Gems, 42);
}

TEST_F(ProgressTest, DeleteProgressWithoutFileDoesNothing) {
    ZUV_SaveLoad::DeleteProgress();
    EXPECT_FALSE(std::filesystem::exists(SavePath()));
    EXPECT_TRUE(engine::Debug::Entries().empty());
}

TEST_F(ProgressTest, UnreadableFileIsKeptAsBadAndANewGameIsWritten) {
    // The first text is cut off after Gems, and the last is valid JSON whose top level is not an
    // object.
    const std::string cases[] = {"{\"Level\": 5, \"Gems\": 3", "not json at all", "", "[1, 2, 3]"};
    for (const auto& text : cases) {
        // Without this, the copy kept from the previous case could satisfy the exists check below.
        std::filesystem::remove(SavePath() + ".bad");
        WriteSave(text);
        Load();
        ASSERT_TRUE(std::filesystem::exists(SavePath() + ".bad")) << text;
        std::ifstream bad(SavePath() + ".bad", std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(bad)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, text);
        // The cut-off text says Level 5, so a 1 shows that nothing was salvaged from it.
        EXPECT_EQ(SaveData::Current().Level, 1);
        EXPECT_TRUE(Verifies(ReadSave())) << text;
    }
}

TEST_F(ProgressTest, HashGeneratorIsLowerHexSha256OfUtf8) {
    EXPECT_EQ(ZUV_SaveLoad::HashGenerator("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two Chinese characters are six bytes in UTF-8; the digest's length does not depend on the
    // input's.
    EXPECT_EQ(ZUV_SaveLoad::HashGenerator("关卡").size(), 64u);
}

// A process saving in a loop, killed at random moments: whatever file is left
// must parse and verify.
TEST_F(ProgressTest, KilledMidSaveNeverLeavesAHalfWrittenFile) {
    // Puts a valid save on disk first, since a child may be killed before it finishes its first
    // one.
    Load();
    std::mt19937 rng(1234);
    for (int round = 0; round < 1000; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child has no way out of this loop, so it can't return into the test runner and
            // run the remaining tests a second time.
            for (int i = 0;; ++i) {
                SaveData::Current().Gems = i;
                // The list grows from 0 to 39 entries and starts over, so file sizes differ
                // between saves. At i = 41 it holds one entry, {12, 1}.
                SaveData::Current().CharacterIDs.assign(static_cast<size_t>(i % 40), {i % 29, i % 5});
                ZUV_SaveLoad::SaveProgress();
            }
        }
        // The fixed seed repeats the same delays of 0 to 1.5 ms, though where a kill lands still
        // depends on scheduling.
        usleep(std::uniform_int_distribution<int>(0, 1500)(rng));
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it has stopped writing before the file is read.
        waitpid(pid, &status, 0);
        std::string text = ReadSave();
        ASSERT_TRUE(Verifies(text)) << "round " << round << ": " << text.substr(0, 200);
    }
}
