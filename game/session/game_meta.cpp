#include "game/session/game_meta.h"

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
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

const char* ToString(PlayerRanks r) {
    static const char* const names[] = {"None", "One",   "Two",   "Three", "Four", "Five",
                                        "Six",  "Seven", "Eight", "Nine",  "Ten"};
    int i = static_cast<int>(r);
    return i >= 0 && i <= 10 ? names[i] : "?";
}

std::unique_ptr<GameMeta>& GameMeta::Cached() {
    struct CachedPart {
        std::unique_ptr<GameMeta> cached{};
    };
    return engine::Context::Current().Part<CachedPart>().cached;
}

void GameMeta::ResetForTests() {
    Cached().reset();
}

namespace {
template <class E>
void ReadEnumIn(const Json& j, const char* key, E& out, int maxValue) {
    int v = static_cast<int>(out);
    if (engine::Read(j, key, v) && v >= 0 && v <= maxValue) out = static_cast<E>(v);
}
}  // namespace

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
    for (const Json& r : *rows) {
        GameMetaData row;
        if (!r.is_object()) {
            engine::Debug::LogWarning("GameMeta: a catalogue row is not an object; kept empty");
            meta.MetaData.push_back(row);
            continue;
        }
        engine::Read(r, "CharacterName", row.CharacterName);
        engine::Read(r, "DisplayName", row.DisplayName);
        ReadEnumIn(r, "CharacterType", row.CharacterType, 5);
        ReadEnumIn(r, "PurchaseType", row.PurchaseType, 3);
        ReadEnumIn(r, "RequiredRank", row.RequiredRank, 10);
        auto at = r.find("CharacterAttributes");
        if (at != r.end() && at->is_array()) {
            for (const Json& a : *at) {
                CharacterAttribute attr;
                ReadEnumIn(a, "UpgradeLevel", attr.UpgradeLevel, 4);
                engine::Read(a, "Health", attr.Health);
                engine::Read(a, "Damage", attr.Damage);
                engine::Read(a, "Speed", attr.Speed);
                engine::Read(a, "HitAccuracy", attr.HitAccuracy);
                engine::Read(a, "CoinsPrice", attr.CoinsPrice);
                engine::Read(a, "GemsPrice", attr.GemsPrice);
                row.CharacterAttributes.push_back(attr);
            }
        }
        // Row order is the character ID, so a bad row keeps its place.
        meta.MetaData.push_back(std::move(row));
    }
    return meta;
}

GameMeta& GameMeta::Instance() {
    auto& c = Cached();
    if (c) return *c;
    c = std::make_unique<GameMeta>();
    // A missing asset leaves the catalogue empty, silently.
    if (const Json* doc = engine::Resources::TryLoadJson(DatabaseAssetName)) *c = FromJson(*doc);
    return *c;
}

const std::vector<GameMetaData>& GameMeta::GetMetaList() {
    return Instance().MetaData;
}

std::shared_ptr<CharacterMeta> GameMeta::GetCharacterMeta(int charID, int upgradeID) {
    const auto& rows = Instance().MetaData;
    if (charID < 0 || charID >= static_cast<int>(rows.size())) return nullptr;
    const GameMetaData& row = rows[static_cast<size_t>(charID)];
    if (upgradeID < 0 || upgradeID >= static_cast<int>(row.CharacterAttributes.size())) return nullptr;
    return std::make_shared<CharacterMeta>(row.CharacterName, row.CharacterType, row.PurchaseType,
                                           row.RequiredRank,
                                           &row.CharacterAttributes[static_cast<size_t>(upgradeID)]);
}

bool GameMeta::IsUpgradeAvailable(int charID) {
    bool result = false;
    const auto& rows = Instance().MetaData;
    for (const auto& entry : SaveData::Current().CharacterIDs) {
        if (entry.CharacterID != charID) continue;
        if (charID < 0 || charID >= static_cast<int>(rows.size())) continue;
        int levels = static_cast<int>(rows[static_cast<size_t>(charID)].CharacterAttributes.size());
        result = entry.UpgradeID < levels - 1;
    }
    return result;
}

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
        for (size_t i = 0; i < M.size(); ++i)
            if (!isEpic(i) && i >= C.size()) AddCharacterToSaveData(static_cast<int>(i));
    }

    // Sizes are read afresh at every test, so entries added above count at once.
    auto epicSlots = [&]() -> long { return static_cast<long>(M.size()) - static_cast<long>(C.size()); };
    if (E.empty()) {
        for (size_t i = 0; i < M.size(); ++i)
            if (isEpic(i)) AddEpicCharacterToSaveData(static_cast<int>(i));
    } else if (static_cast<long>(E.size()) != epicSlots()) {
        for (long k = 0; k < epicSlots(); ++k) {
            size_t row = C.size() + static_cast<size_t>(k);
            if (row < M.size() && isEpic(row) && k >= static_cast<long>(E.size()))
                AddEpicCharacterToSaveData(static_cast<int>(row));
        }
    }
    ZUV_SaveLoad::SaveProgress();
}

}  // namespace game
