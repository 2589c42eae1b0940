// The save file under faults that are not a player's edit: damaged files in a
// row, a file that is there but cannot be read, and lists grown past the
// catalogue.
#include <sys/stat.h>

#include <cerrno>

#include "engine/core/context.h"
#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/storage/record.h"
#include "engine/storage/storage.h"
#include "engine/ui/ui.h"
#include "game/session/saving_off_notice.h"
#include "progress_fixture.h"

using game::SaveData;
using game::ZUV_SaveLoad;
namespace fs = std::filesystem;

namespace {
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

TEST_F(ProgressTest, TwoDamagedSavesInARowLeaveTwoKeptCopies) {
    WriteSave("{\"Level\": 5, \"Gems\"");
    Load();
    WriteSave("[\"second\"]");
    Load();
    EXPECT_EQ(Slurp(SavePath() + ".bad"), "[\"second\"]");
    EXPECT_EQ(Slurp(SavePath() + ".bad.1"), "{\"Level\": 5, \"Gems\"");
    EXPECT_EQ(engine::Debug::Count("The unreadable save file was kept as " + SavePath() + ".bad"), 2);
}

// Tests run as root, who can read a mode 000 file: missing permission and a
// failing disk are stood in for by the storage layer's read-error hook; a
// folder in the file's place is real.
TEST_F(ProgressTest, AnUnreadableSaveIsLeftByteForByteAndTheSessionDoesNotSave) {
    struct Case {
        const char* name;
        int injected;  // errno for the hook; 0 puts a folder there instead
        const char* reason;
    };
    const Case cases[] = {
        {"no permission", EACCES, "Permission denied"},
        {"I/O error", EIO, "Input/output error"},
        {"a folder in its place", 0, "a folder is in its place"},
    };
    game::ConnectSavingOffNotice();  // as start-up does
    // A real save with progress, which this session must not lose.
    Load();
    SaveData::Current().Level = 7;
    SaveData::Current().Gems = 4321;
    ZUV_SaveLoad::SaveProgress();
    const std::string saved = ReadSave();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = SavePath();
        fs::remove_all(path);
        if (c.injected) {
            WriteSave(saved);
            ::chmod(path.c_str(), 0);
            engine::Storage::testReadError = [path, c](const std::string& p) {
                return p == path ? c.injected : 0;
            };
        } else {
            fs::create_directory(path);
        }
        engine::Debug::ClearLog();
        Load();
        EXPECT_EQ(SaveData::Current().Level, 1) << "the session plays on a new game";
        EXPECT_TRUE(ZUV_SaveLoad::SavingOff());
        EXPECT_EQ(engine::Debug::Count("Cannot read " + path + " ("), 1);
        EXPECT_TRUE(engine::Debug::Contains(c.reason));
        EXPECT_FALSE(engine::Debug::Contains("modification detected")) << "nothing was modified";
        EXPECT_FALSE(engine::Debug::Contains("New Game Creation Successful"));
        engine::GameObject* notice = engine::GameObject::Find(game::SavingOffNotice::kObjectName);
        ASSERT_NE(notice, nullptr) << "the player is told on screen";

        // Everything that would write or delete leaves the file alone.
        SaveData::Current().Gems = 10;
        ZUV_SaveLoad::SaveProgress();
        ZUV_SaveLoad::DeleteProgress();
        game::GameMeta::InitializeMetaList();
        if (c.injected) {
            EXPECT_EQ(Slurp(path), saved) << "byte for byte";
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0u);
        } else {
            EXPECT_TRUE(fs::is_directory(path));
        }
        EXPECT_FALSE(fs::exists(path + ".bad"));
        EXPECT_EQ(engine::Debug::Count("Cannot read"), 1) << "said once";
        engine::Storage::testReadError = nullptr;
        ::chmod(path.c_str(), 0644);
    }
    // Readable again: the next session start reads the progress as it was.
    fs::remove_all(SavePath());
    WriteSave(saved);
    Load();
    EXPECT_FALSE(ZUV_SaveLoad::SavingOff());
    EXPECT_EQ(SaveData::Current().Level, 7);
    EXPECT_EQ(SaveData::Current().Gems, 4321);
    // The notice is a persistent scene object: gone before the engine's own
    // tables are, as at the end of a real run.
    engine::Engine::Get().Reset();
}

TEST_F(ProgressTest, ListsLongerThanTheCatalogueLoadCutToItsRows) {
    // The digest has no key, so a crafted file can carry a valid one for any
    // list length.
    Load();
    game::GameMeta::InitializeMetaList();
    const size_t regular = SaveData::Current().CharacterIDs.size();
    const size_t epic = SaveData::Current().EpicCharacters.size();
    ASSERT_GT(regular, 0u);
    ASSERT_GT(epic, 0u);
    SaveData::Current().CharacterIDs[3].UpgradeID = 2;
    SaveData::Current().EpicCharacters[1].Unlock = true;
    for (const size_t extra : {size_t{1}, size_t{100000}}) {
        SCOPED_TRACE(extra);
        SaveData grown = SaveData::Current();
        for (size_t i = 0; i < extra; ++i) {
            grown.CharacterIDs.emplace_back(static_cast<int>(i % 29), 4);
            grown.EpicCharacters.emplace_back(static_cast<int>(i), true);
        }
        *SaveData::Instance() = grown;
        ZUV_SaveLoad::SaveProgress();  // stamps a valid digest for the grown lists

        Load();
        ASSERT_EQ(SaveData::Current().CharacterIDs.size(), regular + extra) << "the file verified";
        game::GameMeta::InitializeMetaList();
        EXPECT_EQ(SaveData::Current().CharacterIDs.size(), regular);
        EXPECT_EQ(SaveData::Current().EpicCharacters.size(), epic);
        EXPECT_EQ(SaveData::Current().CharacterIDs[3].UpgradeID, 2) << "the real entries are kept";
        EXPECT_TRUE(SaveData::Current().EpicCharacters[1].Unlock);
        EXPECT_TRUE(engine::Debug::Contains("the extra entries are dropped"));
        Load();
        EXPECT_EQ(SaveData::Current().CharacterIDs.size(), regular) << "and saved cut";
    }
}

TEST_F(ProgressTest, WithoutACatalogueNoListIsCut) {
    engine::Resources::SetContentDir((dir / "no-content").string());
    game::GameMeta::ResetForTests();
    SaveData::Current().CharacterIDs.assign(29, {1, 3});
    SaveData::Current().EpicCharacters.assign(6, {30, true});
    game::GameMeta::InitializeMetaList();
    EXPECT_EQ(SaveData::Current().CharacterIDs.size(), 29u);
    EXPECT_EQ(SaveData::Current().EpicCharacters.size(), 6u);
    engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
}

// When no copy of a damaged save can be kept, the damaged file is the only
// copy there is: it stays, and the session does not save over it.
TEST_F(ProgressTest, ADamagedSaveThatCannotBeKeptIsNotReplaced) {
    for (int k = 0; k < engine::Storage::kKeptRejected - 1; ++k)
        std::ofstream(engine::Storage::KeptRejectedName(SavePath(), k)) << "kept " << k;
    // The oldest slot is a folder with something in it: it cannot give way.
    std::string oldest = engine::Storage::KeptRejectedName(SavePath(), engine::Storage::kKeptRejected - 1);
    fs::create_directories(oldest + "/inside");
    WriteSave("{\"Level\": 9, \"Gems\"");
    Load();
    EXPECT_EQ(ReadSave(), "{\"Level\": 9, \"Gems\"");
    EXPECT_TRUE(ZUV_SaveLoad::SavingOff());
    EXPECT_TRUE(engine::Debug::Contains("Could not keep the unreadable save"));
    ZUV_SaveLoad::SaveProgress();
    EXPECT_EQ(ReadSave(), "{\"Level\": 9, \"Gems\"");
    EXPECT_EQ(Slurp(SavePath() + ".bad"), "kept 0");
}

// A full disk, stood in for by the storage layer's write hook: the win stays
// in memory through scene changes, the player is told once, the file is
// never replaced by less, and the save goes through at the first safe moment
// after room returns (here the reset at quit).
TEST_F(ProgressTest, ASaveThatFailsIsKeptRetriedAndToldOnce) {
    engine::InstallStorage();
    int shown = 0;
    std::string shownText;
    engine::Storage::SetNotSavedNotice(
        [&](engine::Storage::NotSavedKind k, const std::string& p, const std::string& r) {
            ++shown;
            game::ShowNotSavedNotice(k, p, r);
        });
    Load();
    SaveData::Current().Gems = 100;
    ZUV_SaveLoad::SaveProgress();
    const std::string saved = ReadSave();

    engine::Storage::testFailBeforeRename = true;
    game::AddGems(50);
    ZUV_SaveLoad::SaveProgress();
    EXPECT_TRUE(ZUV_SaveLoad::SavePending());
    EXPECT_EQ(engine::Debug::Count("Could not write the save file " + SavePath()), 1);
    for (int scene = 0; scene < 3; ++scene) {
        Load();  // each scene starts with a fresh record and a load
        EXPECT_EQ(SaveData::Current().Gems, 150 + 10 * scene) << "the older file is not read over the win";
        game::AddGems(10);
        ZUV_SaveLoad::SaveProgress();
    }
    EXPECT_EQ(ReadSave(), saved);
    EXPECT_EQ(shown, 1) << "told once, not at every failed try";
    engine::GameObject* notice = engine::GameObject::Find(game::SavingOffNotice::kObjectName);
    ASSERT_NE(notice, nullptr);
    auto* text = notice->transform->Find("Bar/Text")->gameObject->GetComponent<engine::Text>();
    EXPECT_NE(text->text.find("Could not save SavedGame.json ("), std::string::npos) << text->text;

    engine::Storage::testFailBeforeRename = false;
    engine::Engine::Get().Reset();  // quit
    EXPECT_FALSE(ZUV_SaveLoad::SavePending());
    Load();
    EXPECT_EQ(SaveData::Current().Gems, 180) << "read back from the file, digest intact";
    EXPECT_FALSE(engine::Debug::Contains("modification detected"));
    engine::Storage::SetNotSavedNotice(nullptr);
}

TEST_F(ProgressTest, ResettingProgressDropsTheUnsavedRecordToo) {
    Load();
    engine::Storage::testFailBeforeRename = true;
    SaveData::Current().Gems = 999;
    ZUV_SaveLoad::SaveProgress();
    ASSERT_TRUE(ZUV_SaveLoad::SavePending());
    engine::Storage::testFailBeforeRename = false;
    ZUV_SaveLoad::DeleteProgress();  // the player's own reset
    Load();
    EXPECT_EQ(SaveData::Current().Gems, 0);
    EXPECT_FALSE(ZUV_SaveLoad::SavePending());
}

TEST_F(ProgressTest, AnUnsavedRecordIsNotWrittenIntoAnotherFolder) {
    Load();
    engine::Storage::testFailBeforeRename = true;
    SaveData::Current().Gems = 999;
    ZUV_SaveLoad::SaveProgress();
    engine::Storage::testFailBeforeRename = false;
    const fs::path other = dir.string() + "-other";
    fs::create_directories(other);
    engine::Storage::SetDataDir(other.string());
    Load();
    engine::Storage::RetryPendingWrites();
    EXPECT_FALSE(ZUV_SaveLoad::SavePending());
    EXPECT_EQ(SaveData::Current().Gems, 0) << "the other folder's own (new) game";
    engine::Storage::SetDataDir(dir.string());
    fs::remove_all(other);
}

// A replay plays in an engine context of its own with a throw-away save; its
// load of a good file must not switch saving back on in the game beside it,
// whose save it cannot read.
TEST_F(ProgressTest, AnotherContextsGoodSaveLeavesSavingOffHere) {
    fs::create_directory(SavePath());  // there, and not readable as a file
    Load();
    ASSERT_TRUE(ZUV_SaveLoad::SavingOff());
    const fs::path other = dir / "other";
    fs::create_directories(other);
    {
        engine::Context context;
        engine::ContextScope scope(context);
        engine::Debug::SetEcho(false);
        engine::Storage::SetDataDir(other.string());
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        SaveData::Instance() = std::make_shared<SaveData>();
        ZUV_SaveLoad::LoadProgress();
        EXPECT_FALSE(ZUV_SaveLoad::SavingOff()) << "the other context has a good (new) save";
        SaveData::Instance().reset();
    }
    EXPECT_TRUE(ZUV_SaveLoad::SavingOff());
    SaveData::Current().Gems = 77;
    ZUV_SaveLoad::SaveProgress();
    EXPECT_TRUE(fs::is_directory(SavePath())) << "what stands in the save's place is left as it is";
}
