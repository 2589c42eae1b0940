#include "engine/core/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace engine::Resources {

namespace {
struct State {
    std::string contentDir = ARMYBATTLE_CONTENT_DIR;
    std::map<std::string, std::unique_ptr<Json>> json;  // null entry: known missing
    std::map<std::string, std::shared_ptr<Prefab>> prefabs;
    std::map<std::string, std::shared_ptr<Prefab>> jsonPrefabs;
    std::map<std::string, Sprite> sprites;
};
State& S() {
    return Context::Current().Part<State>();
}

// Asset names are relative paths inside the content folder; anything that could
// leave it is refused.
bool SafeName(const std::string& path) {
    if (path.empty() || path.size() > 512) return false;
    if (path.front() == '/' || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return false;
    std::stringstream ss(path);
    std::string part;
    while (std::getline(ss, part, '/'))
        if (part == ".." || part == ".") return false;
    return true;
}

fs::path FileFor(const std::string& path) {
    return fs::path(S().contentDir) / (path + ".json");
}

const Json* Load(const std::string& path, bool report) {
    auto& s = S();
    auto it = s.json.find(path);
    if (it != s.json.end()) return it->second.get();
    if (!SafeName(path)) {
        if (report) Debug::LogWarning("Resources: refused asset name \"" + path + "\"");
        return nullptr;
    }
    std::ifstream in(FileFor(path), std::ios::binary);
    if (!in) {
        if (report) Debug::Log("Resources: no asset \"" + path + "\"");
        s.json[path] = nullptr;
        return nullptr;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    auto doc = std::make_unique<Json>();
    std::string err;
    if (!ParseJson(buf.str(), *doc, &err)) {
        Debug::LogError("Resources: asset \"" + path + "\" is not valid JSON: " + err);
        s.json[path] = nullptr;
        return nullptr;
    }
    const Json* raw = doc.get();
    s.json[path] = std::move(doc);
    return raw;
}
}  // namespace

void SetContentDir(const std::string& dir) {
    S().contentDir = dir;
    ClearCache();
}
const std::string& ContentDir() {
    return S().contentDir;
}

const Json* LoadJson(const std::string& path) {
    return Load(path, true);
}
const Json* TryLoadJson(const std::string& path) {
    return Load(path, false);
}

bool Exists(const std::string& path) {
    if (S().prefabs.count(path) || S().sprites.count(path)) return true;
    if (!SafeName(path)) return false;
    std::error_code ec;
    return fs::exists(FileFor(path), ec);
}

std::optional<std::string> LoadText(const std::string& path) {
    if (!SafeName(path)) return std::nullopt;
    std::ifstream in(fs::path(S().contentDir) / path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

const Prefab* LoadPrefab(const std::string& path) {
    auto& s = S();
    auto it = s.prefabs.find(path);
    if (it != s.prefabs.end()) return it->second.get();
    auto jt = s.jsonPrefabs.find(path);
    if (jt != s.jsonPrefabs.end()) return jt->second.get();
    const Json* doc = Load(path, true);
    if (!doc || !doc->is_object()) return nullptr;
    auto p = std::make_shared<JsonPrefab>(path, *doc);
    s.jsonPrefabs[path] = p;
    return p.get();
}

void RegisterPrefab(const std::string& path, std::shared_ptr<Prefab> prefab) {
    S().prefabs[path] = std::move(prefab);
}

const Sprite* LoadSprite(const std::string& path) {
    auto& s = S();
    auto it = s.sprites.find(path);
    if (it != s.sprites.end()) return &it->second;
    const Json* doc = Load(path, false);
    if (!doc || !doc->is_object()) return nullptr;
    Sprite sp;
    sp.name = path;
    Read(*doc, "width", sp.width);
    Read(*doc, "height", sp.height);
    Read(*doc, "tint", sp.tint);
    s.sprites[path] = sp;
    return &s.sprites[path];
}

void RegisterSprite(const std::string& path, Sprite sprite) {
    if (sprite.name.empty()) sprite.name = path;
    S().sprites[path] = std::move(sprite);
}

std::vector<std::string> List(const std::string& folder) {
    std::vector<std::string> out;
    if (!folder.empty() && !SafeName(folder)) return out;
    fs::path dir = fs::path(S().contentDir) / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        std::string stem = e.path().stem().string();
        out.push_back(folder.empty() ? stem : folder + "/" + stem);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<const Json*> LoadAll(const std::string& folder) {
    std::vector<const Json*> out;
    for (auto& name : List(folder))
        if (const Json* j = LoadJson(name)) out.push_back(j);
    return out;
}

void ClearCache() {
    auto& s = S();
    s.json.clear();
    s.jsonPrefabs.clear();
}

}  // namespace engine::Resources
