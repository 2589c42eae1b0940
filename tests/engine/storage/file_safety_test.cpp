// Leftovers of killed writers, kept copies of rejected files, and settings
// files that exist but cannot be read.
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "engine/storage/settings.h"
#include "storage_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
void WriteRaw(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Dates a file `seconds` from now (negative: in the past).
void Age(const fs::path& p, int seconds) {
    fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}
}  // namespace

TEST_F(StorageTest, StaleTempFilesOfOurPatternAloneAreRemovedOnFirstUse) {
    struct Case {
        const char* name;
        int age;  // seconds relative to now; this process started before now
        bool removed;
    };
    const Case cases[] = {
        {".SavedGame.json.tmp-Ab12Cd", -3600, true},
        {".settings.json.tmp-ZZZZZZ", -5, true},
        {".settings.json.bad.tmp-a1b2c3", -5, true},
        {".SavedGame.json.tmp-Xy34Zw", +3600, false},  // newer than us: a writer may still run
        {"SavedGame.json", -3600, false},
        {".SavedGame.json.tmp-abc", -3600, false},     // not six characters
        {".SavedGame.json.tmp-ab_cd!", -3600, false},  // not mkstemp's letters
        {"notes.tmp-Ab12Cd", -3600, false},            // not a hidden temp
        {"..tmp-Ab12Cd", -3600, false},                // no file name inside
        {".SavedGame.json.tmp-Ab12Cd.keep", -3600, false},
    };
    for (const Case& c : cases) {
        WriteRaw(In(c.name), "x");
        Age(In(c.name), c.age);
    }
    // A folder and a link of our pattern are not files we wrote.
    fs::create_directory(In(".folder.tmp-Qw12Er"));
    Age(In(".folder.tmp-Qw12Er"), -3600);
    fs::create_symlink(In("SavedGame.json"), In(".link.tmp-Qw12Er"));
    // Sub-folders (records, layouts) are swept by the same rule; a linked
    // folder is not ours to sweep.
    fs::create_directory(In("sub"));
    WriteRaw(In("sub/.SavedGame.json.tmp-Ab12Cd"), "x");
    Age(In("sub/.SavedGame.json.tmp-Ab12Cd"), -3600);
    fs::path outside = dir.string() + "-outside";
    fs::create_directory(outside);
    WriteRaw((outside / ".battle-00000001.json.tmp-Ab12Cd").string(), "x");
    Age(outside / ".battle-00000001.json.tmp-Ab12Cd", -3600);
    fs::create_directory_symlink(outside, In("linked"));

    Storage::SetDataDir(dir.string());
    Storage::PathIn("SavedGame.json");  // the first use of the folder sweeps it
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(In(c.name)), c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(In(".folder.tmp-Qw12Er")));
    EXPECT_TRUE(fs::is_symlink(In(".link.tmp-Qw12Er")));
    EXPECT_FALSE(fs::exists(In("sub/.SavedGame.json.tmp-Ab12Cd")));
    EXPECT_TRUE(fs::exists(outside / ".battle-00000001.json.tmp-Ab12Cd"));
    fs::remove_all(outside);
    EXPECT_TRUE(Debug::Contains("Removed " + In(".SavedGame.json.tmp-Ab12Cd")));
}

// The real leftover: a writer killed between flushing its temp file and the
// rename. The next start (a fresh process) removes it and keeps the old file.
TEST_F(StorageTest, ATempFileLeftByAKilledSaveIsRemovedAtTheNextStart) {
    std::string path = In("SavedGame.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "old"));
    int status = RunInChild([&] {
        Storage::testBeforeRename = [](const std::string&) { ::_exit(9); };
        Storage::WriteFileAtomic(path, "new");
    });
    ASSERT_EQ(status, 9);
    ASSERT_EQ(TempFiles(), 1);
    // This process started before the kill; date the leftover before it, as
    // it would be for the process that starts after the kill.
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) Age(e.path(), -3600);
    EXPECT_EQ(Storage::RemoveStaleTempFiles(dir.string()), 1);
    EXPECT_EQ(TempFiles(), 0);
    EXPECT_EQ(Slurp(path), "old");
}

TEST_F(StorageTest, RejectedFilesAreKeptInARotationThatNeverReplacesACopy) {
    std::string path = In("SavedGame.json");
    // More rejections than copies kept: the newest kKeptRejected stay, newest
    // first, and the oldest ones are the ones that went.
    const int total = Storage::kKeptRejected + 2;
    for (int i = 0; i < total; ++i) {
        WriteRaw(path, "damaged " + std::to_string(i));
        std::string kept, error;
        ASSERT_TRUE(Storage::KeepRejectedFile(path, std::nullopt, true, &kept, &error)) << error;
        EXPECT_EQ(kept, path + ".bad");
        EXPECT_FALSE(fs::exists(path)) << "moved, not copied";
    }
    for (int k = 0; k < Storage::kKeptRejected; ++k)
        EXPECT_EQ(Slurp(Storage::KeptRejectedName(path, k)), "damaged " + std::to_string(total - 1 - k)) << k;
    EXPECT_FALSE(fs::exists(Storage::KeptRejectedName(path, Storage::kKeptRejected)));

    // A gap in the chain is filled before anything is dropped.
    fs::remove(Storage::KeptRejectedName(path, 2));
    WriteRaw(path, "fills the gap");
    ASSERT_TRUE(Storage::KeepRejectedFile(path, std::nullopt, true));
    EXPECT_EQ(Slurp(path + ".bad"), "fills the gap");
    EXPECT_EQ(Slurp(path + ".bad.1"), "damaged " + std::to_string(total - 1));
    EXPECT_EQ(Slurp(path + ".bad.2"), "damaged " + std::to_string(total - 2));
    EXPECT_EQ(Slurp(path + ".bad.4"), "damaged " + std::to_string(total - 5));

    // A copy (the file itself stays) goes the same way.
    WriteRaw(path, "still here");
    ASSERT_TRUE(Storage::KeepRejectedFile(path, std::string("copied"), false));
    EXPECT_EQ(Slurp(path), "still here");
    EXPECT_EQ(Slurp(path + ".bad"), "copied");
    EXPECT_EQ(Slurp(path + ".bad.1"), "fills the gap");
}

TEST_F(StorageTest, TwoDamagedSettingsFilesInARowLeaveTwoKeptCopies) {
    std::string path = In("settings.json");
    WriteRaw(path, "{first");
    PlayerPrefs::Reload();
    PlayerPrefs::SetInt("Video", 1);
    WriteRaw(path, "[\"second\"]");
    PlayerPrefs::Reload();
    EXPECT_EQ(Slurp(path + ".bad"), "[\"second\"]");
    EXPECT_EQ(Slurp(path + ".bad.1"), "{first");
}

// Tests run as root, who can read a mode 000 file: a missing read permission
// or a failing disk is stood in for by the storage layer's read-error hook;
// a folder in the file's place is the real thing.
TEST_F(StorageTest, UnreadableSettingsAreLeftAloneAndNothingIsWrittenThisSession) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = In("settings.json");
        fs::remove_all(path);
        const std::string text = "{\"Video\": 1, \"Tanks\": 1}";
        if (c.injected) {
            WriteRaw(path, text);
            ::chmod(path.c_str(), 0);
            Storage::testReadError = [path, c](const std::string& p) { return p == path ? c.injected : 0; };
        } else {
            fs::create_directory(path);
            WriteRaw(path + "/inside", text);
        }
        int shown = 0;
        Storage::SetSavingOffNotice([&](const std::string& p, const std::string&) { shown += p == path; });
        Debug::ClearLog();
        PlayerPrefs::Reload();
        EXPECT_EQ(PlayerPrefs::GetInt("Video"), 0);
        PlayerPrefs::SetInt("Cavalary", 1);
        PlayerPrefs::SetInt("Special", 1);
        EXPECT_EQ(PlayerPrefs::GetInt("Cavalary"), 1) << "the session still has the value";
        EXPECT_EQ(Debug::Count("Cannot read " + path + " ("), 1) << "said once";
        EXPECT_TRUE(Debug::Contains(c.reason));
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(Debug::Contains("unreadable (")) << "not treated as a damaged file";
        if (c.injected) {
            EXPECT_EQ(Slurp(path), text) << "byte for byte";
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0u) << "not even the mode changed";
        } else {
            EXPECT_EQ(Slurp(path + "/inside"), text);
        }
        EXPECT_FALSE(fs::exists(path + ".bad"));
        EXPECT_EQ(TempFiles(), 0);
        Storage::testReadError = nullptr;
        Storage::SetSavingOffNotice(nullptr);
        ::chmod(path.c_str(), 0644);
    }
    // Readable again: the next load takes the file as it is.
    fs::remove_all(In("settings.json"));
    WriteRaw(In("settings.json"), "{\"Video\": 1}");
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("Video"), 1);
    PlayerPrefs::SetInt("Tanks", 1);
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks"), 1);
}
