#include "game/session/save_data.h"

#include <algorithm>
#include <climits>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/storage/paths.h"
#include "engine/storage/record.h"
#include "engine/storage/sha256.h"

namespace game {

std::shared_ptr<SaveData> SaveData::Instance;

SaveData::SaveData(bool ads, int levels, int coins, std::vector<CharacterIdentification> charIDs, int gems,
                   bool GameSound, int quality) {
    Level = levels;
    Coins = coins;
    CharacterIDs = std::move(charIDs);
    Gems = gems;
    RemoveAds = ads;
    Sound = GameSound;
    qualitysetting = quality;
}

SaveData& SaveData::Current() {
    if (!Instance) Instance = std::make_shared<SaveData>();
    return *Instance;
}

void AddGems(int gems) {
    SaveData& save = SaveData::Current();
    long long sum = static_cast<long long>(save.Gems) + gems;
    save.Gems = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, sum)));
}

std::string ZUV_SaveLoad::GetSavePath() {
    return engine::Storage::PathIn(FileName);
}

std::string ZUV_SaveLoad::HashGenerator(const std::string& saveContent) {
    return engine::Sha256Hex(saveContent);
}

std::string ZUV_SaveLoad::Render(const SaveData& record) {
    return engine::RenderRecord(record, true);
}

SaveData ZUV_SaveLoad::SaveObjectCreator() {
    const SaveData& s = SaveData::Current();
    return SaveData(s.RemoveAds, s.Level, s.Coins, s.CharacterIDs, s.Gems, s.Sound, s.qualitysetting);
}

std::string ZUV_SaveLoad::SaveObjectJSON() {
    return Render(SaveObjectCreator());
}

void ZUV_SaveLoad::SaveProgress() {
    SaveData& s = SaveData::Current();
    s.hashOfSaveData = HashGenerator(SaveObjectJSON());
    std::string error;
    // Written atomically: a crash mid-save leaves the previous file whole.
    if (!engine::Storage::WriteFileAtomic(GetSavePath(), Render(s), &error))
        engine::Debug::LogError("Could not write the save file " + GetSavePath() + ": " + error);
}

void ZUV_SaveLoad::DeleteProgress() {
    std::string path = GetSavePath();
    if (!engine::Storage::FileExists(path)) return;
    std::string error;
    if (!engine::Storage::RemoveFile(path, &error))
        engine::Debug::LogError("Could not delete the save file " + path + ": " + error);
}

namespace {
// Keeps a file the loader rejected beside the save, so a damaged save is never
// silently destroyed.
void KeepRejected(const std::string& path) {
    std::string bad = path + ".bad";
    std::string error;
    if (!engine::Storage::RenameFile(path, bad, &error))
        engine::Debug::LogError("Could not keep the unreadable save as " + bad + ": " + error);
    else
        engine::Debug::LogWarning("The unreadable save file was kept as " + bad);
}
}  // namespace

void ZUV_SaveLoad::LoadProgress() {
    std::string path = GetSavePath();
    if (!engine::Storage::FileExists(path)) {
        engine::Debug::Log("New Game Creation Successful --> " + path);
        SaveProgress();
        return;
    }
    SaveData& s = SaveData::Current();
    auto text = engine::Storage::ReadFile(path);
    std::string error;
    engine::Json doc;
    bool readable = text.has_value() && engine::ParseJson(*text, doc, &error) && doc.is_object();
    if (!readable) {
        engine::Debug::LogError(
            "The save file " + path + " cannot be read: " +
            (text ? (error.empty() ? std::string("not a JSON object") : error) : std::string("read failed")));
        KeepRejected(path);
        SaveData::Instance = std::make_shared<SaveData>();
        SaveProgress();
        engine::Debug::LogWarning("Save file modification detected, Resetting your progress !");
    } else {
        engine::OverwriteFromJson(doc, s);
        if (HashGenerator(SaveObjectJSON()) != s.hashOfSaveData) {
            SaveData::Instance = std::make_shared<SaveData>();
            DeleteProgress();
            SaveProgress();
            engine::Debug::LogWarning("Save file modification detected, Resetting your progress !");
        }
    }
    engine::Debug::Log("Game Load Successful --> " + path);
}

}  // namespace game
