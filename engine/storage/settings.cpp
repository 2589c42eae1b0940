#include "engine/storage/settings.h"

#include <map>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/storage/paths.h"

namespace engine::PlayerPrefs {

namespace {
constexpr const char* kFile = "settings.json";

struct State {
    bool loaded = false;
    std::string loadedFrom;
    std::map<std::string, int> values;
};
State& S() {
    static State s;
    return s;
}

void Load() {
    auto& s = S();
    std::string path = Storage::PathIn(kFile);
    s.values.clear();
    s.loaded = true;
    s.loadedFrom = path;
    if (!Storage::FileExists(path)) return;
    auto text = Storage::ReadFile(path);
    Json doc;
    std::string error;
    if (!text || !ParseJson(*text, doc, &error) || !doc.is_object()) {
        Debug::LogWarning("Stored settings " + path + " are unreadable (" +
                          (text ? (error.empty() ? "not an object" : error) : "read failed") +
                          "); starting with none and keeping the file as settings.json.bad");
        Storage::RenameFile(path, path + ".bad");
        return;
    }
    for (auto& [key, value] : doc.items()) {
        int v = 0;
        Json wrap = {{"v", value}};
        if (Read(wrap, "v", v))
            s.values[key] = v;
        else
            Debug::LogWarning("Stored setting \"" + key + "\" is not an integer; ignored");
    }
}

State& Loaded() {
    auto& s = S();
    if (!s.loaded || s.loadedFrom != Storage::PathIn(kFile)) Load();
    return s;
}
}  // namespace

int GetInt(const std::string& key, int defaultValue) {
    auto& v = Loaded().values;
    auto it = v.find(key);
    return it == v.end() ? defaultValue : it->second;
}

void SetInt(const std::string& key, int value) {
    Loaded().values[key] = value;
    Save();
}

bool HasKey(const std::string& key) { return Loaded().values.count(key) > 0; }

void DeleteKey(const std::string& key) {
    if (Loaded().values.erase(key)) Save();
}

void DeleteAll() {
    Loaded().values.clear();
    Save();
}

void Save() {
    auto& s = Loaded();
    Json doc = Json::object();
    for (auto& [k, v] : s.values) doc[k] = v;
    std::string error;
    if (!Storage::WriteFileAtomic(Storage::PathIn(kFile), DumpJson(doc, 2), &error))
        Debug::LogError("Could not write the stored settings: " + error);
}

void Reload() { Load(); }

std::vector<std::pair<std::string, int>> All() {
    auto& v = Loaded().values;
    return {v.begin(), v.end()};
}

}  // namespace engine::PlayerPrefs

namespace engine {
void InstallStorage() {}
}  // namespace engine
