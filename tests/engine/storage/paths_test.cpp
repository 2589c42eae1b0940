/*
 * Runs the storage layer's folder choice, path joining and file operations against a real
 * temporary folder that the StorageTest fixture makes for each test. Writes go through
 * WriteFileAtomic and are then checked by reading back and by counting files with .tmp- in their
 * names. Two static hooks, testFailBeforeRename and testBeforeRename, stop a write between its
 * temporary file and its rename. The crash test sets its hook inside a forked child, so the
 * parent's copy stays null. The last test uses no hook but kills a writing child at random
 * moments.
 */
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "storage_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Reads without going through Storage, so a fault in ReadFile cannot hide one in the writer. A
// file that cannot be opened also gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Restores an environment variable when the test ends.
struct EnvGuard {
    std::string name;
    // nullopt means the variable was unset, which the destructor restores with unsetenv rather
    // than by setting an empty value.
    std::optional<std::string> old;
    explicit EnvGuard(const char* n) : name(n) {
        // The text is copied because a later setenv may invalidate the pointer from getenv.
        if (const char* v = std::getenv(n)) old = v;
    }
    ~EnvGuard() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};
}  // namespace

TEST_F(StorageTest, DefaultDataDirFollowsXdgThenHome) {
    // Both guards come before the first setenv, so they hold the real values and restore them even
    // when a check fails.
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    Storage::SetDataDir("");
    std::string root = dir.string();
    ::setenv("HOME", (root + "/home").c_str(), 1);
    struct Case {
        std::optional<std::string> xdg;  // nullopt: unset
        std::string want;
    };
    const Case cases[] = {
        {root + "/xdg", root + "/xdg/armybattle"},
        {std::nullopt, root + "/home/.local/share/armybattle"},
        {"", root + "/home/.local/share/armybattle"},
        // A relative XDG path would depend on the working folder: ignored.
        {"relative/dir", root + "/home/.local/share/armybattle"},
    };
    for (const auto& c : cases) {
        if (c.xdg)
            ::setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        // No SetDataDir call separates the cases, so the default has to follow the environment
        // each time and cannot be remembered from the case before.
        EXPECT_EQ(Storage::ResolveDataDir(), c.want);
        EXPECT_EQ(Storage::DataDir(), c.want);
        EXPECT_TRUE(fs::is_directory(c.want)) << "created with its parents";
    }
    // Runs before the guards restore the real variables, so the engine reset in TearDown still
    // works on the test folder.
    Storage::SetDataDir(dir.string());
}

TEST_F(StorageTest, PathInJoinsWithOneSeparator) {
    // The folder already ends in a slash, so plain joining with another one would give two.
    Storage::SetDataDir(dir.string() + "/");
    EXPECT_EQ(Storage::PathIn("SavedGame.json"), dir.string() + "/SavedGame.json");
    Storage::SetDataDir(dir.string() + "/sub/deeper");
    EXPECT_EQ(Storage::PathIn("SavedGame.json"), dir.string() + "/sub/deeper/SavedGame.json");
    EXPECT_TRUE(fs::is_directory(dir / "sub" / "deeper"));
}

TEST_F(StorageTest, AtomicWriteReplacesWholeAndReadsBack) {
    std::string path = In("file.json");
    std::string error;
    // Binary-safe: NUL bytes and non-ASCII survive, and a shorter version
    // replaces a longer one entirely.
    std::string longer(100000, 'x');
    // The explicit length 3 keeps the NUL, where a plain literal would end at it. With two
    // three-byte characters this makes 9 bytes, against 100000 before.
    std::string shorter = std::string("a\0b", 3) + "中文";
    ASSERT_TRUE(Storage::WriteFileAtomic(path, longer, &error)) << error;
    EXPECT_EQ(Storage::ReadFile(path), longer);
    ASSERT_TRUE(Storage::WriteFileAtomic(path, shorter, &error)) << error;
    EXPECT_EQ(Storage::ReadFile(path), shorter);
    // ReadFile returns an optional, so an existing empty file must give an empty string and not
    // nullopt.
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "", &error)) << error;
    EXPECT_EQ(Storage::ReadFile(path), std::string());
    EXPECT_EQ(TempFiles(), 0);
}

TEST_F(StorageTest, AtomicWriteKeepsThePermissionsOfTheReplacedFile) {
    std::string path = In("file.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "1"));
    ::chmod(path.c_str(), 0640);
    // The rename puts a new file in the old one's place, so the mode has to be carried over. 0640
    // is neither the 0600 of a fresh mkstemp file nor the common 0644.
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "2"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits: 0100640 & 07777 is 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(StorageTest, FailedWritesReportAndLeaveTheOldFile) {
    std::string path = In("keep.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "old"));
    fs::create_directories(dir / "adir" / "inner");

    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {
        {"missing folder", In("no/such/folder/file.json")},
        {"target is a folder", In("adir")},
        {"empty path", ""},
        {"path ends in a separator", In("adir/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared per case, so a message left from the case before cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(Storage::WriteFileAtomic(c.target, "new", &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(fs::is_directory(dir / "adir" / "inner"));

    Storage::testFailBeforeRename = true;
    std::string error;
    // Unlike the cases above, this write fails after its temporary file exists, which is what puts
    // the cleanup to the test.
    EXPECT_FALSE(Storage::WriteFileAtomic(path, "new", &error));
    Storage::testFailBeforeRename = false;
    EXPECT_EQ(Slurp(path), "old");
    EXPECT_EQ(TempFiles(), 0) << "a failed write cleans up its temporary file";
}

TEST_F(StorageTest, ReadFileRefusesWhatIsNotAFile) {
    std::string error;
    EXPECT_FALSE(Storage::ReadFile(In("absent"), &error));
    EXPECT_NE(error.find("absent"), std::string::npos);
    EXPECT_FALSE(Storage::ReadFile(dir.string(), &error)) << "a folder is not a file";
    EXPECT_FALSE(Storage::FileExists(dir.string()));
    EXPECT_FALSE(Storage::FileExists(In("absent")));
}

TEST_F(StorageTest, RemoveAndRename) {
    std::string a = In("a"), b = In("b");
    ASSERT_TRUE(Storage::WriteFileAtomic(a, "A"));
    EXPECT_TRUE(Storage::RenameFile(a, b));
    EXPECT_FALSE(Storage::FileExists(a));
    EXPECT_EQ(Storage::ReadFile(b), "A");
    std::string error;
    // The source was moved away above, so this is a rename of a missing file.
    EXPECT_FALSE(Storage::RenameFile(a, In("c"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Storage::RemoveFile(b));
    EXPECT_TRUE(Storage::RemoveFile(b)) << "already gone counts as removed";
    fs::create_directories(dir / "adir");
    // The folder is empty, and std::filesystem::remove would delete an empty folder, so the
    // refusal needs a check of its own.
    EXPECT_FALSE(Storage::RemoveFile(In("adir"), &error)) << "never removes a folder";
    EXPECT_TRUE(fs::is_directory(dir / "adir"));
}

// A crash right after the new content is on disk but before the rename: the old
// file is untouched and only a temporary file is left over.
TEST_F(StorageTest, CrashBeforeRenameKeepsTheOldFile) {
    std::string path = In("SavedGame.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "{\"v\": 1}"));
    // Status 7 comes from the hook alone: RunInChild gives 100 when the child's code returns and
    // -1 when a signal ends it.
    int status = RunInChild([&] {
        Storage::testBeforeRename = [](const std::string&) { ::_exit(7); };
        Storage::WriteFileAtomic(path, "{\"v\": 2}");
    });
    ASSERT_EQ(status, 7) << "the child reached the point before the rename";
    EXPECT_EQ(Slurp(path), "{\"v\": 1}");
    ASSERT_EQ(TempFiles(), 1);
    for (auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().find(".tmp-") != std::string::npos) {
            EXPECT_EQ(Slurp(e.path().string()), "{\"v\": 2}") << "the new content was complete on disk";
        }
    }
    // A later write is not disturbed by the leftover.
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "{\"v\": 3}"));
    EXPECT_EQ(Slurp(path), "{\"v\": 3}");
}

namespace {
// The version number stands at the front and is repeated in Tail at the end, with a long list
// between, so pieces of two versions disagree.
struct Blob {
    int Version = -1;
    std::vector<int> Items;
    std::string Tail;
    template <class V>
    void Fields(V& v) {
        v("Version", Version);
        v("Items", Items);
        v("Tail", Tail);
    }
};

// Versions of different lengths, so a torn or mixed file cannot pass as one.
std::string VersionText(int k) {
    Blob b;
    b.Version = k;
    // Lengths run from 2000 to 4999: k = 1 gives 2000 + 1919 = 3919 and k = 2 gives 2838. 7919
    // shares no factor with 3000, so the versions used here all differ in length.
    b.Items.assign(static_cast<size_t>(2000 + (k * 7919) % 3000), k);
    b.Tail = "end of version " + std::to_string(k);
    return RenderRecord(b);
}
}  // namespace

// A writer killed at random moments, again and again: every file left behind is
// one complete version.
TEST_F(StorageTest, WriterKilledAtRandomLeavesACompleteVersion) {
    std::string path = In("progress.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, VersionText(0)));
    // Kill moments spread over a few write durations of this machine, so the
    // writer gets through some writes whether the disk is fast or slow.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Storage::WriteFileAtomic(path, VersionText(0)));
    auto oneWrite =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) / 5;
    // In microseconds: a 2000 write gives 7000, a 100 write gives 1300 and is raised to 2000, and
    // a 20000 write gives 61000 and is cut to 40000.
    auto spread = std::clamp<long>(3 * oneWrite.count() + 1000, 2000, 40000);
    std::mt19937 rng(20261222);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int rounds = 0, changed = 0, last = 0;
    // At least 50 rounds however slow the machine (a sanitizer build under
    // load); more while the time allows.
    for (; rounds < 200 && (rounds < 50 || std::chrono::steady_clock::now() < deadline); ++rounds) {
        // Rounds start at 0, 37, 24, 11 and so on, with no repeat within 50 rounds. A round that
        // finishes only its first write therefore still leaves a different version from its
        // neighbour.
        int start = (rounds * 37) % 50;
        pid_t pid = ::fork();
        // Must stop a failed fork here, since kill with pid -1 would signal every process this
        // user may signal.
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Never ends by itself, so the child cannot run on into the checks below or the
            // fixture's teardown. The versions stay within 1 to 50.
            for (int k = 1;; ++k) Storage::WriteFileAtomic(path, VersionText((start + k) % 50 + 1));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % spread));
        ::kill(pid, SIGKILL);
        // Waiting makes sure the child is gone before the file is read, and leaves no zombie
        // behind.
        int status = 0;
        ::waitpid(pid, &status, 0);

        auto text = Storage::ReadFile(path);
        ASSERT_TRUE(text) << "round " << rounds;
        Blob b;
        std::string error;
        // Reading returns true even when single members were refused, so the error text has to be
        // checked as well.
        ASSERT_TRUE(OverwriteFromJson(*text, b, &error)) << "round " << rounds << ": " << error;
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(*text, VersionText(b.Version)) << "round " << rounds;
        // Counts rounds that ended on another version than the round before, not writes.
        if (b.Version != last) ++changed;
        last = b.Version;
    }
    EXPECT_GE(rounds, 50);
    // The test means something only if the writer got through some writes.
    EXPECT_GT(changed, 0);
    RecordProperty("rounds", rounds);
    RecordProperty("versions_seen_changing", changed);
}
