// Content loaded by the names the game uses ("Levels/3", "Folder/Name"). A
// name maps to content/<name>.json; templates may also be registered from code.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/prefab.h"

namespace engine {

struct Sprite {
    std::string name;
    int width = 64, height = 64;
    Color tint = Color::white();
    int textureId = 0;  // set by a renderer that made pixels for it
};

namespace Resources {
void SetContentDir(const std::string& dir);
const std::string& ContentDir();

// A data asset, cached; null (and a log line) when missing or malformed.
const Json* LoadJson(const std::string& path);
// Quiet form for callers that decide themselves how to report absence.
const Json* TryLoadJson(const std::string& path);
bool Exists(const std::string& path);
std::optional<std::string> LoadText(const std::string& path);

// A template: one registered from code under that name, else a JSON asset.
const Prefab* LoadPrefab(const std::string& path);
void RegisterPrefab(const std::string& path, std::shared_ptr<Prefab> prefab);

// Sprites: registered by a renderer or described by a JSON asset; a missing one
// is null.
const Sprite* LoadSprite(const std::string& path);
void RegisterSprite(const std::string& path, Sprite sprite);

// The asset names directly inside a folder, sorted.
std::vector<std::string> List(const std::string& folder);
std::vector<const Json*> LoadAll(const std::string& folder);

void ClearCache();
}  // namespace Resources

}  // namespace engine
