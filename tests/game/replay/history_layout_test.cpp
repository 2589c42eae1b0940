// The battle history on disk and army layouts: files written and read back,
// limits, crashes mid-write, outside files refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/json.h"
#include "engine/storage/paths.h"
#include "game/replay/army_layout.h"
#include "game/replay/battle_history.h"
#include "game/replay/battle_record.h"
#include "game/replay/layout_placement.h"

namespace fs = std::filesystem;
using namespace game;

namespace {

// Gives a case its own data folder for as long as the object lives. Declare it before anything
// that calls HistoryDir, LayoutDir or the save functions, since these work under the folder set
// here.
class Scratch {
public:
    Scratch() {
        static int n = 0;
        // The process ID keeps parallel test processes apart and the counter keeps cases within
        // one process apart. A folder left by an earlier process with the same ID is removed
        // first, so a case starts empty.
        dir_ = fs::temp_directory_path() /
               ("armybattle_replay_" + std::to_string(getpid()) + "_" + std::to_string(++n));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::Storage::SetDataDir(dir_.string());
    }
    ~Scratch() {
        engine::Storage::SetDataDir("");
        fs::remove_all(dir_);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// Builds a complete record whose only varying field is the seed, so a test can tell by the seed
// which record it has read back.
BattleRecord SmallRecord(int seed) {
    BattleRecord r;
    r.contentDigest = std::string(64, '0');
    r.date = "2026-01-01T00:00:00Z";
    r.scene = "BattleTest";
    r.battleTestUnits = 2;
    r.seed = static_cast<uint64_t>(seed);
    r.randomState = "1 2 3";
    r.placements = {{0, 7, 0, {1, 0, -12}, engine::Quaternion::identity()},
                    {1, 0, 2, {-1, 0, 12}, {0, 1, 0, 0}}};
    // The last number of each entry is a repeat count: 90 + 30 gives the 120 that FrameCount
    // returns. The duration below fits these entries: 90/60 * 1 + 30/60 * 0.2 = 1.6.
    r.frames = {{1.0f / 60.0f, 1, 90}, {1.0f / 60.0f, 0.2f, 30}};
    r.winner = "TeamB";
    r.duration = 1.6;
    r.stats = {1, 1, 0, 1};
    StateSample s;
    s.second = 1;
    // This value needs more than the 53 bits a double holds exactly, so a round trip through a
    // floating-point number would change it.
    s.hash = 0x0123456789abcdefull;
    s.units = {{0, 17}, {1, 0xffffffffu}};
    r.hashes = {s};
    r.finalHash = 42;
    return r;
}

}  // namespace

TEST(BattleRecordFile, RoundTripsEveryField) {
    BattleRecord r = SmallRecord(5);
    // The largest unsigned value fits neither a signed 64-bit integer nor a double, so it catches
    // a seed stored as either.
    r.seed = UINT64_MAX;  // --seed takes the whole unsigned range
    BattleRecord back;
    std::string error;
    ASSERT_TRUE(RecordFromJson(RecordToJson(r), back, error)) << error;
    // Comparing the serialised forms covers the fields at once, but it would miss a value that
    // RecordToJson itself leaves out. The unit hashes are therefore compared directly as well.
    EXPECT_EQ(RecordToJson(back), RecordToJson(r));
    EXPECT_EQ(back.hashes[0].units, r.hashes[0].units);
    EXPECT_EQ(back.FrameCount(), 120);
}

TEST(BattleRecordFile, PackedUnitListsRoundTripAndRefuseBadText) {
    // The counts include the empty list and several lengths, because packed text may end
    // differently for each. The multiplier spreads the values over all 32 bits by wrapping: for i
    // = 2 it gives 5308871522, which is cut to 1013904226.
    for (size_t n : {0u, 1u, 2u, 3u, 7u, 100u}) {
        std::vector<UnitHash> units;
        for (size_t i = 0; i < n; ++i)
            units.push_back({static_cast<uint32_t>(i * 3), static_cast<uint32_t>(i * 2654435761u)});
        std::vector<UnitHash> back;
        ASSERT_TRUE(UnpackUnits(PackUnits(units), back, 1000)) << n;
        EXPECT_EQ(back, units);
    }
    std::vector<UnitHash> out;
    for (const char* bad : {"A", "AAA*", "====", "AA=A", "AAAAAAAA"})
        EXPECT_FALSE(UnpackUnits(bad, out, 1000)) << bad;
    // The last argument is the highest number of units accepted. The text itself is well formed
    // here, so two entries against a limit of 1 fail on the count alone.
    EXPECT_FALSE(UnpackUnits(PackUnits({{0, 0}, {1, 1}}), out, 1)) << "more units than placements";
}

TEST(BattleHistory, KeepsTheNewestFiftyAndDropsTheOldestFirst) {
    Scratch s;
    const std::string dir = HistoryDir();
    // Record numbers start at 1 and match the seeds. After 53 additions with 50 kept, numbers 1 to
    // 3 are gone and the list runs from 4 to 53, oldest first.
    for (int i = 1; i <= 53; ++i) ASSERT_TRUE(AddToHistory(dir, SmallRecord(i)));
    std::vector<HistoryEntry> list = ListHistory(dir);
    ASSERT_EQ(list.size(), kHistorySize);
    EXPECT_EQ(list.front().number, 4);
    EXPECT_EQ(list.back().number, 53);
    BattleRecord newest;
    std::string error;
    ASSERT_TRUE(ReadRecordFile(list.back().path, newest, error)) << error;
    EXPECT_EQ(newest.seed, 53u);
    // Foreign files in the folder are neither listed nor removed.
    std::ofstream(fs::path(dir) / "notes.txt") << "mine";
    ASSERT_TRUE(AddToHistory(dir, SmallRecord(54)));
    EXPECT_TRUE(fs::exists(fs::path(dir) / "notes.txt"));
    // The 54th record pushes out number 4. The text file takes no place among the fifty, or the
    // front would be 6.
    EXPECT_EQ(ListHistory(dir).front().number, 5);
}

TEST(BattleHistory, ARecordWriteKilledMidWayLeavesThePreviousRecordsReadable) {
    Scratch s;
    const std::string dir = HistoryDir();
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(AddToHistory(dir, SmallRecord(i)));
    // The write happens in a forked child, so the kill ends only that process and the parent can
    // inspect the same folder afterwards.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The hook is set after the fork and so exists only in the child. It fires before the
        // rename, when the new content has not yet taken its final name.
        engine::Storage::testBeforeRename = [](const std::string&) { kill(getpid(), SIGKILL); };
        AddToHistory(dir, SmallRecord(4));
        // Reached only if the hook never fired. _exit skips destructors, so the child can't delete
        // the Scratch folder the parent still needs, and the normal exit makes the signal check
        // below fail.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::vector<HistoryEntry> list = ListHistory(dir);
    ASSERT_EQ(list.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        BattleRecord r;
        std::string error;
        EXPECT_TRUE(ReadRecordFile(list[static_cast<size_t>(i)].path, r, error)) << error;
        EXPECT_EQ(r.seed, static_cast<uint64_t>(i + 1));
    }
    // The next battle still gets its record.
    EXPECT_TRUE(AddToHistory(dir, SmallRecord(5)));
    // Three old records and the new one make four, so the killed attempt does not show up as an
    // entry of its own.
    EXPECT_EQ(ListHistory(dir).size(), 4u);
}

namespace {
ArmyLayout Layout(std::vector<Placement> units) {
    ArmyLayout l;
    l.name = "test";
    l.units = std::move(units);
    return l;
}

// The upgrade level is left at 0 on purpose: FitLayout takes the level from the rules, which the
// last check of the fit test relies on.
Placement Unit(int team, int id, float x, float z) {
    return {team, id, 0, {x, 0, z}, engine::Quaternion::identity()};
}

// Three kinds: 0 costs 100, 1 costs 300 (its class locked), 2 costs 50 per upgrade level + 50.
LayoutRules Rules(bool sandbox, int cash, int cap) {
    LayoutRules r;
    r.sandbox = sandbox;
    r.cash = cash;
    r.cap = r.capB = cap;
    r.hasGrids = true;
    // The limits are x from -10 to 10 and z from -20 to -5 for team A, with team B mirrored on
    // positive z. A unit at z = -10 is therefore inside A's grid and one at z = 10 is not.
    r.gridA = {-10, 10, -20, -5};
    r.gridB = {-10, 10, 5, 20};
    r.allowed = [](int id) { return id != 1; };
    // The price -1 marks an ID that does not exist. The allowed rule accepts such an ID, since it
    // refuses only 1, so the lock check alone would let ID 99 through.
    r.price = [](int id, int upgrade) {
        return id == 0 ? 100 : id == 1 ? 300 : id == 2 ? 50 + 50 * upgrade : -1;
    };
    // Kind 2 stands at level 1, so it costs 50 + 50 * 1 = 100.
    r.upgradeOf = [](int id) { return id == 2 ? 1 : 0; };
    return r;
}
}  // namespace

// Runs FitLayout over a table of limits. Each reason is a piece of text expected in the matching
// leftOut entry, in the order of the refused units. With 250 cash and three units at 100, for
// example, two are kept and the third finds only 50 left. In sandbox mode cash is ignored and the
// cap counts per team, so a cap of 1 still keeps one unit on each side.
TEST(ArmyLayoutFit, KeepsWhatTheLevelAllowsAndSaysWhatWasLeftOut) {
    struct Case {
        const char* name;
        LayoutRules rules;
        std::vector<Placement> units;
        size_t kept;
        std::vector<std::string> reasons;
    };
    const std::vector<Case> cases = {
        {"within cash and cap", Rules(false, 300, 5), {Unit(0, 0, 0, -10), Unit(0, 2, 1, -10)}, 2, {}},
        {"over the cash",
         Rules(false, 250, 5),
         {Unit(0, 0, 0, -10), Unit(0, 0, 1, -10), Unit(0, 0, 2, -10)},
         2,
         {"cash left"}},
        {"over the cap",
         Rules(false, 1000, 2),
         {Unit(0, 0, 0, -10), Unit(0, 0, 1, -10), Unit(0, 0, 2, -10)},
         2,
         {"unit cap of 2"}},
        {"locked class", Rules(false, 1000, 5), {Unit(0, 1, 0, -10), Unit(0, 0, 1, -10)}, 1, {"locked"}},
        {"unknown ID", Rules(false, 1000, 5), {Unit(0, 99, 0, -10)}, 0, {"no such unit"}},
        {"outside the grid",
         Rules(false, 1000, 5),
         {Unit(0, 0, 0, 10), Unit(0, 0, 50, -10)},
         0,
         {"outside the placement grid", "outside the placement grid"}},
        {"team B in a level", Rules(false, 1000, 5), {Unit(1, 0, 0, 10)}, 0, {"level's own"}},
        {"both teams in sandbox, no cash",
         Rules(true, 0, 1),
         {Unit(0, 0, 0, -10), Unit(1, 0, 0, 10), Unit(1, 0, 1, 10)},
         2,
         {"unit cap of 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutFit fit = FitLayout(Layout(c.units), c.rules);
        EXPECT_EQ(fit.kept.size(), c.kept);
        // An assert, because the loop below indexes leftOut by the number of expected reasons.
        ASSERT_EQ(fit.leftOut.size(), c.reasons.size());
        for (size_t i = 0; i < c.reasons.size(); ++i)
            EXPECT_NE(fit.leftOut[i].find(c.reasons[i]), std::string::npos) << fit.leftOut[i];
    }
    // Units come at the player's own upgrade level and are charged for it.
    LayoutFit fit = FitLayout(Layout({Unit(0, 2, 0, -10), Unit(0, 2, 1, -10)}), Rules(false, 150, 5));
    // At level 1 each unit costs 100, so 150 cash pays for one. Charged at the layout's own level
    // 0 they would cost 50 each and both would fit.
    ASSERT_EQ(fit.kept.size(), 1u);
    EXPECT_EQ(fit.kept[0].upgrade, 1);
}

TEST(ArmyLayoutFile, SaveLoadExportImportRoundTrip) {
    Scratch s;
    ArmyLayout layout = Layout({Unit(0, 7, 1.25f, -10.5f), Unit(1, 30, -3, 12)});
    // The name mixes non-ASCII text, a space, slashes and parent-folder steps, so it can't serve
    // as a file name unchanged. It must still come back exactly, because the layouts are compared
    // as JSON with the name included.
    layout.name = "我的军队 ../../etc";
    std::string error;
    ASSERT_TRUE(SaveLayout(layout, error)) << error;
    // The name never turns into a path outside the layouts folder.
    EXPECT_EQ(fs::path(LayoutPathFor(layout.name)).parent_path(), fs::path(LayoutDir()));
    ArmyLayout back;
    ASSERT_TRUE(LoadLayout(layout.name, back, error)) << error;
    EXPECT_EQ(LayoutToJson(back), LayoutToJson(layout));
    const fs::path exported = s.dir() / "shared.json";
    ASSERT_TRUE(WriteLayoutFile(exported.string(), layout, error)) << error;
    ArmyLayout imported;
    ASSERT_TRUE(ReadLayoutFile(exported.string(), imported, error)) << error;
    EXPECT_EQ(LayoutToJson(imported), LayoutToJson(layout));
}

TEST(ArmyLayoutFile, OutsideFilesAreRefusedFieldByField) {
    Scratch s;
    const fs::path bad = s.dir() / "bad.json";
    const std::string good = R"({"format":"armybattle-layout","formatVersion":1,"name":"x","units":[)"
                             R"({"team":"TeamA","id":7,"position":[0,0,-10]}]})";
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    };
    std::string many = R"({"format":"armybattle-layout","formatVersion":1,"units":[)";
    // One unit more than the limit of 2000, each valid by itself, so only the count can cause the
    // refusal.
    for (int i = 0; i < 2001; ++i)
        many += std::string(i ? "," : "") + R"({"team":"TeamA","id":0,"position":[0,0,0]})";
    many += "]}";
    const std::vector<Case> cases = {
        {"wrong format", R"({"format":"armybattle-battle-record","formatVersion":1,"units":[]})", "format"},
        {"units not a list", R"({"format":"armybattle-layout","formatVersion":1,"units":{}})", "units"},
        {"id as text",
         R"({"format":"armybattle-layout","formatVersion":1,"units":[{"team":"TeamA","id":"7","position":[0,0,0]}]})",
         "units[0].id"},
        {"id as float",
         R"({"format":"armybattle-layout","formatVersion":1,"units":[{"team":"TeamA","id":7.5,"position":[0,0,0]}]})",
         "units[0].id"},
        {"team unknown",
         R"({"format":"armybattle-layout","formatVersion":1,"units":[{"team":"TeamC","id":7,"position":[0,0,0]}]})",
         "units[0].team"},
        {"position of two",
         R"({"format":"armybattle-layout","formatVersion":1,"units":[{"team":"TeamA","id":7,"position":[0,0]}]})",
         "units[0].position"},
        {"absurd count", many, "at most 2000"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "not JSON"},
        {"huge file", good + std::string(kMaxLayoutBytes, ' '), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before ReadLayoutFile opens the file.
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << c.text;
        ArmyLayout out;
        std::string error;
        EXPECT_FALSE(ReadLayoutFile(bad.string(), out, error));
        EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
    // A pipe or a folder in place of the file is refused at once, never waited on.
    const fs::path fifo = s.dir() / "pipe.json";
    // Opening a pipe for reading normally blocks until a writer appears. None ever does here, so a
    // reader that opened it without checking its type first would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& odd : {fifo, s.dir()}) {
        ArmyLayout out;
        std::string error;
        EXPECT_FALSE(ReadLayoutFile(odd.string(), out, error));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    // Every syntactically broken document of the JSON corpus, layouts and records alike.
    int seen = 0;
    for (const auto& e : fs::directory_iterator(fs::path(ARMYBATTLE_TEST_DATA) / "json_corpus")) {
        // Only names that begin with n_ are documents a parser must reject; the rest of the corpus
        // is skipped.
        if (e.path().filename().string().rfind("n_", 0) != 0) continue;
        ++seen;
        ArmyLayout layout;
        BattleRecord record;
        std::string error;
        EXPECT_FALSE(ReadLayoutFile(e.path().string(), layout, error)) << e.path();
        EXPECT_FALSE(ReadRecordFile(e.path().string(), record, error)) << e.path();
        EXPECT_NE(error.find(e.path().string()), std::string::npos) << error;
    }
    // Without this count, a corpus folder with no matching files would let the loop pass without
    // checking anything.
    EXPECT_GT(seen, 0) << "the corpus folder was not found";
}

TEST(ArmyLayoutFile, AFileDroppedOnTheWindowIsCheckedAndKept) {
    Scratch s;
    const fs::path good = s.dir() / "friend.json", bad = s.dir() / "bad.json";
    ArmyLayout layout = Layout({Unit(0, 7, 13, -8)});
    layout.name = "friend";
    std::string error;
    ASSERT_TRUE(WriteLayoutFile(good.string(), layout, error)) << error;
    std::ofstream(bad)
        << R"({"format":"armybattle-layout","formatVersion":1,"units":[{"team":"TeamA","id":[]}]})";
    // The bad file goes first, while the layouts folder does not exist yet. Its absence afterwards
    // proves that the refusal wrote nothing.
    EXPECT_EQ(ImportDroppedLayout(bad.string()), "布局文件无效");
    EXPECT_FALSE(fs::exists(LayoutDir())) << "a refused file saves nothing";
    // Outside a placement the layout is kept for later, nothing is placed.
    EXPECT_EQ(ImportDroppedLayout(good.string()), "已导入布局 friend");
    ArmyLayout back;
    ASSERT_TRUE(LoadLayout("friend", back, error)) << error;
    EXPECT_EQ(LayoutToJson(back), LayoutToJson(layout));
}
