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

// Mods: each folder <modsDir>/<name>/ holds files laid out like the content
// folder; each stands in for the content file of the same name, or adds one.
// Mods apply in name order, so a later one wins over an earlier one. A file
// that cannot be used (a JSON file that does not parse or has another shape
// than the file it replaces, a link or name leaving its mod folder) is named
// in the log and skipped: the content's own file stays in use.
struct ModReport {
    std::string name;
    std::vector<std::string> overrides;  // content files it replaces ("Levels/Level_1.json")
    std::vector<std::string> adds;       // files the content does not have
    std::vector<std::string> skipped;    // each "FILE: why"
};
// Replaces the mods in use with those in `modsDir` (none when it is missing)
// and, with `report`, logs one line per mod with what it overrides and adds.
std::vector<ModReport> LoadMods(const std::string& modsDir, bool report = true);
void ClearMods();
// The lines LoadMods logs: one per skipped file, then one per mod.
std::vector<std::string> ModReportLines(const std::vector<ModReport>& reports);
// Where a content file ("Levels/Level_1.json") is read from now: a mod's
// file, else the content folder's.
std::string SourceOf(const std::string& file);
// The content-relative names of the files the mods in use supply, sorted.
std::vector<std::string> ModdedFiles();
}  // namespace Resources

}  // namespace engine
