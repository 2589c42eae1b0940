/*
 * Checks that integer settings survive reloads, interrupted writes and unreadable files, that a
 * SHA-256 helper matches known digests, and that structs round-trip through JSON text. The
 * settings tests share a fixture that points the storage at a fresh temporary directory and
 * reloads from it, because the settings, the log and the data directory are reached through static
 * calls and would otherwise carry over from one test to the next. The record tests work on local
 * structs whose Fields template hands each member to a visitor.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/storage/paths.h"
#include "engine/storage/record.h"
#include "engine/storage/settings.h"
#include "engine/storage/sha256.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
class StorageBasicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        // Debug::Contains searches the log, so messages from an earlier test must not be there to
        // match.
        Debug::ClearLog();
        // Process id and test name together keep test processes that run side by side out of each
        // other's settings file.
        dir = fs::temp_directory_path() / ("armybattle-storage-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a directory of the same name, and its
        // settings would leak into this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The directory has to be set before the reload, which reads the settings file from it.
        Storage::SetDataDir(dir.string());
        PlayerPrefs::Reload();
    }
    void TearDown() override {
        // The flag outlives the test object, so it is cleared here too; left on, it would make the
        // writes of later tests fail.
        Storage::testFailBeforeRename = false;
        fs::remove_all(dir);
    }
    void WriteRaw(const std::string& name, const std::string& text) {
        // Binary mode keeps the bytes exactly as given, and the temporary stream closes at the end
        // of the statement, so the file is complete before a reload reads it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    fs::path dir;
};

struct Inner {
    int a = 1;
    bool b = false;
    template <class V>
    void Fields(V& v) {
        v("a", a);
        v("b", b);
    }
};
enum class Kind { Zero, One, Two };
struct Outer {
    std::string name = "x";
    // The defaults here are deliberate markers: a test tells a member that was left alone from one
    // that was overwritten by finding "x", 0.1, 5 or {3, 4} again.
    float f = 0.1f;
    int n = 5;
    Kind kind = Kind::Two;
    std::vector<Inner> items{{1, true}, {2, false}};
    std::vector<int> ints{3, 4};
    template <class V>
    void Fields(V& v) {
        // The order of these calls is the order of the keys in the rendered text, which the
        // round-trip test checks.
        v("name", name);
        v("f", f);
        v("n", n);
        v("kind", kind);
        v("items", items);
        v("ints", ints);
    }
};
}  // namespace

TEST_F(StorageBasicsTest, SettingsReadZeroWhenAbsentAndPersistAcrossReload) {
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks", 7), 7);
    EXPECT_FALSE(PlayerPrefs::HasKey("Tanks"));
    PlayerPrefs::SetInt("Tanks", 1);
    PlayerPrefs::SetInt("Video", 1);
    PlayerPrefs::DeleteKey("Video");
    // No explicit save comes before this, so the values read afterwards show that each set and
    // delete reaches the file by itself.
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("Tanks"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("Video"));
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Reload();
    EXPECT_TRUE(PlayerPrefs::All().empty());
}

TEST_F(StorageBasicsTest, CrashBeforeRenameLeavesOldSettingsIntact) {
    PlayerPrefs::SetInt("tongyi", 1);
    Storage::testFailBeforeRename = true;
    PlayerPrefs::SetInt("tongyi", 2);  // the write stops where a crash would
    Storage::testFailBeforeRename = false;
    EXPECT_TRUE(Debug::Contains("Could not write the stored settings"));
    // The reload discards whatever is held in memory, so the 1 read next comes from the file that
    // the failed write never replaced.
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("tongyi"), 1);
    for (auto& e : fs::directory_iterator(dir))  // no temporary left behind
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(StorageBasicsTest, UnreadableSettingsAreLoggedReadAsEmptyAndKept) {
    // Text that is not JSON, JSON that is not an object, invalid UTF-8 and an empty file must all
    // end the same way.
    const char* cases[] = {"{not json", "[1,2]", "\xff\xfe", ""};
    for (const char* text : cases) {
        WriteRaw("settings.json", text);
        Debug::ClearLog();
        PlayerPrefs::Reload();
        EXPECT_TRUE(PlayerPrefs::All().empty()) << text;
        EXPECT_TRUE(Debug::Contains("unreadable")) << text;
        EXPECT_TRUE(fs::exists(dir / "settings.json.bad")) << text;
    }
    // Entries are judged one by one: Sound loads while a string, a number far beyond int and a
    // fraction are dropped.
    WriteRaw("settings.json", R"({"Sound": 1, "Name": "x", "Big": 1e20, "Half": 0.5})");
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("Sound"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("Name"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Big"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Half"));
}

TEST(Sha256Test, PublishedVectorsAndUtf8Bytes) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // "关卡" spelled as its UTF-8 bytes hashes the same as the literal.
    EXPECT_EQ(Sha256Hex("关卡"), Sha256Hex("\xE5\x85\xB3\xE5\x8D\xA1"));
    EXPECT_NE(Sha256Hex("关卡"), Sha256Hex("关"));
}

TEST(RecordTest, RoundTripKeepsOrderAndAbsentMembersKeepTheirValues) {
    Outer o;
    o.name = "关卡";
    std::string text = RenderRecord(o);
    EXPECT_EQ(text, RenderRecord(o));  // stable bytes
    EXPECT_LT(text.find("\"name\""), text.find("\"f\""));
    EXPECT_LT(text.find("\"kind\""), text.find("\"items\""));
    // Printed with double precision, 0.1f would read 0.10000000149011612; the comma in the pattern
    // rules that out.
    EXPECT_NE(text.find("0.1,"), std::string::npos) << text;  // shortest float form
    Outer back;
    back.name = "other";
    ASSERT_TRUE(OverwriteFromJson(text, back));
    EXPECT_EQ(RenderRecord(back), text);

    Outer partial;
    // An empty array replaces the vector, while a key that is absent leaves its member as it was.
    ASSERT_TRUE(OverwriteFromJson(std::string_view(R"({"n": 9, "items": []})"), partial));
    EXPECT_EQ(partial.n, 9);
    EXPECT_TRUE(partial.items.empty());
    EXPECT_EQ(partial.name, "x");
    EXPECT_EQ(partial.ints.size(), 2u);
}

TEST(RecordTest, WrongTypesKeepOldValuesAndMalformedTextFails) {
    Outer o;
    std::string error;
    // A member of the wrong type is skipped and named in the error, yet the call succeeds.
    // 4294967296 is 2^32, one past what 32 unsigned bits hold, so n stays 5 instead of wrapping to
    // 0. The 2.5 spoils ints as a whole, which stays {3, 4} rather than taking the 1.
    ASSERT_TRUE(OverwriteFromJson(
        std::string_view(
            R"({"name": 3, "n": 4294967296, "f": "x", "items": [{"a": 1}, 7], "ints": [1, 2.5], "kind": 1})"),
        o, &error));
    EXPECT_EQ(o.name, "x");
    EXPECT_EQ(o.n, 5);
    EXPECT_FLOAT_EQ(o.f, 0.1f);
    EXPECT_EQ(o.items.size(), 2u);
    EXPECT_EQ(o.ints, (std::vector<int>{3, 4}));
    EXPECT_EQ(o.kind, Kind::One);
    EXPECT_NE(error.find("name"), std::string::npos);
    EXPECT_NE(error.find("items"), std::string::npos);

    // Nesting this deep has to come back as an ordinary failure, not exhaust the stack of a
    // recursive parser.
    std::string deep(100000, '[');
    // Here "[]" is valid JSON but no object, 0x28 cannot continue the UTF-8 sequence begun by
    // 0xc3, and the last entry is a byte order mark with nothing after it.
    const std::string bad[] = {"", "{", "{\"n\": }", "\xc3\x28", deep, "[]", "\xEF\xBB\xBF"};
    for (const auto& text : bad) {
        Outer untouched;
        EXPECT_FALSE(OverwriteFromJson(text, untouched)) << text.substr(0, 10);
        EXPECT_EQ(untouched.n, 5);
    }
}
