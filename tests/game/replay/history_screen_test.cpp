// The "战斗记录" screen and the placement's layout slots, driven through the
// game binary's script driver.
#include <gtest/gtest.h>

#include <functional>

#include "replay_binary.h"

using namespace replaytest;

namespace {

// Level 1: three archers on the team-A grid, placed by touches.
const char* kPlaceThree =
    "load GamePlay\nstep 2\nclick Ranged\nclick Unit0\n"
    "touch-world 13 0.05 -8.75\ntouch-world 13 0.05 -5.25\ntouch-world 16 0.05 5.25\nstep 2\n";

// Takes the lines of the output that parse as JSON and drops the rest without a word; the order is
// kept, since Dump counts on it.
std::vector<engine::Json> Answers(const std::string& out) {
    std::vector<engine::Json> all;
    for (const std::string& l : apptest::Lines(out)) {
        engine::Json j;
        if (engine::ParseJson(l, j)) all.push_back(j);
    }
    return all;
}

// nth goes down only on a line that matches, as && stops earlier otherwise: with nth 1 the first
// match takes it to 0 and the second is returned. No such dump gives a null value.
engine::Json Dump(const std::vector<engine::Json>& answers, const std::string& what, int nth = 0) {
    for (const engine::Json& a : answers)
        if (a.is_object() && a.value("dump", "") == what && nth-- == 0) return a;
    return engine::Json();
}

// Texts are taken whether or not their element is active; ReplayMessage below does check that.
std::vector<std::string> UiTexts(const engine::Json& ui) {
    std::vector<std::string> out;
    for (const engine::Json& e : ui["elements"])
        if (e.contains("text") && e["text"].is_string()) out.push_back(e["text"].get<std::string>());
    return out;
}

}  // namespace

TEST(HistoryScreen, ListsTheBattleAndRetryPlacesTheSameTeamA) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data", script = tmp.path() / "s.txt";
    // Two ui dumps come out, the main menu as number 0 and the history as number 1, and a single
    // battle dump after Retry.
    WriteText(script, std::string(kPlaceThree) +
                          "battle-start\nbattle-wait 300\nstep 3\nload MainMenu\nstep 3\ndump ui\n"
                          "load BattleHistory\nstep 3\ndump ui\nclick Retry\nstep 5\ndump battle\n");
    RunResult r =
        RunGame({"--headless", "--seed", "4", "--data-dir", data.string(), "--script", script.string()}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<engine::Json> a = Answers(r.out);
    bool menuButton = false;
    // Kept in a variable because the loop walks a reference into it; a temporary from Dump would
    // be gone before the first turn.
    const engine::Json menu = Dump(a, "ui", 0);
    for (const engine::Json& e : menu["elements"])
        menuButton = menuButton || (e.value("name", "") == "HistoryBtn" && e.value("text", "") == "战斗记录");
    EXPECT_TRUE(menuButton) << "the main menu has no 战斗记录 button";
    std::vector<std::string> texts = UiTexts(Dump(a, "ui", 1));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "战斗记录"), texts.end());
    bool row = false;
    // Both parts must be in one text: the level, and the three archers placed against two enemies.
    for (const std::string& t : texts)
        row = row || (t.find("关卡 1") != std::string::npos && t.find("3 对 2") != std::string::npos);
    EXPECT_TRUE(row) << "no row for the level battle";
    engine::Json battle = Dump(a, "battle");
    // The defaults -1 and true are wrong answers, so a field that is absent fails the test.
    EXPECT_EQ(battle.value("TeamACount", -1), 3);
    EXPECT_FALSE(battle.value("BattleStarted", true));
}

namespace {
// Only an active message counts, so text in a hidden element reads as no message.
std::string ReplayMessage(const engine::Json& ui) {
    for (const engine::Json& e : ui["elements"])
        if (e.value("name", "") == "ReplayMessage" && e.value("active", false))
            return e.value("text", std::string());
    return {};
}

// The scene as dumped, less the line that tells how the replay went.
engine::Json WithoutReplayMessage(engine::Json scene) {
    // A std::function, because a lambda held by auto cannot call itself by name and the objects
    // nest through children.
    std::function<void(engine::Json&)> strip = [&](engine::Json& objects) {
        for (auto it = objects.begin(); it != objects.end();) {
            if (it->value("name", "") == "ReplayMessage") {
                // erase gives the next element, so this branch must not step forward as well or it
                // would skip one.
                it = objects.erase(it);
                continue;
            }
            if (it->contains("children")) strip((*it)["children"]);
            ++it;
        }
    };
    if (scene.contains("objects")) strip(scene["objects"]);
    return scene;
}
}  // namespace

TEST(HistoryScreen, ReplayPlaysInTheGameItselfAndLeavesTheGameAsItWas) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data", script = tmp.path() / "s.txt";
    // Save and scene are dumped once before the first Replay and once after it, which gives the
    // pairs 0 and 1 compared below; the second press is judged by its message.
    WriteText(script,
              "load BattleTest\nstep 2\nbattle-start\nbattle-wait 300\nload BattleHistory\nstep 2\n"
              "dump save\ndump scene\nclick Replay\nstep 2\ndump ui\ndump save\ndump scene\n"
              "click Replay\nstep 2\ndump ui\n");
    RunResult r = RunGame(
        {"--headless", "--units", "4", "--data-dir", data.string(), "--script", script.string()}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<engine::Json> a = Answers(r.out);
    // Said in the frame after the press: the replay ran between two frames.
    EXPECT_NE(ReplayMessage(Dump(a, "ui", 0)).find("回放结束：与记录一致"), std::string::npos) << r.out;
    EXPECT_NE(ReplayMessage(Dump(a, "ui", 1)).find("回放结束：与记录一致"), std::string::npos)
        << "a second replay in the same game agrees too";
    EXPECT_EQ(Dump(a, "save", 0), Dump(a, "save", 1)) << "the replay changed the game's save";
    EXPECT_EQ(WithoutReplayMessage(Dump(a, "scene", 0)), WithoutReplayMessage(Dump(a, "scene", 1)))
        << "the replay changed the game's scene";
    EXPECT_EQ(Records(data).size(), 1u) << "the replay added no record of its own";
}

TEST(LayoutSlots, SaveASlotThenLoadItIntoAFreshPlacement) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data", script = tmp.path() / "s.txt";
    // The slot button saves under the name 布局2, so the layout-load command at the end reads what
    // LayoutSave2 wrote. Each load of GamePlay starts an empty placement, so the counts of 3 can
    // only come from the layout.
    WriteText(script,
              std::string(kPlaceThree) +
                  "click LayoutSave2\nstep 1\nload GamePlay\nstep 2\nclick LayoutLoad2\nstep 2\ndump battle\n"
                  "dump ui\nload GamePlay\nstep 2\nlayout-load 布局2\nstep 2\ndump battle\n");
    RunResult r = RunGame({"--headless", "--data-dir", data.string(), "--script", script.string()}, tmp);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<engine::Json> a = Answers(r.out);
    EXPECT_EQ(Dump(a, "battle", 0).value("TeamACount", -1), 3);
    EXPECT_EQ(Dump(a, "battle", 1).value("TeamACount", -1), 3);
    std::vector<std::string> texts = UiTexts(Dump(a, "ui"));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "已放置 3 个单位"), texts.end());
    EXPECT_TRUE(fs::exists(data / "Layouts"));
}

TEST(LayoutSlots, ALayoutBeyondTheLevelPlacesWhatFitsAndSaysWhatWasLeftOut) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data", script = tmp.path() / "s.txt", file = tmp.path() / "big.json";
    // Forty archers and a locked tank class unit: more than level 1's cash and cap.
    engine::Json units = engine::Json::array();
    // First in the list, so the report calls it unit 1: its count starts at 1, not 0.
    units.push_back({{"team", "TeamA"}, {"id", 18}, {"position", {12, 0.05, 0}}});
    // Columns of eight: k / 8 is a whole number, so k = 39 stands at x = 12 + 4 x 2.5 = 22 and z =
    // -8 + 7 x 2 = 6.
    for (int k = 0; k < 40; ++k)
        units.push_back(
            {{"team", "TeamA"}, {"id", 0}, {"position", {12 + (k / 8) * 2.5, 0.05, -8 + (k % 8) * 2.0}}});
    units.push_back({{"team", "TeamA"}, {"id", 0}, {"position", {-24, 0.05, 0}}});  // on team B's grid
    WriteText(file,
              engine::DumpJson({{"format", "armybattle-layout"}, {"formatVersion", 1}, {"units", units}}));
    WriteText(script, "load GamePlay\nstep 2\nlayout-import " + file.string() +
                          "\nlayout-load imported\nstep 2\ndump battle\n");
    RunResult r = RunGame({"--headless", "--data-dir", data.string(), "--script", script.string()}, tmp);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<engine::Json> a = Answers(r.out);
    engine::Json fit;
    for (const engine::Json& j : a)
        if (j.contains("placed")) fit = j;
    ASSERT_TRUE(fit.is_object()) << r.out;
    const int placed = fit["placed"].get<int>();
    EXPECT_GT(placed, 0);
    EXPECT_LT(placed, 40);
    EXPECT_EQ(Dump(a, "battle").value("TeamACount", -1), placed);
    std::string reasons;
    for (const engine::Json& w : fit["leftOut"]) reasons += w.get<std::string>() + "\n";
    // One tank class unit, forty archers and one on the wrong grid make 42, and each must be
    // either placed or given a reason.
    EXPECT_EQ(fit["leftOut"].size(), 42u - static_cast<size_t>(placed)) << reasons;
    EXPECT_NE(reasons.find("unit 1 (ID 18): its class is locked"), std::string::npos) << reasons;
    EXPECT_NE(reasons.find("outside the placement grid"), std::string::npos) << reasons;
    // Cash or the cap may run out first, so either reason will do.
    EXPECT_TRUE(reasons.find("cash left") != std::string::npos ||
                reasons.find("unit cap") != std::string::npos)
        << reasons;
}

namespace {

// The history screen driven through a script: the press on Replay, then the
// screen as the player sees it once the replay is over.
std::string HistoryReplay(const TempDir& tmp, const fs::path& data) {
    // Runs on the data folder it is given, so the list shows the record the caller has just
    // rewritten there. The exit status stays 0 even when the replay is refused or differs; only
    // the message tells.
    const fs::path script = tmp.path() / "history.txt";
    WriteText(script, "load BattleHistory\nstep 2\nclick Replay\nstep 2\ndump ui\n");
    RunResult r = RunGame({"--headless", "--data-dir", data.string(), "--script", script.string()}, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string ShownReplayMessage(const std::string& out) {
    std::vector<engine::Json> a = Answers(out);
    for (auto it = a.rbegin(); it != a.rend(); ++it)
        if (it->is_object() && it->value("dump", "") == "ui") return ReplayMessage(*it);
    return {};
}

}  // namespace

TEST(HistoryScreen, ReplayTellsThePlayerOnScreenWhenARecordCannotBeReplayed) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data", script = tmp.path() / "s.txt";
    WriteText(script, "load BattleTest\nstep 2\nbattle-start\nbattle-wait 300\n");
    ASSERT_EQ(
        RunGame({"--headless", "--units", "4", "--data-dir", data.string(), "--script", script.string()}, tmp)
            .status,
        0);
    std::vector<fs::path> recs = Records(data);
    ASSERT_EQ(recs.size(), 1u);
    engine::Json good;
    ASSERT_TRUE(engine::ParseJson(apptest::ReadAll(recs[0]), good));
    // The changed hash below is at index 2, so at least three are needed; there is one for each
    // second, counted from 1, hence 第 3 秒.
    ASSERT_GE(good["hashes"].size(), 3u);
    struct Case {
        const char* name;
        std::function<void(engine::Json&)> edit;
        const char* says;
    };
    // The first case writes the record back unedited, which shows that parsing and dumping it
    // alone does not cause a mismatch.
    const std::vector<Case> cases = {
        {"as recorded", [](engine::Json&) {}, "回放结束：与记录一致"},
        {"other content", [](engine::Json& j) { j["contentDigest"] = std::string(64, 'b'); },
         "无法回放：这条记录由另一版游戏内容录制"},
        {"a changed hash", [](engine::Json& j) { j["hashes"][2]["hash"] = std::string(16, '0'); },
         "回放与记录不一致（第 3 秒）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a new copy of the good record and overwrites the one file, so changes do
        // not pile up.
        engine::Json edited = good;
        c.edit(edited);
        WriteText(recs[0], engine::DumpJson(edited));
        const std::string shown = ShownReplayMessage(HistoryReplay(tmp, data));
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
    }
}
