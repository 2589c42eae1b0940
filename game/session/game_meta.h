// The unit catalogue: a read-only table of unit types loaded from the data
// asset "GameMeta". A row's index is the unit's character ID everywhere.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace game {

enum class CharacterTypes { Ranged = 0, Melee = 1, Cavalry = 2, Heavy = 3, Special = 4, Epic = 5 };
enum class PurchaseTypes { None = 0, Coins = 1, Gems = 2, Both = 3 };
enum class PlayerRanks { None = 0, One, Two, Three, Four, Five, Six, Seven, Eight, Nine, Ten };
enum class UpgradeLevels { LevelOne = 0, LevelTwo = 1, LevelThree = 2, LevelFour = 3, LevelFive = 4 };

const char* ToString(CharacterTypes t);
const char* ToString(PurchaseTypes t);
const char* ToString(PlayerRanks r);

struct CharacterAttribute {
    UpgradeLevels UpgradeLevel = UpgradeLevels::LevelOne;
    float Health = 0;
    float Damage = 0;
    float Speed = 0;
    float HitAccuracy = 0;
    int CoinsPrice = 0;
    int GemsPrice = 0;
};

struct GameMetaData {
    std::string CharacterName;
    CharacterTypes CharacterType = CharacterTypes::Ranged;
    PurchaseTypes PurchaseType = PurchaseTypes::None;
    PlayerRanks RequiredRank = PlayerRanks::None;
    std::vector<CharacterAttribute> CharacterAttributes;
};

// One row resolved at one upgrade level. `CharacterAttributes` points at the
// catalogue's own record; nothing writes through it.
class CharacterMeta {
public:
    CharacterMeta(std::string charname, CharacterTypes charType, PurchaseTypes purchaseType,
                  PlayerRanks requiredrank, const CharacterAttribute* charAttribte)
        : CharacterName(std::move(charname)),
          CharacterType(charType),
          PurchaseType(purchaseType),
          RequiredRank(requiredrank),
          CharacterAttributes(charAttribte) {}
    std::string CharacterName;
    CharacterTypes CharacterType;
    PurchaseTypes PurchaseType;
    PlayerRanks RequiredRank;
    const CharacterAttribute* CharacterAttributes;
};

class GameMeta {
public:
    static constexpr const char* DatabaseAssetName = "GameMeta";
    static constexpr const char* DatabaseAssetPath = "ExternalAssets/GameMetaSystem/Resources";
    static constexpr const char* DatabaseAssetBackupPath = "ExternalAssets/GameMetaSystem/Backup";
    static constexpr const char* DatabaseAssetExtension = ".asset";

    std::vector<GameMetaData> MetaData;

    static GameMeta& Instance();
    static const std::vector<GameMetaData>& GetMetaList();
    // A new description of row `charID` at level `upgradeID`; null outside the table.
    static std::shared_ptr<CharacterMeta> GetCharacterMeta(int charID, int upgradeID);
    static bool IsUpgradeAvailable(int charID);
    // Roster sync: adds the missing roster entries to the save record, then saves.
    static void InitializeMetaList();
    static void AddCharacterToSaveData(int charID);
    static void AddEpicCharacterToSaveData(int charID);

    // Parses a catalogue asset; rows or members of the wrong shape are skipped
    // with a log line. Exposed for content checks.
    static GameMeta FromJson(const engine::Json& doc);
    // Drops the cached catalogue (tests, content reloads).
    static void ResetForTests();

private:
    static std::unique_ptr<GameMeta>& Cached();
};

}  // namespace game
