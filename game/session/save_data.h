// The player's progress: one record, saved as "SavedGame.json" in the data
// directory with a SHA-256 digest of (part of) its content.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace game {

struct CharacterIdentification {
    int CharacterID = 0;
    int UpgradeID = 0;
    CharacterIdentification() = default;
    CharacterIdentification(int CharID, int upgradeID) : CharacterID(CharID), UpgradeID(upgradeID) {}
    template <class V>
    void Fields(V& v) {
        v("CharacterID", CharacterID);
        v("UpgradeID", UpgradeID);
    }
    bool operator==(const CharacterIdentification&) const = default;
};

struct EpicCharacterInfo {
    int CharacterID = 0;
    bool Unlock = false;
    EpicCharacterInfo() = default;
    EpicCharacterInfo(int CharID, bool UnlockInfo) : CharacterID(CharID), Unlock(UnlockInfo) {}
    template <class V>
    void Fields(V& v) {
        v("CharacterID", CharacterID);
        v("Unlock", Unlock);
    }
    bool operator==(const EpicCharacterInfo&) const = default;
};

class SaveData {
public:
    // The current record; replaced on session start and on reset.
    // The session's save record, one per engine context (null until loaded).
    static std::shared_ptr<SaveData>& Instance();

    bool RemoveAds = false;
    int Level = 1;
    int Coins = 0;
    int Gems = 0;
    bool Sound = true;
    int qualitysetting = 1;
    bool Postprocessing = false;
    std::vector<CharacterIdentification> CharacterIDs;
    std::vector<EpicCharacterInfo> EpicCharacters;
    std::string hashOfSaveData;  // empty stands for null

    SaveData() = default;
    // Builds the digest copy: the new-game values plus the seven given ones.
    SaveData(bool ads, int levels, int coins, std::vector<CharacterIdentification> charIDs, int gems,
             bool GameSound, int quality);

    template <class V>
    void Fields(V& v) {
        v("RemoveAds", RemoveAds);
        v("Level", Level);
        v("Coins", Coins);
        v("Gems", Gems);
        v("Sound", Sound);
        v("qualitysetting", qualitysetting);
        v("Postprocessing", Postprocessing);
        v("CharacterIDs", CharacterIDs);
        v("EpicCharacters", EpicCharacters);
        v("hashOfSaveData", hashOfSaveData);
    }

    // The record, creating a new-game one when none is current yet.
    static SaveData& Current();
};

// Adds to the current record's gems, saturating instead of wrapping.
void AddGems(int gems);

class ZUV_SaveLoad {
public:
    static constexpr const char* FileName = "SavedGame.json";
    static void SaveProgress();
    static void LoadProgress();
    static void DeleteProgress();
    static std::string HashGenerator(const std::string& saveContent);
    static SaveData SaveObjectCreator();
    static std::string SaveObjectJSON();
    // The pretty-printed rendering shared by saving and verifying.
    static std::string Render(const SaveData& record);
    static std::string GetSavePath();
    // True after a load found the save file present but unreadable: until a
    // later load reads it, saves and deletes leave it alone.
    static bool SavingOff();
    // True while the last save failed to write (a full disk): it is retried at
    // the next safe moment and loads keep the record in memory until it works.
    static bool SavePending();

private:
    static void LoadFromFile(const std::string& path);
};

}  // namespace game
