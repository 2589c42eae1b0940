/*
 * Turns the unit catalogue into one rich-text string and appends it to a text element when the
 * screen starts. Start installs a fresh save object and loads the stored progress into it before
 * Dump reads the catalogue rows. The two methods that take a character ID write their answers to
 * the log.
 */
#include "game/army/game_meta_demo.h"

#include <charconv>

#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace game {

namespace {
// Default decimal form of a float: the shortest text that reads back the same.
std::string Number(float v) {
    // The longest shortest-form float fits well within 32 characters. to_chars writes no
    // terminating zero, so the string is cut at r.ptr.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
// The trailing comma and space let Dump chain fields without separators of its own.
std::string Black(const std::string& v) {
    return "<color=black>" + v + "</color>, ";
}
}  // namespace

// Each row becomes one braced block: its index, its general fields, then one group per upgrade
// level counted from 0.
std::string GameMetaDemo::Dump() {
    std::string out;
    const auto& rows = GameMeta::GetMetaList();
    for (size_t i = 0; i < rows.size(); ++i) {
        const GameMetaData& r = rows[i];
        out += "{";
        out += "(<color=black>" + std::to_string(i) + "</color>) Name : " + Black(r.CharacterName);
        out += "Character Type : " + Black(ToString(r.CharacterType));
        out += "Purchase Type : " + Black(ToString(r.PurchaseType));
        out += "Required Rank : " + Black(ToString(r.RequiredRank));
        for (size_t j = 0; j < r.CharacterAttributes.size(); ++j) {
            const CharacterAttribute& a = r.CharacterAttributes[j];
            out += "Upgrade Level (<color=black>" + std::to_string(j) + "</color>)";
            out += "Health : " + Black(Number(a.Health));
            out += "Damage : " + Black(Number(a.Damage));
            out += "Speed : " + Black(Number(a.Speed));
            out += "Hit Accuracy : " + Black(Number(a.HitAccuracy));
            out += "Coins Price : " + Black(std::to_string(a.CoinsPrice));
            out += "Gems Price : " + Black(std::to_string(a.GemsPrice));
        }
        out += "}\n\n";
    }
    return out;
}

void GameMetaDemo::Start() {
    // The new save object must be in place before LoadProgress runs, and the dump comes after
    // both.
    SaveData::Instance() = std::make_shared<SaveData>();
    ZUV_SaveLoad::LoadProgress();
    if (engine::Text* text = LogText.get())
        text->text += Dump();
    else
        engine::Debug::LogError("GameMetaDemo: LogText is not set in the inspector !");
    GameMeta::InitializeMetaList();
}

void GameMetaDemo::IsUpgradeAvailable(int CharID) {
    engine::Debug::Log(GameMeta::IsUpgradeAvailable(CharID) ? "True" : "False");
}

void GameMetaDemo::GetSpecificCharacterMeta(int CharID) {
    // Levels count from 0, so 1 asks for the second level.
    auto meta = GameMeta::GetCharacterMeta(CharID, 1);
    // A row without a second level has nothing to show; say so instead of failing.
    engine::Debug::Log(meta ? meta->CharacterName : "No character meta for " + std::to_string(CharID));
}

}  // namespace game
