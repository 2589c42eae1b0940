/*
 * Loads the unit catalogue from a JSON asset, answers lookups by row index and upgrade level, and
 * brings the saved unit lists into line with it. The first call to Instance() parses the asset and
 * the result stays in the engine context, so lookups share one table and CharacterMeta objects
 * point into it. FromJson checks members through ContentFile and keeps bad rows as placeholders,
 * because saved entries refer to rows by index. InitializeMetaList works on the current save
 * record, so that record has to be loaded before the call.
 */
#include "game/session/game_meta.h"

#include <limits>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/session/content_bounds.h"
#include "game/session/save_data.h"

namespace game {

using engine::Json;

const char* ToString(CharacterTypes t) {
    switch (t) {
        case CharacterTypes::Ranged:
            return "Ranged";
        case CharacterTypes::Melee:
            return "Melee";
        case CharacterTypes::Cavalry:
            return "Cavalry";
        case CharacterTypes::Heavy:
            return "Heavy";
        case CharacterTypes::Special:
            return "Special";
        case CharacterTypes::Epic:
            return "Epic";
    }
    return "?";
}

const char* ToString(PurchaseTypes t) {
    switch (t) {
        case PurchaseTypes::None:
            return "None";
        case PurchaseTypes::Coins:
            return "Coins";
        case PurchaseTypes::Gems:
            return "Gems";
        case PurchaseTypes::Both:
            return "Both";
    }
    return "?";
}

// The names are indexed by the enum's value, so their order must follow PlayerRanks. A value cast
// from outside 0 to 10 gives "?".
const char* ToString(PlayerRanks r) {
    static const char* const names[] = {"None", "One",   "Two",   "Three", "Four", "Five",
                                        "Six",  "Seven", "Eight", "Nine",  "Ten"};
    int i = static_cast<int>(r);
    return i >= 0 && i <= 10 ? names[i] : "?";
}

// The owning slot in the engine context, null until Instance() fills it.
std::unique_ptr<GameMeta>& GameMeta::Cached() {
    struct CachedPart {
        std::unique_ptr<GameMeta> cached{};
    };
    return engine::Context::Current().Part<CachedPart>().cached;
}

// References to the catalogue and the attribute pointers inside CharacterMeta objects dangle after
// this, so they must be fetched again.
void GameMeta::ResetForTests() {
    Cached().reset();
}

namespace {
const ContentFile kFile{"GameMeta.json"};
// The catalogue is a few dozen units with five upgrade levels each; a file
// past these limits is not one (a million rows took seconds a click).
constexpr size_t kMaxRows = 1000;
// Matches the five values of UpgradeLevels.
constexpr size_t kMaxUpgradeLevels = 5;
constexpr float kMaxStat = 1e6f;
constexpr float kMaxSpeed = 100;
// Still fits an int, so the clamped price can be stored as it is.
constexpr int kMaxPrice = 1000000000;

template <class E>
void ReadEnumIn(const Json& j, const char* key, const std::string& field, E& out, int maxValue) {
    // Out of the list it is left at its default, as a clamped kind would be
    // a different unit.
    int v = static_cast<int>(out);
    // Read with int's full range so that Number does not clamp to the list: with a limit of 5, a
    // CharacterType of 7 would turn into Epic. Here 7 comes through unchanged and is refused
    // below.
    if (!kFile.Number(j, key, field, v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        return;
    if (v < 0 || v > maxValue) {
        kFile.Complain(field, "(" + std::to_string(v) + ") is not one of 0 to " + std::to_string(maxValue) +
                                  "; left at its default");
        return;
    }
    out = static_cast<E>(v);
}

CharacterAttribute ReadAttribute(const Json& a, const std::string& at) {
    CharacterAttribute attr;
    // The zeroed record is still returned and takes its place in the list, so the levels after it
    // keep their index.
    if (!a.is_object()) {
        kFile.Complain(at, "is not an object; left at zero");
        return attr;
    }
    // This member is only stored; GetCharacterMeta picks a level by its position in the list.
    ReadEnumIn(a, "UpgradeLevel", at + ".UpgradeLevel", attr.UpgradeLevel, 4);
    kFile.Number(a, "Health", at + ".Health", attr.Health, 0, kMaxStat);
    kFile.Number(a, "Damage", at + ".Damage", attr.Damage, 0, kMaxStat);
    kFile.Number(a, "Speed", at + ".Speed", attr.Speed, 0, kMaxSpeed);
    kFile.Number(a, "HitAccuracy", at + ".HitAccuracy", attr.HitAccuracy, 0, 100);
    kFile.Number(a, "CoinsPrice", at + ".CoinsPrice", attr.CoinsPrice, 0, kMaxPrice);
    kFile.Number(a, "GemsPrice", at + ".GemsPrice", attr.GemsPrice, 0, kMaxPrice);
    return attr;
}
}  // namespace

// Takes either an object with a "MetaData" list or a bare list of rows. Any other shape gives an
// empty catalogue without a log line.
GameMeta GameMeta::FromJson(const Json& doc) {
    GameMeta meta;
    const Json* rows = nullptr;
    if (doc.is_object()) {
        auto it = doc.find("MetaData");
        if (it != doc.end() && it->is_array()) rows = &*it;
    } else if (doc.is_array()) {
        rows = &doc;
    }
    if (!rows) return meta;
    // An oversized list is refused whole rather than cut, which leaves the catalogue empty.
    if (rows->size() > kMaxRows) {
        kFile.Complain("MetaData", "has " + std::to_string(rows->size()) + " rows, more than " +
                                       std::to_string(kMaxRows) + "; the file is skipped");
        return meta;
    }
    for (size_t i = 0; i < rows->size(); ++i) {
        const Json& r = (*rows)[i];
        const std::string at = "MetaData[" + std::to_string(i) + "]";
        GameMetaData row;
        // The placeholder has no upgrade levels, so GetCharacterMeta returns null for it, and with
        // the default type Ranged it counts as a regular row in the roster sync.
        if (!r.is_object()) {
            kFile.Complain(at, "is not an object; kept empty");
            meta.MetaData.push_back(row);
            continue;
        }
        if (kFile.TypeIs(r, "CharacterName", at + ".CharacterName", Json::value_t::string, "a string"))
            engine::Read(r, "CharacterName", row.CharacterName);
        if (kFile.TypeIs(r, "DisplayName", at + ".DisplayName", Json::value_t::string, "a string"))
            engine::Read(r, "DisplayName", row.DisplayName);
        ReadEnumIn(r, "CharacterType", at + ".CharacterType", row.CharacterType, 5);
        ReadEnumIn(r, "PurchaseType", at + ".PurchaseType", row.PurchaseType, 3);
        ReadEnumIn(r, "RequiredRank", at + ".RequiredRank", row.RequiredRank, 10);
        auto attrs = r.find("CharacterAttributes");
        // A row without this member passes both branches silently and has no levels.
        if (attrs != r.end() && !attrs->is_array()) {
            kFile.Complain(at + ".CharacterAttributes", "is not a list; no upgrade levels");
        } else if (attrs != r.end()) {
            if (attrs->size() > kMaxUpgradeLevels)
                kFile.Complain(at + ".CharacterAttributes",
                               "has " + std::to_string(attrs->size()) + " upgrade levels; the first " +
                                   std::to_string(kMaxUpgradeLevels) + " are read");
            for (size_t k = 0; k < attrs->size() && k < kMaxUpgradeLevels; ++k)
                row.CharacterAttributes.push_back(
                    ReadAttribute((*attrs)[k], at + ".CharacterAttributes[" + std::to_string(k) + "]"));
        }
        // Row order is the character ID, so a bad row keeps its place.
        meta.MetaData.push_back(std::move(row));
    }
    return meta;
}

GameMeta& GameMeta::Instance() {
    auto& c = Cached();
    if (c) return *c;
    // The empty catalogue is cached before the load, so a missing asset is not looked for again
    // until ResetForTests.
    c = std::make_unique<GameMeta>();
    // A missing asset leaves the catalogue empty, silently.
    if (const Json* doc = engine::Resources::TryLoadJson(DatabaseAssetName)) *c = FromJson(*doc);
    return *c;
}

const std::vector<GameMetaData>& GameMeta::GetMetaList() {
    return Instance().MetaData;
}

// The result copies the row's name and kinds but points at its attributes, so it must not be used
// after the cached catalogue is dropped.
std::shared_ptr<CharacterMeta> GameMeta::GetCharacterMeta(int charID, int upgradeID) {
    const auto& rows = Instance().MetaData;
    // The sign is tested before the cast to size_t, where -1 would become a huge index.
    if (charID < 0 || charID >= static_cast<int>(rows.size())) return nullptr;
    const GameMetaData& row = rows[static_cast<size_t>(charID)];
    if (upgradeID < 0 || upgradeID >= static_cast<int>(row.CharacterAttributes.size())) return nullptr;
    return std::make_shared<CharacterMeta>(row.CharacterName, row.CharacterType, row.PurchaseType,
                                           row.RequiredRank,
                                           &row.CharacterAttributes[static_cast<size_t>(upgradeID)]);
}

// True while the saved level is below the row's last one: with five levels, UpgradeID 3 gives 3 <
// 4, true, and 4 gives false. A unit that is not in the roster gives false. The loop does not stop
// at a match, so with duplicate entries the last one decides.
bool GameMeta::IsUpgradeAvailable(int charID) {
    bool result = false;
    const auto& rows = Instance().MetaData;
    for (const auto& entry : SaveData::Current().CharacterIDs) {
        if (entry.CharacterID != charID) continue;
        if (charID < 0 || charID >= static_cast<int>(rows.size())) continue;
        // Kept as a signed int so that a row without levels compares against -1 and gives false.
        int levels = static_cast<int>(rows[static_cast<size_t>(charID)].CharacterAttributes.size());
        result = entry.UpgradeID < levels - 1;
    }
    return result;
}

// Appends without looking for an existing entry and does not save; InitializeMetaList decides what
// is missing and saves once at the end.
void GameMeta::AddCharacterToSaveData(int charID) {
    SaveData::Current().CharacterIDs.emplace_back(charID, 0);
}

void GameMeta::AddEpicCharacterToSaveData(int charID) {
    SaveData::Current().EpicCharacters.emplace_back(charID, false);
}

namespace {
// A save can carry more entries than the catalogue has rows (the digest has no
// key, so anyone can grow the lists): entries past the catalogue's regular and
// epic rows name no unit type, and every panel would walk them. Without a
// catalogue nothing is cut, so a missing data file never shortens progress.
void CutToCatalogue(std::vector<CharacterIdentification>& C, std::vector<EpicCharacterInfo>& E) {
    const auto& M = GameMeta::Instance().MetaData;
    if (M.empty()) return;
    size_t epic = 0;
    for (const auto& row : M) epic += row.CharacterType == CharacterTypes::Epic ? 1 : 0;
    // For 12 rows of which 2 are epic this is 10, so a saved roster of 15 loses its last 5
    // entries.
    const size_t regular = M.size() - epic;
    if (C.size() > regular || E.size() > epic)
        engine::Debug::LogWarning("Saved unit lists longer than the catalogue (" + std::to_string(C.size()) +
                                  " and " + std::to_string(E.size()) + " entries for " +
                                  std::to_string(regular) + " and " + std::to_string(epic) +
                                  " rows); the extra entries are dropped");
    if (C.size() > regular) C.resize(regular);
    if (E.size() > epic) E.resize(epic);
}
}  // namespace

// Completes both saved lists by comparing their lengths with the catalogue, not by searching for
// IDs. This relies on regular rows standing before the epic ones and on the lists following row
// order. The roster must be completed first, since the epic part takes its length as the index of
// the first epic row.
void GameMeta::InitializeMetaList() {
    const auto& M = Instance().MetaData;
    SaveData& save = SaveData::Current();
    auto& C = save.CharacterIDs;
    auto& E = save.EpicCharacters;
    auto isEpic = [&](size_t i) { return M[i].CharacterType == CharacterTypes::Epic; };
    CutToCatalogue(C, E);

    if (C.empty()) {
        for (size_t i = 0; i < M.size(); ++i)
            if (!isEpic(i)) AddCharacterToSaveData(static_cast<int>(i));
    } else if (C.size() != M.size()) {
        // C grows inside the loop, and the test keeps pace: with 3 entries and 5 regular rows, row
        // 3 passes as 3 >= 3, then row 4 as 4 >= 4.
        for (size_t i = 0; i < M.size(); ++i)
            if (!isEpic(i) && i >= C.size()) AddCharacterToSaveData(static_cast<int>(i));
    }

    // Sizes are read afresh at every test, so entries added above count at once.
    auto epicSlots = [&]() -> long { return static_cast<long>(M.size()) - static_cast<long>(C.size()); };
    if (E.empty()) {
        for (size_t i = 0; i < M.size(); ++i)
            if (isEpic(i)) AddEpicCharacterToSaveData(static_cast<int>(i));
    } else if (static_cast<long>(E.size()) != epicSlots()) {
        // With 10 regular and 3 epic rows and one epic entry saved, k = 0 is skipped, then k = 1
        // and 2 add rows 11 and 12. With an empty catalogue the signed slot count is zero or
        // negative, so the loop does not run and saved entries stay.
        for (long k = 0; k < epicSlots(); ++k) {
            size_t row = C.size() + static_cast<size_t>(k);
            if (row < M.size() && isEpic(row) && k >= static_cast<long>(E.size()))
                AddEpicCharacterToSaveData(static_cast<int>(row));
        }
    }
    // Runs even when nothing was added, so each session start writes the save.
    ZUV_SaveLoad::SaveProgress();
}

}  // namespace game
