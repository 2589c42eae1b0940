/*
 * Turns the JSON assets of the levels and of the level set into plain structs for the scene
 * builder. LoadLevelContent fetches a level's document by number and hands it to
 * LevelContentFromJson, which fills one LevelContent member by member with the help of the list
 * readers above it. Reading is forgiving: a bad member is defaulted, limited or dropped, and a
 * struct is returned in every case. A caller learns that a level asset was unusable from `found`,
 * not from an error. Nothing is kept here between calls.
 */
#include <limits>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/scenes/gameplay_scene.h"
#include "game/session/content_bounds.h"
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
// Far beyond any field (the largest is 180 m across) yet small enough that
// a unit there cannot stall the ground tests of the spawner.
constexpr float kMaxExtent = 500, kMaxHeight = 100;
constexpr size_t kMaxListed = 100;  // objectives, reward windows, rewards, secondary players
constexpr int kMaxCash = 100000000;
constexpr int kMaxSandboxUnits = 500;

// The name used in messages about the asset, with its extension: level 3 gives
// "Levels/Level_3.json". LoadLevelContent asks the resource loader for the same path without
// ".json".
game::ContentFile LevelFile(int number) {
    return {"Levels/Level_" + std::to_string(number) + ".json"};
}

// At most kMaxListed entries of a list are read; saying so once.
size_t Listed(const engine::Json& list, const game::ContentFile& file, const std::string& field) {
    // Exactly 100 entries pass in silence; 101 are reported and 100 is returned. The list itself
    // is not cut, so a caller must loop to the returned count and not to list.size().
    if (list.size() <= kMaxListed) return list.size();
    file.Complain(field, "has " + std::to_string(list.size()) + " entries; the first " +
                             std::to_string(kMaxListed) + " are read");
    return kMaxListed;
}

// Appends the windows to `out` in file order. A missing key is normal and stays silent; only a key
// of the wrong type is logged.
void ReadRewardLevels(const engine::Json& doc, const std::string& where, const game::ContentFile& file,
                      std::vector<Reward_Data>& out) {
    auto it = doc.find("rewardLevels");
    if (it == doc.end()) return;
    if (!it->is_array()) {
        LogWarning(where + ": \"rewardLevels\" is not a list; no reward windows");
        return;
    }
    const size_t windows = Listed(*it, file, "rewardLevels");
    for (size_t w = 0; w < windows; ++w) {
        const engine::Json& r = (*it)[w];
        // Skipped entries leave no gap, so a window's index in `out` can be lower than its index
        // in the asset.
        if (!r.is_object()) continue;
        Reward_Data data;
        engine::Read(r, "MinTime", data.MinTime);
        engine::Read(r, "MaxTime", data.MaxTime);
        if (auto e = r.find("RewardInfo"); e != r.end() && e->is_array()) {
            // The path uses the index in the asset, so the message still points at the right entry
            // when earlier ones were skipped.
            const size_t rewards = Listed(*e, file, "rewardLevels[" + std::to_string(w) + "].RewardInfo");
            for (size_t k = 0; k < rewards; ++k) {
                const engine::Json& info = (*e)[k];
                if (!info.is_object()) continue;
                Reward_Info ri;
                std::string type;
                // The type may be written as text or as a number. Text is tried first: "Other"
                // selects Other and any other text means Coins. Only when no text can be read is
                // the enum reader used.
                if (engine::Read(info, "RewardType", type))
                    ri.RewardType = type == "Other" ? RewardTypes::Other : RewardTypes::Coins;
                else
                    engine::ReadEnum(info, "RewardType", ri.RewardType);
                // A number cast to an enum can hold a value that has no enumerator. It falls back
                // to Coins here, so code that uses the rewards meets only the two known types.
                if (ri.RewardType != RewardTypes::Coins && ri.RewardType != RewardTypes::Other)
                    ri.RewardType = RewardTypes::Coins;
                engine::Read(info, "RewardAmount", ri.RewardAmount);
                data.RewardInfo.push_back(ri);
            }
        }
        // A window whose rewards are missing or unreadable is still added, with its times and an
        // empty RewardInfo.
        out.push_back(std::move(data));
    }
}

void ReadTeamB(const engine::Json& doc, const std::string& where, const game::ContentFile& file,
               std::vector<LevelUnit>& out) {
    auto it = doc.find("teamB");
    if (it == doc.end() || !it->is_array()) {
        LogWarning(where + ": no \"teamB\" list; the level brings no army");
        return;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        const engine::Json& u = (*it)[i];
        // The cap counts accepted units, not list entries, so entries that were left out do not
        // use it up. Once 200 units are in, the next entry ends the loop before it is looked at.
        if (static_cast<int>(out.size()) >= kMaxLevelUnits) {
            LogWarning(where + ": more than " + std::to_string(kMaxLevelUnits) +
                       " team-B units; the rest are left out");
            break;
        }
        LevelUnit unit;
        const std::string at = "teamB[" + std::to_string(i) + "]";
        // Runs only when a position is present, so an entry without one falls through to the check
        // below and gets the message that fits it.
        if (u.is_object() && u.contains("position") &&
            !file.Position(u, "position", at + ".position", unit.position, kMaxExtent, kMaxHeight)) {
            LogWarning(where + ": " + at + " is left out");
            continue;
        }
        // The order of the tests matters: `u` must be known to be an object before its members are
        // read.
        if (!u.is_object() || !engine::Read(u, "id", unit.id) ||
            !engine::Read(u, "position", unit.position)) {
            LogWarning(where + ": a team-B unit without \"id\" and \"position\" is left out");
            continue;
        }
        // The upgrade is optional. The result of the read is ignored, and a unit without one stays
        // at level 0.
        engine::Read(u, "upgrade", unit.upgrade);
        out.push_back(unit);
    }
}

}  // namespace

// ------------------------------------------------------------ content readers

LevelContent LevelContentFromJson(const engine::Json& doc, int number) {
    // The number is set before any check, so even a result with `found` false tells which level
    // was asked for.
    LevelContent c;
    c.number = number;
    const std::string where = "Level_" + std::to_string(number);
    if (!doc.is_object()) {
        LogError(where + ": the level asset is not an object");
        return c;
    }
    // Says only that the document is an object. Bad members further down are logged and do not
    // turn it back to false.
    c.found = true;
    const game::ContentFile file = LevelFile(number);
    engine::Read(doc, "cash", c.cash);
    engine::Read(doc, "unitCap", c.unitCap);
    // One negative value is enough to enter, but the good one is left alone: cash -50 with unitCap
    // 30 gives 0 and 30.
    if (c.cash < 0 || c.unitCap < 0) {
        LogWarning(where + ": negative cash or unit cap read as 0");
        c.cash = std::max(0, c.cash);
        c.unitCap = std::max(0, c.unitCap);
    }
    file.Number(doc, "cash", "cash", c.cash, 0, kMaxCash);
    file.Number(doc, "unitCap", "unitCap", c.unitCap, 0, kMaxLevelUnits);
    if (auto it = doc.find("objectives"); it != doc.end() && it->is_array())
        for (size_t i = 0, n = Listed(*it, file, "objectives"); i < n; ++i) {
            // An entry that is not an object, or has no instruction, still adds an empty text. The
            // list therefore keeps one text per objective and the later ones keep their index.
            const engine::Json& o = (*it)[i];
            std::string text;
            if (o.is_object()) engine::Read(o, "instruction", text);
            c.instructions.push_back(text);
        }
    engine::Read(doc, "isTimeBased", c.isTimeBased);
    engine::Read(doc, "minutes", c.minutes);
    engine::Read(doc, "seconds", c.seconds);
    // A countdown lasts at most a day; anything else is a typing error.
    if (c.minutes < 0 || c.seconds < 0 || c.minutes > 1440 || c.seconds > 86400) {
        // One bad part discards both: 5 minutes with -1 seconds gives no length at all, not five
        // minutes. Seconds above 59 are fine, so 0 minutes and 90 seconds stay as written.
        LogWarning(where + ": countdown length out of range; no length");
        c.minutes = c.seconds = 0;
    }
    engine::Read(doc, "giveReward", c.giveReward);
    ReadRewardLevels(doc, where, file, c.rewardLevels);
    engine::Read(doc, "primaryPlayer", c.primaryPlayer);
    engine::Read(doc, "enableSecondarySpawns", c.enableSecondarySpawns);
    engine::Read(doc, "secondaryPlayers", c.secondaryPlayers);
    // This list is read whole as a vector of ints, so it is shortened after the read instead of
    // going through Listed.
    if (c.secondaryPlayers.size() > kMaxListed) {
        file.Complain("secondaryPlayers", "has " + std::to_string(c.secondaryPlayers.size()) +
                                              " entries; the first " + std::to_string(kMaxListed) +
                                              " are read");
        c.secondaryPlayers.resize(kMaxListed);
    }
    // Named when of the wrong type; their values were read above.
    for (const char* key : {"minutes", "seconds", "primaryPlayer"}) {
        // The result is thrown away, so this pass cannot change `c`. With the full int range as
        // limits, no int value is reported as out of bounds.
        int unused = 0;
        file.Number(doc, key, key, unused, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
    for (const char* key : {"isTimeBased", "giveReward", "enableSecondarySpawns"})
        file.TypeIs(doc, key, key, engine::Json::value_t::boolean, "true or false");
    ReadTeamB(doc, where, file, c.teamB);
    return c;
}

// A missing asset gives the same kind of result as a document that is not an object: defaults, the
// number and `found` false. One test of that flag covers both cases.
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
        // The two reasons are filled in only on this path. A document that exists but has no
        // "States" list leaves States empty, while the other members keep the struct's defaults.
        LogError("GamePlay: no level set asset \"Levels/Levels\"; built-in defaults in use");
        s.States = {{"UI/TimeUp", "时间到了！"}, {"UI/ArmyLost", "你的军队全军覆没！"}};
        return s;
    }
    engine::Read(*doc, "PlayableLevels", s.PlayableLevels);
    engine::Read(*doc, "ReasonBased", s.ReasonBased);
    engine::Read(*doc, "GameWinDelay", s.GameWinDelay);
    engine::Read(*doc, "GameLooseDelay", s.GameLooseDelay);
    engine::Read(*doc, "sandboxNumberTeamA", s.sandboxNumberTeamA);
    engine::Read(*doc, "sandboxNumberTeamB", s.sandboxNumberTeamB);
    const game::ContentFile file{"Levels/Levels.json"};
    file.Number(*doc, "GameWinDelay", "GameWinDelay", s.GameWinDelay, 0, 60);
    file.Number(*doc, "GameLooseDelay", "GameLooseDelay", s.GameLooseDelay, 0, 60);
    file.Number(*doc, "sandboxNumberTeamA", "sandboxNumberTeamA", s.sandboxNumberTeamA, 0, kMaxSandboxUnits);
    file.Number(*doc, "sandboxNumberTeamB", "sandboxNumberTeamB", s.sandboxNumberTeamB, 0, kMaxSandboxUnits);
    if (auto it = doc->find("States"); it != doc->end() && it->is_array())
        for (size_t i = 0, n = Listed(*it, file, "States"); i < n; ++i) {
            // A bad entry adds a blank GameOver instead of being skipped, which keeps the position
            // of each entry after it.
            const engine::Json& st = (*it)[i];
            GameOver g;
            if (st.is_object()) {
                engine::Read(st, "Icon", g.Icon);
                engine::Read(st, "Reason", g.Reason);
            }
            s.States.push_back(g);
        }
    // An unusable count is replaced by the default, not moved to the nearest limit: 0 and 5000
    // both become 20.
    if (s.PlayableLevels < 1 || s.PlayableLevels > 1000) {
        LogWarning("GamePlay: PlayableLevels out of range; 20 in use");
        s.PlayableLevels = 20;
    }
    return s;
}

}  // namespace game
