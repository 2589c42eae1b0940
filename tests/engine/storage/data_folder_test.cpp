// The data folder's owner and its links: a second process writes nothing, and
// no write, delete or rename ever reaches outside the folder through a link.
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/storage/settings.h"
#include "storage_fixture.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {
// Plants a file without going through Storage, so none of its checks or notices take part. The
// temporary stream closes at the end of the statement, so the text is on disk when this returns.
void WriteRaw(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}
// Gives an empty string for a file that cannot be opened, so comparing with non-empty text also
// shows that the file exists.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Everything in a folder tree, name by name (links as their targets' names).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        // Links are tested first because is_regular_file looks through a link and would report its
        // target.
        if (e.is_symlink())
            out[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            out[rel] = Slurp(e.path());
        else
            out[rel] = "<dir>";
    }
    // Comparing two of these maps finds added, removed and renamed entries as well as changed
    // contents.
    return out;
}
}  // namespace

TEST_F(StorageTest, ASecondProcessOnTheFolderWritesNothingAndSaysSoOnce) {
    ASSERT_TRUE(Storage::WriteFileAtomic(In("SavedGame.json"), "owner's"));
    ASSERT_TRUE(Storage::DataDirWritable());
    const std::string folder = dir.string();
    // A forked child shares this process's lock, so it claims the folder
    // anew, as a second game started on it would.
    int status = RunInChild([folder] {
        // The child reports through its exit code, a different number for each failed check: a
        // failed EXPECT here would be recorded only in the child's own memory.
        Storage::ReleaseDataDir();  // only its copy: the parent keeps the lock
        int shown = 0;
        Storage::SetNotSavedNotice([&](Storage::NotSavedKind k, const std::string&, const std::string&) {
            shown += k == Storage::NotSavedKind::FolderInUse;
        });
        Storage::SetDataDir(folder);
        std::string why, error;
        if (Storage::DataDirWritable(&why)) ::_exit(1);
        // The message has to name the owner's process number, which is this child's parent.
        if (why.find("another armybattle process (process " + std::to_string(::getppid()) + ")") ==
            std::string::npos)
            ::_exit(2);
        const std::string save = folder + "/SavedGame.json";
        if (Storage::WriteFileAtomic(save, "second's", &error)) ::_exit(3);
        if (error.find("another armybattle process") == std::string::npos) ::_exit(4);
        // Deleting and making folders are refused just as writing is.
        if (Storage::RemoveFile(save) || Storage::CreateFolder(folder + "/Layouts")) ::_exit(5);
        PlayerPrefs::SetInt("Sound", 0);
        if (PlayerPrefs::GetInt("Sound", 1) != 0) ::_exit(6);  // the session keeps its value
        // The save, the delete, the new folder and the setting were all turned down, yet the
        // player is told once and the log has one line.
        if (shown != 1 || Debug::Count("The data folder is in use") != 1) ::_exit(7);
        ::_exit(0);
    });
    EXPECT_EQ(status, 0);
    // The parent looks at the disk itself: the owner's save is unchanged, and neither the child's
    // setting nor its folder has appeared.
    EXPECT_EQ(Slurp(In("SavedGame.json")), "owner's");
    EXPECT_FALSE(fs::exists(In("settings.json")));
    EXPECT_FALSE(fs::exists(In("Layouts")));

    // Once the owner lets go, the next process owns the folder.
    Storage::ReleaseDataDir();
    // The parent let go before this fork, so nothing holds the folder when the child claims it.
    status = RunInChild([folder] {
        Storage::ReleaseDataDir();
        Storage::SetDataDir(folder);
        ::_exit(Storage::DataDirWritable() && Storage::WriteFileAtomic(folder + "/SavedGame.json", "next's")
                    ? 0
                    : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Slurp(In("SavedGame.json")), "next's");
}

TEST_F(StorageTest, ReportsMadeBeforeTheNoticeIsInstalledAreShownWhenItIs) {
    Storage::ReportNotSaved(Storage::NotSavedKind::WriteFailed, In("SavedGame.json"),
                            "No space left on device");
    Storage::ReportNotSaved(Storage::NotSavedKind::WriteFailed, In("SavedGame.json"),
                            "No space left on device");
    // Both reports above name the same file, so installing the notice delivers one of them.
    std::vector<std::string> shown;
    Storage::SetNotSavedNotice(
        [&](Storage::NotSavedKind, const std::string& p, const std::string&) { shown.push_back(p); });
    EXPECT_EQ(shown.size(), 1u) << "once per file until it is written";
    // A good write clears the file's mark, which lets the next failure through.
    Storage::ReportSaved(In("SavedGame.json"));
    Storage::ReportNotSaved(Storage::NotSavedKind::WriteFailed, In("SavedGame.json"), "again");
    EXPECT_EQ(shown.size(), 2u) << "a new failure after a good write is told again";
    // The notice refers to the local vector, so it must be removed before the test returns.
    Storage::SetNotSavedNotice(nullptr);
}

// Links at every folder and file the game writes, each pointing outside the
// data folder: whatever the game then writes, deletes or renames, nothing
// outside changes, and a linked folder is refused with its name.
TEST_F(StorageTest, NoWriteDeleteOrRenameFollowsALinkOutOfTheDataFolder) {
    const fs::path outside = dir.string() + "-outside";
    struct Case {
        const char* name;
        const char* link;    // inside the data folder
        bool folder;         // a folder link, else a file link
        const char* target;  // the file the game touches, inside the data folder
        bool refused;        // the write is refused (else it replaces the link)
    };
    // Folder links must make the write fail, because going on would land outside. File links need
    // no refusal: the finished file takes the place of the link, and the link's target is left
    // alone.
    const Case cases[] = {
        {"records folder", "BattleRecords", true, "BattleRecords/battle-00000001.json", true},
        {"layouts folder", "Layouts", true, "Layouts/s1.json", true},
        {"a folder below", "BattleRecords/deep", true, "BattleRecords/deep/battle-00000001.json", true},
        {"save file", "SavedGame.json", false, "SavedGame.json", false},
        {"settings file", "settings.json", false, "settings.json", false},
        {"a record", "BattleRecords/battle-00000001.json", false, "BattleRecords/battle-00000001.json",
         false},
        {"a layout", "Layouts/s1.json", false, "Layouts/s1.json", false},
        {"a kept copy", "SavedGame.json.bad", false, "SavedGame.json.bad", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh folders, so links and files of the case before cannot affect
        // it.
        fs::remove_all(dir);
        fs::remove_all(outside);
        fs::create_directories(dir / "BattleRecords");
        fs::create_directories(dir / "Layouts");
        fs::create_directories(outside);
        // These names match the records that the cases write, delete and rename, so a followed
        // link would hit a real file and change the snapshot.
        for (int i = 1; i <= 6; ++i)
            WriteRaw(outside / ("battle-0000000" + std::to_string(i) + ".json"),
                     "theirs " + std::to_string(i));
        WriteRaw(outside / "s1.json", "their layout");
        WriteRaw(outside / "file", "their file");
        // Named and dated like a leftover that the sweep removes, so a sweep that followed the
        // link would delete it.
        WriteRaw(outside / ".battle-00000003.json.tmp-Ab12Cd", "their temp");
        fs::last_write_time(outside / ".battle-00000003.json.tmp-Ab12Cd",
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
        // Clears the name for the link, since Layouts and BattleRecords were just made as real
        // folders.
        fs::remove_all(dir / c.link);
        if (c.folder)
            fs::create_directory_symlink(outside, dir / c.link);
        else
            fs::create_symlink(outside / "file", dir / c.link);
        // Taken before the folder is set, so anything done while claiming or first using it is
        // covered too.
        const auto before = Snapshot(outside);
        Storage::SetDataDir(dir.string());

        const std::string target = In(c.target);
        std::string error;
        bool wrote = Storage::WriteFileAtomic(target, "ours", &error);
        EXPECT_EQ(wrote, !c.refused) << error;
        if (c.refused) {
            EXPECT_NE(error.find("is a symbolic link"), std::string::npos) << error;
            EXPECT_FALSE(Storage::CreateFolder(fs::path(target).parent_path().string()));
        } else {
            EXPECT_FALSE(fs::is_symlink(target)) << "the link itself is replaced";
            EXPECT_EQ(Slurp(target), "ours");
            // A second link beside the target checks deletion by itself, as the write above has
            // already replaced the first one.
            fs::create_symlink(outside / "file", target + ".x");
            EXPECT_TRUE(Storage::RemoveFile(target + ".x"));
            EXPECT_FALSE(fs::is_symlink(target + ".x")) << "the link goes, not its target";
        }
        // The results of these calls are ignored on purpose: whether each succeeds depends on the
        // case, and what counts is that the outside folder stays the same.
        Storage::RemoveFile(target);
        Storage::RenameFile(In("BattleRecords/battle-00000001.json"), In("moved.json"));
        Storage::RenameFile(target, In("BattleRecords/battle-00000002.json"));
        Storage::KeepRejectedFile(target, std::string("rejected"), true);
        // Starts the sweep on the link itself, not on a folder that contains it.
        Storage::RemoveStaleTempFiles(In(c.link));
        EXPECT_EQ(Snapshot(outside), before);
        EXPECT_TRUE(fs::exists(outside / "battle-00000001.json"));
    }
    fs::remove_all(outside);
}

TEST_F(StorageTest, ALinkedDataFolderIsRefusedAndNothingIsWrittenThrough) {
    const fs::path real = dir.string() + "-real";
    fs::create_directories(real);
    const fs::path link = dir / "armybattle";
    fs::create_directory_symlink(real, link);
    int shown = 0;
    // Counts refusals alone, so notices of another kind do not disturb the check for exactly one.
    Storage::SetNotSavedNotice([&](Storage::NotSavedKind k, const std::string&, const std::string&) {
        shown += k == Storage::NotSavedKind::FolderRefused;
    });
    Storage::SetDataDir(link.string());
    std::string why;
    EXPECT_FALSE(Storage::DataDirWritable(&why));
    EXPECT_NE(why.find("is a symbolic link"), std::string::npos);
    EXPECT_FALSE(Storage::WriteFileAtomic(Storage::PathIn("SavedGame.json"), "x"));
    // Setting a value also tries to save, a second way for something to reach the real folder.
    PlayerPrefs::SetInt("Sound", 0);
    EXPECT_TRUE(fs::is_empty(real)) << "not even the lock file";
    EXPECT_EQ(shown, 1);
    Storage::SetNotSavedNotice(nullptr);
    // Points storage back at the test's own folder before the linked one is removed.
    Storage::SetDataDir(dir.string());
    fs::remove_all(real);
}

TEST_F(StorageTest, WritesOutsideTheDataFolderFollowTheirPathAsBefore) {
    // An export the player names: links on the way are the player's choice.
    const fs::path out = dir.string() + "-export";
    fs::create_directories(out / "real");
    fs::create_directory_symlink(out / "real", out / "via");
    // Inside the data folder a link like this one would be refused; here the file lands in the
    // folder it points to.
    EXPECT_TRUE(Storage::WriteFileAtomic((out / "via" / "layout.json").string(), "exported"));
    EXPECT_EQ(Slurp(out / "real" / "layout.json"), "exported");
    fs::remove_all(out);
}

TEST_F(StorageTest, ASettingsFileWithMoreKeysThanAnyGameUsesIsSetAside) {
    std::string text = "{";
    // Builds k0 to k199999, far over the limit of 10000, with Sound as the last key.
    for (int i = 0; i < 200000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    text += ",\"Sound\":1}";
    WriteRaw(In("settings.json"), text);
    PlayerPrefs::Reload();
    // The file says 1 and the default is 7, so getting 7 shows that nothing from the file was
    // used.
    EXPECT_EQ(PlayerPrefs::GetInt("Sound", 7), 7) << "read as empty";
    EXPECT_TRUE(Debug::Contains("more than 10000 members in one object"));
    EXPECT_EQ(Slurp(In("settings.json.bad")), text) << "kept whole";
    PlayerPrefs::SetInt("Sound", 0);
    // The new file holds only the key set since, with none of the 200000 old ones.
    EXPECT_EQ(Slurp(In("settings.json")), "{\n    \"Sound\": 0\n}\n");
}

TEST_F(StorageTest, AFailedSettingsWriteIsRetriedAtTheNextSafeMoment) {
    // Saves 1 first, so the 0 found in the file at the end can only come from the later retry.
    PlayerPrefs::SetInt("Sound", 1);
    Storage::testFailBeforeRename = true;
    PlayerPrefs::SetInt("Sound", 0);
    EXPECT_TRUE(Storage::WritePending("settings"));
    // The failure is still switched on, so the reset must neither lose the value nor drop the
    // pending write.
    Engine::Get().Reset();  // a scene change or quit: still no room
    EXPECT_EQ(PlayerPrefs::GetInt("Sound", 5), 0) << "kept in memory";
    // With the failure switched off, the retry writes the value held in memory and clears the
    // pending mark.
    Storage::testFailBeforeRename = false;
    Storage::RetryPendingWrites();
    EXPECT_FALSE(Storage::WritePending("settings"));
    EXPECT_EQ(Slurp(In("settings.json")), "{\n    \"Sound\": 0\n}\n");
}
