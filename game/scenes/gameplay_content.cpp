/*
 * Turns the JSON assets of the levels and of the level set into the plain structs the scene
 * builder lays out. LoadLevelContent and LoadLevelSetContent fetch an asset by name. A level's
 * document then passes through LevelContentFromJson, which hands the reward and army lists to the
 * two local readers. Bad input is logged, skipped or replaced and a struct still comes back, so
 * callers get no error code; for a level, the found flag tells whether a document was read.
 */
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/scenes/gameplay_scene.h"
#include "game/session/level_records.h"

namespace game {

using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Debug::LogError;
using engine::Debug::LogWarning;

namespace {

// ------------------------------------------------------------ content

constexpr int kMaxLevelUnits = 200;  // a level asset cannot flood the scene

// Appends the reward windows in asset order. A missing list is silent, a list of the wrong kind is
// warned about, and an entry that is no object is dropped, which moves later windows up one place.
void ReadRewardLevels(const engine::Json& doc, const std::string& where, std::vector<Reward_Data>& out) {
    auto it = doc.find("rewardLevels");
    if (it == doc.end()) return;
    if (!it->is_array()) {
        LogWarning(where + ": \"rewardLevels\" is not a list; no reward windows");
        return;
    }
    for (const engine::Json& r : *it) {
        if (!r.is_object()) continue;
        Reward_Data data;
        engine::Read(r, "MinTime", data.MinTime);
        engine::Read(r, "MaxTime", data.MaxTime);
        if (auto e = r.find("RewardInfo"); e != r.end() && e->is_array()) {
            for (const engine::Json& info : *e) {
                if (!info.is_object()) continue;
                Reward_Info ri;
                std::string type;
                // Text is tried first: "Other" gives Other, and any different string, a misspelt
                // one included, gives Coins. ReadEnum gets its turn only when no string could be
                // read.
                if (engine::Read(info, "RewardType", type))
                    ri.RewardType = type == "Other" ? RewardTypes::Other : RewardTypes::Coins;
                else
                    engine::ReadEnum(info, "RewardType", ri.RewardType);
                // A value that matches neither kind falls back to Coins, so what is stored is one
                // of the two.
                if (ri.RewardType != RewardTypes::Coins && ri.RewardType != RewardTypes::Other)
                    ri.RewardType = RewardTypes::Coins;
                engine::Read(info, "RewardAmount", ri.RewardAmount);
                data.RewardInfo.push_back(ri);
            }
        }
        // A window without a single valid reward entry is still kept.
        out.push_back(std::move(data));
    }
}

void ReadTeamB(const engine::Json& doc, const std::string& where, std::vector<LevelUnit>& out) {
    auto it = doc.find("teamB");
    if (it == doc.end() || !it->is_array()) {
        LogWarning(where + ": no \"teamB\" list; the level brings no army");
        return;
    }
    for (const engine::Json& u : *it) {
        // Counts accepted units, not list entries. With 205 entries of which 3 early ones are
        // malformed, the 200th unit comes from entry 203, and entry 204 triggers the warning and
        // ends the loop.
        if (static_cast<int>(out.size()) >= kMaxLevelUnits) {
            LogWarning(where + ": more than " + std::to_string(kMaxLevelUnits) +
                       " team-B units; the rest are left out");
            break;
        }
        LevelUnit unit;
        // Both id and position are required; the upgrade read below is optional, so its result is
        // ignored.
        if (!u.is_object() || !engine::Read(u, "id", unit.id) ||
            !engine::Read(u, "position", unit.position)) {
            LogWarning(where + ": a team-B unit without \"id\" and \"position\" is left out");
            continue;
        }
        engine::Read(u, "upgrade", unit.upgrade);
        out.push_back(unit);
    }
}

}  // namespace

// ------------------------------------------------------------ content readers

LevelContent LevelContentFromJson(const engine::Json& doc, int number) {
    // The number is set before any check, so content from a bad document still says which level it
    // belongs to.
    LevelContent c;
    c.number = number;
    const std::string where = "Level_" + std::to_string(number);
    if (!doc.is_object()) {
        LogError(where + ": the level asset is not an object");
        return c;
    }
    // Set only once the document is known to be an object; bad fields further down do not take it
    // back.
    c.found = true;
    engine::Read(doc, "cash", c.cash);
    engine::Read(doc, "unitCap", c.unitCap);
    if (c.cash < 0 || c.unitCap < 0) {
        LogWarning(where + ": negative cash or unit cap read as 0");
        c.cash = std::max(0, c.cash);
        c.unitCap = std::max(0, c.unitCap);
    }
    if (auto it = doc.find("objectives"); it != doc.end() && it->is_array())
        for (const engine::Json& o : *it) {
            std::string text;
            if (o.is_object()) engine::Read(o, "instruction", text);
            // An entry without readable text is added as an empty string, so later objectives keep
            // their index.
            c.instructions.push_back(text);
        }
    engine::Read(doc, "isTimeBased", c.isTimeBased);
    engine::Read(doc, "minutes", c.minutes);
    engine::Read(doc, "seconds", c.seconds);
    // A countdown lasts at most a day; anything else is a typing error.
    if (c.minutes < 0 || c.seconds < 0 || c.minutes > 1440 || c.seconds > 86400) {
        LogWarning(where + ": countdown length out of range; no length");
        // One bad part drops both: 3 minutes with -5 seconds becomes 0 and 0, not 3 minutes.
        c.minutes = c.seconds = 0;
    }
    engine::Read(doc, "giveReward", c.giveReward);
    ReadRewardLevels(doc, where, c.rewardLevels);
    engine::Read(doc, "primaryPlayer", c.primaryPlayer);
    engine::Read(doc, "enableSecondarySpawns", c.enableSecondarySpawns);
    engine::Read(doc, "secondaryPlayers", c.secondaryPlayers);
    ReadTeamB(doc, where, c.teamB);
    return c;
}

// A level without an asset still returns content carrying its number, so a caller collecting
// levels in order gets no gap.
LevelContent LoadLevelContent(int number) {
    const std::string name = "Levels/Level_" + std::to_string(number);
    const engine::Json* doc = engine::Resources::LoadJson(name);
    if (!doc) {
        LogError("Level_" + std::to_string(number) + ": no level asset \"" + name + "\"");
        LevelContent c;
        c.number = number;
        return c;
    }
    return LevelContentFromJson(*doc, number);
}

LevelSetContent LoadLevelSetContent() {
    LevelSetContent s;
    const engine::Json* doc = engine::Resources::LoadJson("Levels/Levels");
    if (!doc || !doc->is_object()) {
        LogError("GamePlay: no level set asset \"Levels/Levels\"; built-in defaults in use");
        // Only the game-over states are filled in here; the other fields keep the defaults of
        // LevelSetContent.
        s.States = {{"UI/TimeUp", "时间到了！"}, {"UI/ArmyLost", "你的军队全军覆没！"}};
        return s;
    }
    engine::Read(*doc, "PlayableLevels", s.PlayableLevels);
    engine::Read(*doc, "ReasonBased", s.ReasonBased);
    engine::Read(*doc, "GameWinDelay", s.GameWinDelay);
    engine::Read(*doc, "GameLooseDelay", s.GameLooseDelay);
    engine::Read(*doc, "sandboxNumberTeamA", s.sandboxNumberTeamA);
    engine::Read(*doc, "sandboxNumberTeamB", s.sandboxNumberTeamB);
    if (auto it = doc->find("States"); it != doc->end() && it->is_array())
        for (const engine::Json& st : *it) {
            GameOver g;
            if (st.is_object()) {
                engine::Read(st, "Icon", g.Icon);
                engine::Read(st, "Reason", g.Reason);
            }
            // Entries that are no objects are added with default fields, which keeps the index of
            // the states after them.
            s.States.push_back(g);
        }
    // The scene builder loads one asset and creates one level object per playable level, so this
    // bounds its work: 0 or 1001 both become 20.
    if (s.PlayableLevels < 1 || s.PlayableLevels > 1000) {
        LogWarning("GamePlay: PlayableLevels out of range; 20 in use");
        s.PlayableLevels = 20;
    }
    return s;
}

}  // namespace game
