#include "game/session/save_data.h"

#include <algorithm>
#include <climits>

#include "engine/core/context.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/storage/paths.h"
#include "engine/storage/record.h"
#include "engine/storage/sha256.h"

namespace game {

std::shared_ptr<SaveData>& SaveData::Instance() {
    struct Slot {
        std::shared_ptr<SaveData> instance;
    };
    return engine::Context::Current().Part<Slot>().instance;
}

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
    if (!Instance()) Instance() = std::make_shared<SaveData>();
    return *Instance();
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

namespace {
// What this context knows of its save file beyond the record itself. Per
// context, not per process: a replay's own context reading its throw-away
// save must not switch saving back on for the game beside it.
struct PendingSave {
    // Set while the save file exists but cannot be read: it may hold progress
    // this game cannot see, so it is neither replaced nor deleted until a load
    // can read it again. Reported once, at the load that found it.
    bool savingOff = false;
    // Progress in memory that the file does not have yet:
    // The last write failed (a full disk): it is retried at the next safe
    // moment, and until it succeeds no load replaces the record in memory
    // with the older file.
    bool pending = false;
    // This process may not write the data folder (another one owns it): the
    // first load reads the file, later ones keep what was earned here.
    bool loadedReadOnly = false;
    // The record the file lacks. Scenes start by making a fresh record and
    // loading the file into it; this is what they get back instead.
    std::shared_ptr<SaveData> memory;
    std::string folder;  // where the failed save or the read-only record belongs
};
PendingSave& Pending() {
    return engine::Context::Current().Part<PendingSave>();
}
// A failed save is owed to its own folder only; pointing the game at another
// folder lets it go.
bool PendingHere() {
    PendingSave& p = Pending();
    if (p.pending && p.folder != engine::Storage::ResolveDataDir()) {
        p.pending = false;
        p.memory.reset();
    }
    return p.pending;
}
}  // namespace

bool ZUV_SaveLoad::SavingOff() {
    return Pending().savingOff;
}

bool ZUV_SaveLoad::SavePending() {
    return PendingHere();
}

void ZUV_SaveLoad::SaveProgress() {
    SaveData& s = SaveData::Current();
    s.hashOfSaveData = HashGenerator(SaveObjectJSON());
    if (Pending().savingOff) return;
    if (!engine::Storage::DataDirWritable()) {
        Pending().memory = SaveData::Instance();  // said once, when the folder was found in use
        return;
    }
    std::string error;
    const std::string path = GetSavePath();
    // Written atomically: a crash mid-save leaves the previous file whole.
    if (engine::Storage::WriteFileAtomic(path, Render(s), &error)) {
        Pending().pending = false;
        Pending().memory.reset();
        engine::Storage::ReportSaved(path);
        return;
    }
    engine::Debug::LogError("Could not write the save file " + path + ": " + error);
    Pending().pending = true;
    Pending().folder = engine::Storage::ResolveDataDir();
    Pending().memory = SaveData::Instance();
    engine::Storage::ReportNotSaved(engine::Storage::NotSavedKind::WriteFailed, path, error);
    engine::Storage::RetryLater("save", [] {
        if (!PendingHere()) return true;  // written meanwhile, reset, or another folder now
        if (Pending().memory) SaveData::Instance() = Pending().memory;
        SaveProgress();
        return !Pending().pending;
    });
}

void ZUV_SaveLoad::DeleteProgress() {
    // The player discards the progress, the unsaved part with it.
    Pending().pending = false;
    Pending().memory.reset();
    std::string path = GetSavePath();
    if (Pending().savingOff || !engine::Storage::DataDirWritable() || !engine::Storage::FileExists(path))
        return;
    std::string error;
    if (!engine::Storage::RemoveFile(path, &error))
        engine::Debug::LogError("Could not delete the save file " + path + ": " + error);
}

namespace {
// Keeps a file the loader rejected beside the save, so a damaged save is never
// silently destroyed; earlier kept copies stay too.
// False when no copy could be kept: the file must then not be replaced.
bool KeepRejected(const std::string& path, const std::string& text) {
    std::string bad, error;
    if (!engine::Storage::KeepRejectedFile(path, text, true, &bad, &error)) {
        engine::Debug::LogError("Could not keep the unreadable save as " + path + ".bad: " + error);
        return false;
    }
    engine::Debug::LogWarning("The unreadable save file was kept as " + bad);
    return true;
}
}  // namespace

void ZUV_SaveLoad::LoadProgress() {
    std::string path = GetSavePath();
    if (PendingHere()) {
        // The file is older than the record in memory: write, do not read.
        if (Pending().memory) SaveData::Instance() = Pending().memory;
        SaveProgress();
        if (Pending().pending) {
            engine::Debug::LogWarning("The save file " + path +
                                      " is behind this session's progress and could not be written; "
                                      "playing on with the progress in memory");
            return;
        }
    }
    const bool readOnly = !engine::Storage::DataDirWritable();
    if (readOnly && Pending().loadedReadOnly && Pending().memory &&
        Pending().folder == engine::Storage::ResolveDataDir()) {
        SaveData::Instance() = Pending().memory;
        return;
    }
    LoadFromFile(path);
    if (readOnly) {
        Pending().loadedReadOnly = true;
        Pending().folder = engine::Storage::ResolveDataDir();
        Pending().memory = SaveData::Instance();
    }
}

void ZUV_SaveLoad::LoadFromFile(const std::string& path) {
    std::string error;
    Pending().savingOff = false;
    engine::Storage::FileState state = engine::Storage::ProbeFile(path, &error);
    if (state == engine::Storage::FileState::Missing) {
        engine::Debug::Log("New Game Creation Successful --> " + path);
        SaveProgress();
        return;
    }
    std::optional<std::string> text;
    if (state == engine::Storage::FileState::Readable) text = engine::Storage::ReadFile(path, &error);
    if (!text) {
        // Not a damaged file but one we cannot see: the session plays on the
        // new-game record in memory and the file stays as it is.
        Pending().savingOff = true;
        engine::Storage::ReportSavingOff(path, error);
        return;
    }
    SaveData& s = SaveData::Current();
    engine::Json doc;
    bool readable = engine::ParseJson(*text, doc, &error) && doc.is_object();
    if (!readable) {
        engine::Debug::LogError("The save file " + path + " cannot be read: " +
                                (error.empty() ? std::string("not a JSON object") : error));
        SaveData::Instance() = std::make_shared<SaveData>();
        if (KeepRejected(path, *text))
            SaveProgress();
        else
            Pending().savingOff = true;  // the damaged file is the only copy: leave it
        engine::Debug::LogWarning("Save file modification detected, Resetting your progress !");
    } else {
        engine::OverwriteFromJson(doc, s);
        if (HashGenerator(SaveObjectJSON()) != s.hashOfSaveData) {
            SaveData::Instance() = std::make_shared<SaveData>();
            DeleteProgress();
            SaveProgress();
            engine::Debug::LogWarning("Save file modification detected, Resetting your progress !");
        }
    }
    engine::Debug::Log("Game Load Successful --> " + path);
}

}  // namespace game
