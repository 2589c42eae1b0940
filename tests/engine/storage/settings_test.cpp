/*
 * Tests PlayerPrefs, a store of integers by key that lives in settings.json in the current data
 * folder. Each change is written at once, and Reload drops the values in memory, so a read after
 * it shows what the file really holds. A file placed by WriteRaw is picked up by Reload or by the
 * first access after the data folder is set. Damaged content is logged and kept beside the file as
 * settings.json.bad, and a failed write leaves the new value in memory only.
 */
#include <fstream>

#include "engine/core/json.h"
#include "storage_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Writes directly and in binary mode, so damaged bytes reach the file unchanged and without
// passing through Storage.
void WriteRaw(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
// A missing file reads as an empty string here, so tests that care whether it exists ask
// fs::exists.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

TEST_F(StorageTest, AbsentKeysReadTheDefault) {
    EXPECT_EQ(PlayerPrefs::GetInt("Video"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Video", 5), 5);
    EXPECT_FALSE(PlayerPrefs::HasKey("Video"));
    EXPECT_FALSE(fs::exists(In("settings.json"))) << "reading alone writes nothing";
}

TEST_F(StorageTest, SetDeleteAndDeleteAllPersistAcrossReload) {
    PlayerPrefs::SetInt("Cavalary", 1);
    PlayerPrefs::SetInt("tongyi", 1);
    PlayerPrefs::SetInt("Video", -7);
    PlayerPrefs::SetInt("中文键", 2147483647);
    PlayerPrefs::SetInt("Tanks", -2147483647 - 1);
    // Without this the checks below would only read memory back.
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("Cavalary"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Video", 3), -7);
    EXPECT_EQ(PlayerPrefs::GetInt("中文键"), 2147483647);
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks"), -2147483647 - 1);
    EXPECT_TRUE(PlayerPrefs::HasKey("tongyi"));

    PlayerPrefs::DeleteKey("tongyi");
    // Deleting a key that was never set has to be harmless.
    PlayerPrefs::DeleteKey("never-set");
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("tongyi"));
    EXPECT_EQ(PlayerPrefs::GetInt("tongyi", 9), 9);
    // Five keys were set and one was deleted.
    EXPECT_EQ(PlayerPrefs::All().size(), 4u);

    PlayerPrefs::DeleteAll();
    PlayerPrefs::Reload();
    EXPECT_TRUE(PlayerPrefs::All().empty());
    EXPECT_EQ(PlayerPrefs::GetInt("Cavalary"), 0);
    // The fixture cleared the log before the test, so this covers all the reloads above.
    EXPECT_FALSE(Debug::Contains("Stored settings file")) << "no warnings on a healthy file";
}

TEST_F(StorageTest, FileIsOneJsonObjectOfIntegers) {
    PlayerPrefs::SetInt("b", 2);
    PlayerPrefs::SetInt("a", 1);
    Json doc;
    ASSERT_TRUE(ParseJson(Slurp(In("settings.json")), doc));
    EXPECT_EQ(doc, Json::parse(R"({"a": 1, "b": 2})"));
    auto all = PlayerPrefs::All();
    ASSERT_EQ(all.size(), 2u);
    // b was set first, yet a comes first: All() returns the keys in order and not as they were
    // set.
    EXPECT_EQ(all[0], (std::pair<std::string, int>{"a", 1}));
}

TEST_F(StorageTest, ValuesSurviveEngineResetButNotADataDirChange) {
    PlayerPrefs::SetInt("Special", 1);
    Engine::Get().Reset();
    EXPECT_EQ(PlayerPrefs::GetInt("Special"), 1);
    EXPECT_TRUE(fs::exists(In("settings.json")));

    fs::create_directories(dir / "other");
    // Changing the folder is enough to drop the values in memory, with no Reload needed.
    Storage::SetDataDir((dir / "other").string());
    EXPECT_EQ(PlayerPrefs::GetInt("Special"), 0) << "a fresh folder is a fresh store";
    // Setting the same folder again reads its file again: an outside edit shows.
    Storage::SetDataDir(dir.string());
    WriteRaw(In("settings.json"), R"({"Special": 4})");
    Storage::SetDataDir(dir.string());
    EXPECT_EQ(PlayerPrefs::GetInt("Special"), 4);
}

TEST_F(StorageTest, CrashBeforeRenameKeepsTheOldSettings) {
    PlayerPrefs::SetInt("Tanks", 1);
    std::string before = Slurp(In("settings.json"));

    // A child process writes a change and dies right before the rename.
    int status = RunInChild([] {
        Storage::testBeforeRename = [](const std::string&) { ::_exit(9); };
        // The child dies inside this call, so the next one is never reached. Had the hook not run,
        // RunInChild would return 100 instead of 9.
        PlayerPrefs::SetInt("Tanks", 5);
        PlayerPrefs::SetInt("Video", 1);
    });
    ASSERT_EQ(status, 9);
    EXPECT_EQ(Slurp(In("settings.json")), before);
    // This leftover belongs to the killed child. The count stays at 1 further down because the
    // in-process failure adds none.
    EXPECT_EQ(TempFiles(), 1);
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("Video"));

    // The same in-process: the write reports failure, the file keeps the old
    // values; memory holds the new value until the next reload.
    Storage::testFailBeforeRename = true;
    PlayerPrefs::SetInt("Tanks", 6);
    Storage::testFailBeforeRename = false;
    EXPECT_TRUE(Debug::Contains("Could not write the stored settings"));
    EXPECT_EQ(Slurp(In("settings.json")), before);
    EXPECT_EQ(TempFiles(), 1) << "a write that reports its failure removes its own temporary";
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks"), 6);
    // A failed write is not lost on Engine::Reset: it is retried with the next change.
    Engine::Get().Reset();
    // The file still holds 1 here, so Reset must not read it again.
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks"), 6);
    // The value equals the one in memory, so a shortcut that skips unchanged values would have to
    // know that the file is behind.
    PlayerPrefs::SetInt("Tanks", 6);
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks"), 6) << "setting the same value again retries the failed write";
}

// Damaged files are logged with the path and reason, read as empty and kept.
TEST_F(StorageTest, UnreadableSettingsReadAsEmptyAndAreKept) {
    // The array and the number are valid JSON but not an object, so they count as unreadable too.
    // In the last row the space after \0 keeps the 1 from joining the escape, and the length 9
    // keeps the text from ending at the NUL.
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", R"({"Video": 1, "Tanks")"},
        {"not JSON", "Video=1\n"},
        {"empty", ""},
        {"an array", "[1, 2, 3]"},
        {"a number", "42"},
        {"invalid UTF-8", "{\"\xff\xfe\": 1}"},
        {"bytes that are not text", "\xff\xfe"},
        {"deep nesting", std::string(100000, '[')},
        {"NUL bytes", std::string("{\"a\":\0 1}", 9)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        Debug::ClearLog();
        std::string path = In("settings.json");
        // Removes the copy kept for the row before, so each row has to make its own.
        fs::remove(path + ".bad");
        WriteRaw(path, text);
        PlayerPrefs::Reload();
        EXPECT_TRUE(PlayerPrefs::All().empty());
        EXPECT_EQ(Debug::Count("Stored settings file " + path + " is unreadable"), 1);
        EXPECT_EQ(Slurp(path + ".bad"), text) << "the damaged file is kept, byte for byte";
        PlayerPrefs::SetInt("Video", 1);
        PlayerPrefs::Reload();
        EXPECT_EQ(PlayerPrefs::GetInt("Video"), 1) << "and a new file works";
        EXPECT_EQ(Slurp(path + ".bad"), text) << "the new file never overwrites the kept one";
        // Still one: the second reload read the new file and had nothing to report.
        EXPECT_EQ(Debug::Count("unreadable"), 1);
    }
}

TEST_F(StorageTest, NonIntegerMembersAreDroppedAndTheFileKept) {
    std::string path = In("settings.json");
    // 3000000000 and its negative are whole numbers but lie outside int, whose limit is
    // 2147483647, so they are dropped like the other types.
    std::string text = R"({"Video": 1, "Tanks": "1", "Special": 1.5, "big": 3000000000,
        "neg": -3000000000, "nested": {"a": 1}, "flag": true, "none": null, "whole": 2.0, "huge": 1e20})";
    WriteRaw(path, text);
    // The first access since the fixture set the folder, so it is this call that loads the file.
    EXPECT_EQ(PlayerPrefs::GetInt("Video"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("whole"), 2) << "an integral float is an integer";
    for (const char* key : {"Tanks", "Special", "big", "neg", "nested", "flag", "none", "huge"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(PlayerPrefs::HasKey(key));
        EXPECT_TRUE(Debug::Contains(std::string("\"") + key + "\" is not an integer"));
    }
    // The text is in both places, so a partly readable file is copied and not moved away.
    EXPECT_EQ(Slurp(path + ".bad"), text);
    EXPECT_EQ(Slurp(path), text) << "the file itself is only rewritten by the next change";
    // This change rewrites settings.json without the dropped members, after which only the kept
    // copy still has them.
    PlayerPrefs::SetInt("Cavalary", 1);
    EXPECT_EQ(Slurp(path + ".bad"), text);
    PlayerPrefs::Reload();
    // Video and whole from the old file, and Cavalary.
    EXPECT_EQ(PlayerPrefs::All().size(), 3u);
}

TEST_F(StorageTest, ByteOrderMarkIsAccepted) {
    WriteRaw(In("settings.json"), "\xEF\xBB\xBF{\"Video\": 1}");
    EXPECT_EQ(PlayerPrefs::GetInt("Video"), 1);
    // The mark does not count as damage, so no copy is kept.
    EXPECT_FALSE(fs::exists(In("settings.json.bad")));
}

TEST_F(StorageTest, InvalidUtf8KeysAreRefused) {
    // A valid key first, so that there is a file whose content can be compared.
    PlayerPrefs::SetInt("ok", 1);
    std::string before = Slurp(In("settings.json"));
    // The key is refused before it reaches memory or the file; JSON text could not carry it
    // unchanged.
    PlayerPrefs::SetInt("bad\xff", 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("bad\xff"));
    EXPECT_TRUE(Debug::Contains("not valid UTF-8"));
    EXPECT_EQ(Slurp(In("settings.json")), before);
}

TEST_F(StorageTest, SettingsFolderThatIsAFileIsLoggedNotFatal) {
    // The data folder path is taken by a plain file: nothing can be stored, but
    // nothing crashes and the failure is logged.
    WriteRaw(In("blocker"), "x");
    // In() builds on the fixture's own folder and not on the data folder, so it still finds the
    // blocker afterwards.
    Storage::SetDataDir(In("blocker"));
    EXPECT_EQ(PlayerPrefs::GetInt("Video"), 0);
    PlayerPrefs::SetInt("Video", 1);
    EXPECT_TRUE(Debug::Contains("Could not write the stored settings"));
    EXPECT_EQ(PlayerPrefs::GetInt("Video"), 1) << "the value still holds for this session";
    EXPECT_EQ(Slurp(In("blocker")), "x");
}
