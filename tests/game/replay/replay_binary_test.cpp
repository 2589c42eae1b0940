// Records made by real battles of the game binary, played back by it.
#include "replay_binary.h"

#include <gtest/gtest.h>

using namespace replaytest;

namespace {

// What a live battle leaves behind to hold a replay against. record stays empty when the run wrote
// no record, so the callers assert on it first.
struct Live {
    engine::Json dump;  // the script's final `dump battle`
    fs::path record;
    engine::Json recordJson;
};

// Plays one headless battle on the test field and collects its dump and record. The data folder
// carries the seed in its name, so a test that plays several seeds still finds a single record in
// each; the script file is shared and rewritten.
Live PlayLive(const TempDir& tmp, int seed, int units) {
    Live live;
    const fs::path data = tmp.path() / ("data" + std::to_string(seed));
    const fs::path script = tmp.path() / "battle.txt";
    WriteText(script, "load BattleTest\nstep 2\nbattle-start\nbattle-wait 600\ndump battle\n");
    RunResult r = RunGame({"--headless", "--seed", std::to_string(seed), "--units", std::to_string(units),
                           "--data-dir", data.string(), "--script", script.string()},
                          tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    live.dump = LastJsonLine(r.out);
    // The battle inside a replay report has no dump tag, so with the tag left in the two would
    // never be equal.
    live.dump.erase("dump");
    std::vector<fs::path> recs = Records(data);
    EXPECT_EQ(recs.size(), 1u) << "seed " << seed;
    // gtest's ASSERT macros work only in functions that return void, so this one notes the failure
    // and returns early to avoid front() on an empty list.
    if (recs.empty()) return live;
    live.record = recs.front();
    EXPECT_TRUE(engine::ParseJson(apptest::ReadAll(live.record), live.recordJson));
    return live;
}

}  // namespace

TEST(ReplayBinary, EveryRecordedBattleReplaysWithTheSameHashesAndFinalState) {
    TempDir tmp;
    for (int seed : {1, 2, 3, 5, 8, 13}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Seeds 1, 2, 3, 5, 8 and 13 give 5, 6, 7, 4, 7 and 7 as the value of --units.
        Live live = PlayLive(tmp, seed, 4 + seed % 5);
        ASSERT_FALSE(live.record.empty());
        ASSERT_FALSE(live.recordJson["hashes"].empty());
        // Neither seed nor units nor scene is passed, so all of it has to come out of the record.
        RunResult r = RunGame({"--headless", "--replay", live.record.string()}, tmp);
        EXPECT_EQ(r.status, 0) << r.err;
        engine::Json report = LastJsonLine(r.out);
        EXPECT_EQ(report.value("replay", ""), "ok") << r.out;
        // The record holds one hash for each second played, so the number of hashes is also the
        // length of the replay.
        EXPECT_EQ(report.value("seconds", -1), static_cast<int>(live.recordJson["hashes"].size()));
        EXPECT_EQ(report["finalHash"], live.recordJson["finalHash"]);
        // The full dump is compared as well as the hash, so a difference shows which value is off.
        EXPECT_EQ(report["battle"], live.dump);
    }
}

TEST(ReplayBinary, ALevelBattlePlacedByTouchesReplaysTheSame) {
    TempDir tmp;
    // Units placed over several frames, with frames between them and the start;
    // the last one starts from the start button, inside a frame.
    const std::vector<std::string> placements = {
        "touch-world 13 0.05 -8.75\ntouch-world 13 0.05 -5.25\nstep 30\ntouch-world 16 0.05 5.25\nstep 7\n"
        "battle-start\n",
        "touch-world 12 0.05 0\nstep 3\ntouch-world 15 0.05 3\ntouch-world 18 0.05 -3\nstep "
        "11\nbattle-start\n",
        "touch-world 12 0.05 -4\ntouch-world 14 0.05 2\nstep 5\ntouch-world 17 0.05 -1\nclick StartButton\n",
    };
    for (size_t i = 0; i < placements.size(); ++i) {
        SCOPED_TRACE("placement set " + std::to_string(i));
        const fs::path data = tmp.path() / ("level" + std::to_string(i));
        const fs::path script = tmp.path() / "level.txt";
        // Level battles place their units by touches, after choosing the class and the unit by
        // clicks; each set differs in how many frames pass between touches and before the start.
        WriteText(script, "load GamePlay\nstep 2\nclick Ranged\nclick Unit0\n" + placements[i] +
                              "battle-wait 300\ndump battle\n");
        // Seeds 20, 21 and 22, each in a data folder of its own, so that exactly one record can be
        // expected below.
        RunResult live = RunGame({"--headless", "--seed", std::to_string(20 + i), "--data-dir", data.string(),
                                  "--script", script.string()},
                                 tmp);
        ASSERT_EQ(live.status, 0) << live.err;
        engine::Json dump = LastJsonLine(live.out);
        dump.erase("dump");
        std::vector<fs::path> recs = Records(data);
        ASSERT_EQ(recs.size(), 1u);
        RunResult r = RunGame({"--headless", "--replay", recs[0].string()}, tmp);
        EXPECT_EQ(r.status, 0) << r.err;
        engine::Json report = LastJsonLine(r.out);
        EXPECT_EQ(report.value("replay", ""), "ok") << r.out;
        EXPECT_EQ(report["battle"], dump);
    }
}

TEST(ReplayBinary, ASandboxBattleWithBothTeamsPlacedReplaysTheSame) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data", script = tmp.path() / "sandbox.txt";
    // The touches at positive x are for team A, those at negative x for team B.
    WriteText(script,
              "load MainMenu\nstep 3\nclick TongYiBtn\nstep 2\nclick SandboxBtn\nwait 3\nclick Ranged\nclick "
              "Unit0\n"
              "touch-world 13 0.05 -8.75\ntouch-world 16 0.05 5.25\ntouch-world -13 0.05 -2\n"
              "touch-world -16 0.05 3\nstep 3\nbattle-start\nbattle-wait 300\ndump battle\n");
    RunResult live =
        RunGame({"--headless", "--seed", "4", "--data-dir", data.string(), "--script", script.string()}, tmp);
    ASSERT_EQ(live.status, 0) << live.err;
    engine::Json dump = LastJsonLine(live.out);
    dump.erase("dump");
    std::vector<fs::path> recs = Records(data);
    ASSERT_EQ(recs.size(), 1u);
    engine::Json record;
    ASSERT_TRUE(engine::ParseJson(apptest::ReadAll(recs[0]), record));
    // The replay below is given no sandbox option, so the record must carry the mode.
    EXPECT_TRUE(record["sandbox"].get<bool>());
    RunResult r = RunGame({"--headless", "--replay", recs[0].string()}, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    engine::Json report = LastJsonLine(r.out);
    EXPECT_EQ(report.value("replay", ""), "ok");
    EXPECT_EQ(report["battle"], dump);
}

TEST(ReplayBinary, ReplayLeavesTheDataFolderAlone) {
    TempDir tmp;
    Live live = PlayLive(tmp, 4, 5);
    ASSERT_FALSE(live.record.empty());
    // The record lies in a folder directly under the data folder, so its parent's parent is the
    // data folder itself.
    const fs::path data = live.record.parent_path().parent_path();
    const std::string saveBefore = apptest::ReadAll(data / "SavedGame.json");
    // Here the replay is pointed at the folder of the live battle, where a stray write would show;
    // the replays in the tests above are given no data folder.
    RunResult r = RunGame({"--headless", "--data-dir", data.string(), "--replay", live.record.string()}, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    // No second record and the save as it was: the replay played in a scratch folder.
    EXPECT_EQ(Records(data).size(), 1u);
    EXPECT_EQ(apptest::ReadAll(data / "SavedGame.json"), saveBefore);
}

TEST(ReplayBinary, AChangedPlacementIsADesyncAtTheFirstSecondNamingThatUnit) {
    TempDir tmp;
    Live live = PlayLive(tmp, 6, 6);
    ASSERT_FALSE(live.record.empty());
    engine::Json changed = live.recordJson;
    // Unit 0 starts 1.0 further along x while the hashes stay those of the battle as played.
    changed["placements"][0]["position"][0] = changed["placements"][0]["position"][0].get<double>() + 1.0;
    const fs::path edited = tmp.path() / "edited.json";
    WriteText(edited, engine::DumpJson(changed));
    RunResult r = RunGame({"--headless", "--replay", edited.string()}, tmp);
    // Exit status 1 is a replay that ran and differed; 0 is agreement, and 2 is a record that was
    // refused.
    EXPECT_EQ(r.status, 1) << r.err;
    engine::Json report = LastJsonLine(r.out);
    EXPECT_EQ(report.value("replay", ""), "desync");
    // The first hash belongs to second 1, and a moved start already shows there.
    EXPECT_EQ(report.value("second", -1), 1);
    EXPECT_EQ(report["unit"].value("index", -1), 0);
    EXPECT_NE(r.err.find("second 1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("#0"), std::string::npos) << r.err;
}

TEST(ReplayBinary, WindowAndHeadlessReplaysAgree) {
    TempDir tmp;
    Live live = PlayLive(tmp, 9, 4);
    ASSERT_FALSE(live.record.empty());
    RunResult headless = RunGame({"--headless", "--replay", live.record.string()}, tmp);
    // SDL's offscreen and dummy drivers let the window path run on a machine without a display or
    // sound device.
    RunResult window =
        RunGame({"--window", "640x480", "--replay", live.record.string()}, tmp,
                // Mesa's software driver leaves one allocation behind (see the render tests).
                {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(headless.status, 0) << headless.err;
    EXPECT_EQ(window.status, 0) << window.err;
    EXPECT_EQ(window.err.find("running headless"), std::string::npos)
        << "no window was opened: " << window.err;
    // The two report lines are compared whole, so drawing the battle must not change any value in
    // them, the final hash included.
    EXPECT_EQ(LastJsonLine(window.out), LastJsonLine(headless.out));
}

TEST(ReplayBinary, BadRecordsAreRefusedWithTheFileAndFieldNamed) {
    TempDir tmp;
    Live live = PlayLive(tmp, 10, 4);
    ASSERT_FALSE(live.record.empty());
    const std::string text = apptest::ReadAll(live.record);
    // make builds the file's text when its turn comes, and mentions is what the error must name:
    // the field, or the kind of fault when nothing could be parsed.
    struct Case {
        const char* name;
        std::function<std::string()> make;
        const char* mentions;
    };
    // Works on a copy, so each case starts from the good record and no edit reaches the next.
    auto edit = [&](const std::function<void(engine::Json&)>& f) {
        engine::Json j = live.recordJson;
        f(j);
        return engine::DumpJson(j);
    };
    const std::vector<Case> cases = {
        {"other content",
         [&] { return edit([](engine::Json& j) { j["contentDigest"] = std::string(64, 'a'); }); },
         "contentDigest"},
        {"a later format version", [&] { return edit([](engine::Json& j) { j["formatVersion"] = 3; }); },
         "formatVersion"},
        {"no format version zero", [&] { return edit([](engine::Json& j) { j["formatVersion"] = 0; }); },
         "formatVersion"},
        {"a draw in a version 1 record",
         [&] {
             // Both changes are needed: a draw is a valid winner in version 2, and only the older
             // version number makes it wrong.
             return edit([](engine::Json& j) {
                 j["formatVersion"] = 1;
                 j["result"]["winner"] = "draw";
             });
         },
         "result.winner"},
        {"a speed factor in a version 1 record",
         [&] {
             // A fourth number in a run of frames is the player's speed factor, which version 1
             // does not have. 0.25 itself is a valid factor, so the version alone is at fault.
             return edit([](engine::Json& j) {
                 j["formatVersion"] = 1;
                 j["frames"][0].push_back(0.25);
             });
         },
         "frames[0]"},
        {"a speed factor above 1",
         [&] { return edit([](engine::Json& j) { j["frames"][0].push_back(2.0); }); }, "frames[0]"},
        {"truncated", [&] { return text.substr(0, text.size() / 2); }, "not JSON"},
        {"garbage",
         [] {
             // The length is given and leaves out the closing zero that sizeof counts.
             const char bytes[] = "\x89PNG\r\n\x1a\n\xff\xfe garbage";
             return std::string(bytes, sizeof bytes - 1);
         },
         "not JSON"},
        {"empty", [] { return std::string(); }, "not JSON"},
        {"wrong type", [&] { return edit([](engine::Json& j) { j["seed"] = "seven"; }); }, "seed"},
        {"unknown unit", [&] { return edit([](engine::Json& j) { j["placements"][0]["id"] = -3; }); },
         "placements[0].id"},
        {"position far off",
         [&] { return edit([](engine::Json& j) { j["placements"][1]["position"][2] = 1e30; }); },
         "placements[1].position"},
        {"absurd frame count",
         [&] { return edit([](engine::Json& j) { j["frames"][0][2] = 1000000000000LL; }); }, "frames[0]"},
        {"path in a field", [&] { return edit([](engine::Json& j) { j["scene"] = "/etc/passwd"; }); },
         "scene"},
        {"deep nesting", [] { return std::string(5000, '[') + std::string(5000, ']'); }, "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bad = tmp.path() / "bad.json";
        WriteText(bad, c.make());
        RunResult r = RunGame({"--headless", "--replay", bad.string()}, tmp);
        // Status 2 for all of them, with the path on stderr, so a caller can tell a refused record
        // from a desync, which gives 1.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(bad.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    }
    // Oversized: refused from its size, before anything is read.
    const fs::path huge = tmp.path() / "huge.json";
    { std::ofstream(huge) << "{"; }
    // (64 << 20) + 1 is 67108865 bytes, one more than 64 MiB. resize_file sets the size without
    // the test writing that much.
    fs::resize_file(huge, (64u << 20) + 1);
    RunResult r = RunGame({"--headless", "--replay", huge.string()}, tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("larger than"), std::string::npos) << r.err;
    // A file that is not there ends like a bad one: status 2 and its name in the message.
    RunResult missing = RunGame({"--headless", "--replay", (tmp.path() / "none.json").string()}, tmp);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.json"), std::string::npos) << missing.err;
}

namespace {

// Sets units out in rows of four, 2.5 apart, from x = -4 to 3.5. Further rows go away from the
// middle of the field: with z -12 the unit k = 4 stands at x -4, z -14.5, and with z 12 at z 14.5.
// The team argument only labels the units; it does not choose the side.
engine::Json TeamLayout(const char* team, const std::vector<int>& ids, float z) {
    engine::Json units = engine::Json::array();
    for (size_t k = 0; k < ids.size(); ++k) {
        const float x = static_cast<float>(k % 4) * 2.5f - 4.0f;
        const float dz = static_cast<float>(k / 4) * 2.5f * (z > 0 ? 1.0f : -1.0f);
        units.push_back({{"team", team}, {"id", ids[k]}, {"position", {x, 0, z + dz}}});
    }
    return {{"format", "armybattle-layout"}, {"formatVersion", 1}, {"units", units}};
}

engine::Json BatchOf(const std::vector<engine::Json>& battles) {
    return {{"format", "armybattle-batch"}, {"battles", battles}};
}

}  // namespace

TEST(BatchBinary, LinesEqualTheSameBattlesRunOneByOne) {
    TempDir tmp;
    const std::vector<int> kinds = {7, 0, 4, 22, 17, 18, 10};
    std::vector<engine::Json> battles;
    for (int s = 1; s <= 6; ++s) {
        // The sizes vary with s: 3 against 3 for s = 1, 5 against 2 for s = 3. Neither slice goes
        // past the fifth kind, so the list of seven is long enough.
        std::vector<int> a(kinds.begin(), kinds.begin() + 2 + s % 4),
            b(kinds.begin() + 1, kinds.begin() + 3 + s % 3);
        battles.push_back({{"name", "m" + std::to_string(s)},
                           {"seed", s * 11},
                           {"teamA", TeamLayout("TeamA", a, -12)},
                           {"teamB", TeamLayout("TeamB", b, 12)}});
    }
    const fs::path all = tmp.path() / "all.json";
    WriteText(all, engine::DumpJson(BatchOf(battles)));
    // Three jobs for six battles, so battles run side by side; the single runs below are the
    // measure for them.
    RunResult together = RunGame({"--headless", "--batch", all.string(), "--jobs", "3"}, tmp);
    ASSERT_EQ(together.status, 0) << together.err;
    std::vector<engine::Json> lines;
    for (const std::string& l : apptest::Lines(together.out)) {
        engine::Json j;
        ASSERT_TRUE(engine::ParseJson(l, j)) << l;
        lines.push_back(j);
    }
    ASSERT_EQ(lines.size(), battles.size());
    for (size_t i = 0; i < battles.size(); ++i) {
        SCOPED_TRACE(battles[i]["name"].get<std::string>());
        EXPECT_EQ(lines[i]["battle"], i) << "lines come in list order";
        // Errors could be equal in both runs too, so each battle must first have a winner.
        EXPECT_TRUE(lines[i]["result"] == "TeamA" || lines[i]["result"] == "TeamB") << lines[i];
        const fs::path one = tmp.path() / "one.json";
        WriteText(one, engine::DumpJson(BatchOf({battles[i]})));
        RunResult alone = RunGame({"--headless", "--batch", one.string(), "--jobs", "1"}, tmp);
        ASSERT_EQ(alone.status, 0) << alone.err;
        engine::Json single = LastJsonLine(alone.out);
        // battle is the place in the list, 0 when run alone but i here, so it is left out of the
        // comparison.
        single.erase("battle");
        engine::Json mine = lines[i];
        mine.erase("battle");
        EXPECT_EQ(mine, single);
    }
}

TEST(BatchBinary, BadListsAreRefusedWithExitTwo) {
    TempDir tmp;
    const fs::path list = tmp.path() / "list.json";
    // One unit a side is enough to be playable; the broken battles below are copies of it with one
    // field changed.
    engine::Json good = {
        {"seed", 1}, {"teamA", TeamLayout("TeamA", {0}, -12)}, {"teamB", TeamLayout("TeamB", {0}, 12)}};
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    };
    engine::Json noSeed = good, pathLayout = good, negSeed = good;
    noSeed.erase("seed");
    pathLayout["teamB"] = "/etc/passwd";
    negSeed["seed"] = -1;
    const std::vector<Case> cases = {
        {"not JSON", "{\"format\":", "not JSON"},
        {"no seed", engine::DumpJson(BatchOf({noSeed})), "battles[0].seed"},
        {"negative seed", engine::DumpJson(BatchOf({negSeed})), "battles[0].seed"},
        {"a path for a layout", engine::DumpJson(BatchOf({good, pathLayout})), "battles[1].teamB"},
        {"wrong format", R"({"format":"armybattle-layout","battles":[]})", "format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(list, c.text);
        RunResult r = RunGame({"--headless", "--batch", list.string()}, tmp);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(list.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        // In the fourth case a good battle comes before the bad one, yet no line is printed: the
        // whole list is checked before a battle is played.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    RunResult windowed = RunGame({"--batch", list.string()}, tmp);
    EXPECT_EQ(windowed.status, 2);
}

TEST(LayoutImportBinary, AGoodLayoutIsSavedABadOneRefusedWithTheDataFolderIntact) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data";
    fs::create_directories(data);
    // This text must come through both imports byte for byte.
    WriteText(data / "SavedGame.json", "{\"kept\": true}");
    const fs::path file = tmp.path() / "friend.json";
    engine::Json layout = TeamLayout("TeamA", {7, 0, 4}, -12);
    layout["name"] = "friend";
    WriteText(file, engine::DumpJson(layout));
    RunResult ok = RunGame({"--data-dir", data.string(), "--import-layout", file.string()}, tmp);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(fs::exists(data / "Layouts" / "friend.json"));

    // The name stays friend, so this import aims at the file the good one has just made.
    layout["units"][1]["id"] = "seven";
    WriteText(file, engine::DumpJson(layout));
    RunResult bad = RunGame({"--data-dir", data.string(), "--import-layout", file.string()}, tmp);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find(file.string()), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("units[1].id"), std::string::npos) << bad.err;
    EXPECT_EQ(apptest::ReadAll(data / "SavedGame.json"), "{\"kept\": true}");
    // A default-made iterator marks the end, so the distance is the number of entries: the good
    // layout alone, with no half-written file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "Layouts"), fs::directory_iterator()), 1);
}

namespace {

// Plays a script and returns its record, the live final `dump battle` and the record's JSON.
Live PlayScript(const TempDir& tmp, const std::string& name, const std::string& script,
                std::vector<std::string> options) {
    Live live;
    // name becomes part of a folder and a file name, so it may hold spaces but no slash, and two
    // cases in a test must not share one or a folder would hold two records.
    const fs::path data = tmp.path() / ("data-" + name), file = tmp.path() / (name + ".txt");
    // The script must end with a newline, since the last command is appended to it directly;
    // coming last makes its answer the last JSON line.
    WriteText(file, script + "dump battle\n");
    options.insert(options.end(), {"--headless", "--data-dir", data.string(), "--script", file.string()});
    RunResult r = RunGame(options, tmp);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    live.dump = LastJsonLine(r.out);
    live.dump.erase("dump");
    std::vector<fs::path> recs = Records(data);
    EXPECT_EQ(recs.size(), 1u) << name;
    if (recs.empty()) return live;
    live.record = recs.back();
    EXPECT_TRUE(engine::ParseJson(apptest::ReadAll(live.record), live.recordJson));
    return live;
}

// An ASSERT here leaves only this function, so the caller goes on to its next case.
void ExpectReplaysTheSame(const TempDir& tmp, const Live& live) {
    ASSERT_FALSE(live.record.empty());
    RunResult r = RunGame({"--headless", "--replay", live.record.string()}, tmp);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    engine::Json report = LastJsonLine(r.out);
    EXPECT_EQ(report.value("replay", ""), "ok") << r.out;
    EXPECT_EQ(report["battle"], live.dump);
}

}  // namespace

TEST(ReplayBinary, ScriptedSetUpsReplayWhateverRanBeforeTheStart) {
    // Frames before the start once left their mark in the physics world: these
    // desynced at seconds 17 to 28.
    TempDir tmp;
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> options;
    };
    // The first three differ only in the frames run before the start: 30, 1 and 300. The rest vary
    // the frame lengths, the thread count, a press and release in different frames, and a scene
    // chosen by option instead of by script.
    const std::vector<Case> cases = {
        {"spawn 200, step 30", "battle-spawn 200\nstep 30\nbattle-start\nbattle-wait 600\n", {"--seed", "5"}},
        {"spawn 200, step 1", "battle-spawn 200\nstep 1\nbattle-start\nbattle-wait 600\n", {"--seed", "5"}},
        {"spawn 200, step 300",
         "battle-spawn 200\nstep 300\nbattle-start\nbattle-wait 600\n",
         {"--seed", "5"}},
        {"spawn 60, uneven frames, one thread",
         "battle-spawn 60\nstep-jitter 45 3 40 9\nbattle-start\nstep-jitter 400 4 50 2\nbattle-wait 600\n",
         {"--seed", "8", "--threads", "1"}},
        {"a level started by a press and a later release on 开战, as a mouse clicks",
         "load GamePlay\nstep 2\nclick Ranged\nclick Unit0\ntouch-world 12 0.05 -4\ntouch-world 14 0.05 2\n"
         "step 5\ntouch-world 17 0.05 -1\npress 1200 47\nstep 2\nrelease\nbattle-wait 300\n",
         {"--seed", "21"}},
        {"test field by option, step 120",
         "step 120\nbattle-start\nbattle-wait 600\n",
         {"--seed", "3", "--scene", "BattleTest", "--units", "120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's options go to the live run alone; the replay gets only the record, so seed
        // and scene must come from it and the thread count must not matter.
        ExpectReplaysTheSame(tmp, PlayScript(tmp, c.name, c.script, c.options));
    }
}

TEST(ReplayBinary, ALevelPlayedWithSpeedChangesPausesAndThePauseMenuReplaysTheSame) {
    TempDir tmp;
    // Speeds above and below 1, a pause, uneven frames, the menu opened and closed with escape,
    // and a tap and a key: all of it happens after StartButton, once the battle is under way.
    const std::string script =
        "load GamePlay\nstep 2\nclick Ranged\nclick Unit0\ntouch-world 12 0.05 -4\ntouch-world 14 0.05 2\n"
        "step 5\ntouch-world 17 0.05 -1\nclick StartButton\nstep 20\nspeed 4\nstep 100\nspeed pause\n"
        "step 50\nspeed resume\nspeed 0.25\nstep-jitter 80 5 40 3\nspeed 2\nkey escape\nstep 30\n"
        "key escape\ntap 640 360\nkey w 20\nspeed 1\nbattle-wait 300\n";
    Live live = PlayScript(tmp, "level", script, {"--seed", "21", "--window", "1920x1080"});
    // The pause and slow motion are in the record as the player's speed factor.
    bool paused = false, slow = false;
    // A run of frames has three numbers, or four when it carries a speed factor. 0 and 0.25 are
    // exact in binary, so == is enough. Speeds 2 and 4 are not looked for: a factor of 2 is
    // refused when a record is read.
    for (const engine::Json& run : live.recordJson["frames"]) {
        if (run.size() == 4) paused = paused || run[3].get<double>() == 0.0;
        if (run.size() == 4) slow = slow || run[3].get<double>() == 0.25;
    }
    EXPECT_TRUE(paused);
    EXPECT_TRUE(slow);
    EXPECT_EQ(live.recordJson["formatVersion"], 2);
    ExpectReplaysTheSame(tmp, live);
}

TEST(ReplayBinary, ADrawIsRecordedListedAndReplayedAsADraw) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data";
    // Two melee Dragons in a sandbox: fliers out of each other's reach, which
    // the rules leave to the no-damage draw.
    const fs::path play = tmp.path() / "draw.txt";
    // One unit 29 goes on each side, the second at negative x on team B's half.
    WriteText(play,
              "load MainMenu\nstep 3\nclick TongYiBtn\nstep 2\nclick SandboxBtn\nwait 3\nclick Ranged\n"
              "pick 29\ntouch-world 15 0.05 0\ntouch-world -15 0.05 0\nbattle-start\nbattle-wait 120\n");
    RunResult live =
        RunGame({"--headless", "--seed", "3", "--data-dir", data.string(), "--script", play.string()}, tmp);
    ASSERT_EQ(live.status, 0) << live.err << live.out;
    // Stops here if somebody won, since the rest would then say nothing about draws.
    ASSERT_NE(live.out.find("\"winner\":\"draw\""), std::string::npos) << live.out;
    std::vector<fs::path> recs = Records(data);
    ASSERT_EQ(recs.size(), 1u);
    engine::Json record;
    ASSERT_TRUE(engine::ParseJson(apptest::ReadAll(recs[0]), record));
    EXPECT_EQ(record["result"]["winner"], "draw");
    RunResult r = RunGame({"--headless", "--replay", recs[0].string()}, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    engine::Json report = LastJsonLine(r.out);
    EXPECT_EQ(report.value("replay", ""), "ok") << r.out;
    EXPECT_EQ(report.value("winner", ""), "draw");
    // Compared exactly, not within a tolerance: the replay has to reach the draw at the same
    // moment.
    EXPECT_EQ(report["duration"], record["result"]["duration"]);
    EXPECT_TRUE(report["battle"].value("BattleDrawn", false));
    // The history lists it as drawn.
    const fs::path script = tmp.path() / "h.txt";
    WriteText(script, "load BattleHistory\nstep 2\ndump ui\n");
    RunResult h = RunGame({"--headless", "--data-dir", data.string(), "--script", script.string()}, tmp);
    EXPECT_NE(h.out.find("平局"), std::string::npos) << h.out;
}

TEST(ReplayBinary, ARecordThatClaimsWhatTheBattleDidNotIsADesyncNamingTheField) {
    TempDir tmp;
    Live live = PlayLive(tmp, 7, 6);
    ASSERT_FALSE(live.record.empty());
    // The last case below edits the hashes at index 1, so the battle must be long enough to have
    // them.
    ASSERT_GE(live.recordJson["hashes"].size(), 3u);
    struct Case {
        const char* name;
        std::function<void(engine::Json&)> edit;
        const char* mentions;  // in the report's reason
    };
    // Placements, frames and seed are untouched, so the battle itself plays as before; what
    // differs is the claim about it, and that alone must end in a desync with status 1.
    const std::vector<Case> cases = {
        {"duration",
         [](engine::Json& j) { j["result"]["duration"] = j["result"]["duration"].get<double>() + 0.5; },
         "result.duration"},
        {"winner",
         [](engine::Json& j) {
             // Turned round according to who won, so the claim is false whichever side it was.
             j["result"]["winner"] = j["result"]["winner"] == "TeamA" ? "TeamB" : "TeamA";
         },
         "result.winner"},
        {"draw claimed", [](engine::Json& j) { j["result"]["winner"] = "draw"; }, "result.winner"},
        {"survivors",
         [](engine::Json& j) {
             j["statistics"]["TeamACount"] = j["statistics"]["TeamACount"].get<int>() + 1;
         },
         "statistics.TeamACount"},
        {"army size",
         [](engine::Json& j) {
             j["statistics"]["TeamBTotal"] = j["statistics"]["TeamBTotal"].get<int>() + 3;
         },
         "statistics.TeamBTotal"},
        {"per-unit hashes emptied", [](engine::Json& j) { j["hashes"][1]["units"] = ""; }, "per-unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Json edited = live.recordJson;
        c.edit(edited);
        const fs::path file = tmp.path() / "edited.json";
        WriteText(file, engine::DumpJson(edited));
        RunResult r = RunGame({"--headless", "--replay", file.string()}, tmp);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        engine::Json report = LastJsonLine(r.out);
        EXPECT_EQ(report.value("replay", ""), "desync") << r.out;
        // The whole report is searched as text, so the name may stand in any of its fields.
        EXPECT_NE(engine::DumpJson(report).find(c.mentions), std::string::npos) << r.out;
    }
}

TEST(ReplayBinary, AVersionOneRecordStillReplays) {
    TempDir tmp;
    Live live = PlayLive(tmp, 3, 5);
    ASSERT_FALSE(live.record.empty());
    // A run with a fourth number is refused in version 1, so the record can be relabelled only if
    // it has none.
    for (const engine::Json& run : live.recordJson["frames"]) ASSERT_EQ(run.size(), 3u);
    engine::Json old = live.recordJson;
    old["formatVersion"] = 1;
    const fs::path file = tmp.path() / "v1.json";
    WriteText(file, engine::DumpJson(old));
    RunResult r = RunGame({"--headless", "--replay", file.string()}, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LastJsonLine(r.out).value("replay", ""), "ok") << r.out;
}

TEST(BatchBinary, DrawsUnplayableUnitsAndErrorsAreReportedWithTheExitStatus) {
    TempDir tmp;
    auto unit = [](const char* team, int id, float x, float z) {
        return engine::Json{{"team", team}, {"id", id}, {"position", {x, 0, z}}};
    };
    auto layout = [](std::vector<engine::Json> units) {
        return engine::Json{{"format", "armybattle-layout"}, {"formatVersion", 1}, {"units", units}};
    };
    auto battle = [](const char* name, engine::Json a, engine::Json b) {
        // maxSeconds is far beyond the minute a draw takes, so the two ends can be told apart.
        return engine::Json{{"name", name}, {"seed", 1}, {"maxSeconds", 400}, {"teamA", a}, {"teamB", b}};
    };
    // Two melee dragons never reach each other: the battle is drawn a minute in.
    engine::Json dragons =
        battle("dragons", layout({unit("TeamA", 29, 0, -12)}), layout({unit("TeamB", 29, 0, 12)}));
    const fs::path drawn = tmp.path() / "drawn.json";
    WriteText(drawn, engine::DumpJson(BatchOf({dragons})));
    RunResult d = RunGame({"--headless", "--batch", drawn.string()}, tmp);
    EXPECT_EQ(d.status, 0) << d.err;
    engine::Json line = LastJsonLine(d.out);
    EXPECT_EQ(line.value("result", ""), "draw") << d.out;
    EXPECT_NEAR(line.value("duration", 0.0), 60.0, 0.05);
    // It stops at the draw's result, not at maxSeconds.
    EXPECT_LT(line.value("frames", 0), 62 * 60);

    struct Case {
        const char* name;
        engine::Json battle;
        const char* mentions;
    };
    // These faults come to light for a single battle and not when the list is read, so they give
    // an error line and status 1 instead of refusing the list with 2.
    const std::vector<Case> cases = {
        {"unknown unit",
         battle("unknown", layout({unit("TeamA", 99, 0, -12)}), layout({unit("TeamB", 7, 0, 12)})),
         "teamA.units[0].id"},
        {"beyond the field at +400",
         battle("far", layout({unit("TeamA", 7, 0, -12)}),
                layout({unit("TeamB", 7, 0, 12), unit("TeamB", 7, 0, 400)})),
         "teamB.units[1].position: no walkable ground within 10 m of (0, 0, 400)"},
        {"beyond the field at -400",
         battle("far", layout({unit("TeamA", 7, 0, -400)}), layout({unit("TeamB", 7, 0, 12)})),
         "teamA.units[0].position: no walkable ground within 10 m of (0, 0, -400)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path list = tmp.path() / "list.json";
        // The drawn battle goes first and must still be reported beside the failing one.
        WriteText(list, engine::DumpJson(BatchOf({dragons, c.battle})));
        RunResult r = RunGame({"--headless", "--batch", list.string(), "--jobs", "2"}, tmp);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        std::vector<std::string> lines = apptest::Lines(r.out);
        engine::Json first, second;
        for (const std::string& l : lines) {
            engine::Json j;
            // Lines without a battle number are skipped, and the rest are told apart by it, not by
            // their order.
            if (!engine::ParseJson(l, j) || !j.is_object() || !j.contains("battle")) continue;
            (j["battle"] == 0 ? first : second) = j;
        }
        EXPECT_EQ(first.value("result", ""), "draw");
        EXPECT_EQ(second.value("result", ""), "error") << r.out;
        EXPECT_NE(second.value("error", std::string()).find(c.mentions), std::string::npos) << r.out;
    }
}
