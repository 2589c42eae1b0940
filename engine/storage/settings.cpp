#include "engine/storage/settings.h"

#include <cmath>
#include <limits>
#include <map>

#include "engine/core/context.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/storage/paths.h"
#include "engine/storage/storage.h"

namespace engine::PlayerPrefs {

namespace {
constexpr const char* kFile = "settings.json";
// The game keeps a few dozen keys; a file with more than this is not one of
// ours, and refusing it keeps every later write quick.
constexpr size_t kMaxKeys = 10000;

struct State {
    bool loaded = false;
    unsigned generation = 0;
    std::string folder;
    std::map<std::string, int> values;
    // The last write failed: memory holds values the file lacks.
    bool unsaved = false;
    // A damaged file could not be set aside; writing would destroy it.
    bool writeBlocked = false;
    // The file is there but cannot be read: it is left alone, values live in
    // memory only (reported once, at load).
    bool unreadable = false;
};
State& S() {
    return Context::Current().Part<State>();
}

std::string SettingsPath() {
    return Storage::PathIn(kFile);
}

bool IntMember(const Json& v, int& out) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
            out = static_cast<int>(u);
            return true;
        }
        auto s = v.get<int64_t>();
        if (s < std::numeric_limits<int>::min() || s > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(s);
        return true;
    }
    if (v.is_number_float()) {
        // 1.0 is an integer written by a hand or a tool that knows no better.
        double d = v.get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(d);
        return true;
    }
    return false;
}

// Keeps the file the loader could not take whole. Moving it aside also stops the
// next load from complaining again; a copy is the fallback when moving fails.
void SetAside(const std::string& path, const std::optional<std::string>& text, bool move) {
    std::string error;
    if (Storage::KeepRejectedFile(path, text, move, nullptr, &error)) return;
    S().writeBlocked = true;
    Debug::LogError("Could not keep the stored settings file as " + path + ".bad (" + error +
                    "); settings will not be written this session so it is not lost");
}

void Load() {
    auto& s = S();
    s.values.clear();
    s.loaded = true;
    s.unsaved = false;
    s.writeBlocked = false;
    s.unreadable = false;
    s.generation = Storage::DataDirGeneration();
    s.folder = Storage::ResolveDataDir();
    std::string path = SettingsPath();
    std::string error;
    Storage::FileState state = Storage::ProbeFile(path, &error);
    if (state == Storage::FileState::Missing) return;
    std::optional<std::string> text;
    if (state == Storage::FileState::Readable) text = Storage::ReadFile(path, &error);
    if (!text) {
        s.unreadable = true;
        Storage::ReportSavingOff(path, error);
        return;
    }
    Json doc;
    bool parsed = ParseJson(*text, doc, &error, kMaxJsonDepth, kMaxKeys);
    if (!parsed || !doc.is_object()) {
        if (parsed) error = "not a JSON object";
        Debug::LogWarning("Stored settings file " + path + " is unreadable (" + error +
                          "); reading it as empty and keeping it as " + path + ".bad");
        SetAside(path, text, /*move=*/true);
        return;
    }
    bool dropped = false;
    for (auto& [key, value] : doc.items()) {
        int v = 0;
        if (IntMember(value, v)) {
            s.values[key] = v;
        } else {
            dropped = true;
            Debug::LogWarning("Stored settings file " + path + ": \"" + key + "\" is not an integer (" +
                              DumpJson(value).substr(0, 60) + "); ignored, the file is kept as " + path +
                              ".bad");
        }
    }
    if (dropped) SetAside(path, text, /*move=*/false);
}

State& Loaded() {
    auto& s = S();
    if (!s.loaded || s.generation != Storage::DataDirGeneration() || s.folder != Storage::ResolveDataDir())
        Load();
    return s;
}

bool ValidKey(const std::string& key) {
    try {
        (void)Json(key).dump();  // the strict dump refuses invalid UTF-8
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

int GetInt(const std::string& key, int defaultValue) {
    auto& v = Loaded().values;
    auto it = v.find(key);
    return it == v.end() ? defaultValue : it->second;
}

void SetInt(const std::string& key, int value) {
    if (!ValidKey(key)) {
        Debug::LogWarning("Stored setting refused: the key is not valid UTF-8");
        return;
    }
    auto& s = Loaded();
    auto it = s.values.find(key);
    if (it != s.values.end() && it->second == value && !s.unsaved) return;
    s.values[key] = value;
    Save();
    // A settings change is a safe moment to retry other writes that failed.
    Storage::RetryPendingWrites();
}

bool HasKey(const std::string& key) {
    return Loaded().values.count(key) > 0;
}

void DeleteKey(const std::string& key) {
    if (Loaded().values.erase(key)) Save();
}

void DeleteAll() {
    Loaded().values.clear();
    Save();
}

void Save() {
    auto& s = Loaded();
    std::string path = SettingsPath();
    if (s.unreadable || !Storage::DataDirWritable()) {
        s.unsaved = true;  // said once, when the folder or file was found
        return;
    }
    if (s.writeBlocked) {
        s.unsaved = true;
        Debug::LogError("Stored settings not written to " + path +
                        ": the damaged file there could not be kept");
        return;
    }
    // Appended in key order: the keys are unique, and a lookup per key would
    // make a large store quadratic to write.
    Json doc = Json::object();
    Json::object_t::Container& members = doc.get_ref<Json::object_t&>();
    members.reserve(s.values.size());
    for (auto& [k, v] : s.values) members.emplace_back(k, v);
    std::string error;
    s.unsaved = !Storage::WriteFileAtomic(path, DumpJson(doc, 4) + "\n", &error);
    if (!s.unsaved) {
        Storage::ReportSaved(path);
        return;
    }
    Debug::LogError("Could not write the stored settings " + path + ": " + error);
    Storage::ReportNotSaved(Storage::NotSavedKind::WriteFailed, path, error);
    const std::string folder = s.folder;
    Storage::RetryLater("settings", [folder] {
        // Only for the folder the values came from.
        if (Storage::ResolveDataDir() != folder) return true;
        Save();
        return !S().unsaved;
    });
}

void Reload() {
    Load();
}

std::vector<std::pair<std::string, int>> All() {
    auto& v = Loaded().values;
    return {v.begin(), v.end()};
}

}  // namespace engine::PlayerPrefs

namespace engine::storage_detail {
// After Engine::Reset the next use reads the file again; the file stays. Values
// whose write failed are kept in memory rather than dropped.
void ForgetLoadedSettings() {
    auto& s = PlayerPrefs::S();
    if (!s.unsaved) s.loaded = false;
}
}  // namespace engine::storage_detail
