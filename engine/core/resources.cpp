/*
 * Turns asset names into JSON documents, prefabs, sprites and text, taking each file from a mod
 * when one supplies it and from the content folder otherwise. JSON reads go through Load, which
 * checks the name, resolves it through Source, parses the file and caches the outcome, failures
 * included; prefabs and sprites are built from that document. LoadMods scans the mod folders into
 * the map that Source consults. Whatever changes where files come from must also clear the cache,
 * or old answers stay in use.
 */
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
    // Built from JSON documents, and apart from `prefabs` so that ClearCache can drop these and
    // keep the registered ones.
    std::map<std::string, std::shared_ptr<Prefab>> jsonPrefabs;
    std::map<std::string, Sprite> sprites;
    std::map<std::string, fs::path> modFiles;  // content-relative file name -> a mod's file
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
    // Compares whole path parts: "Levels/../x" is refused at its second part, while a name such as
    // "a..b" passes.
    std::stringstream ss(path);
    std::string part;
    while (std::getline(ss, part, '/'))
        if (part == ".." || part == ".") return false;
    return true;
}

// A content-relative file name, from a mod when one supplies it.
fs::path Source(const std::string& file) {
    auto& s = S();
    auto it = s.modFiles.find(file);
    if (it != s.modFiles.end()) return it->second;
    return fs::path(s.contentDir) / file;
}

fs::path FileFor(const std::string& path) {
    return Source(path + ".json");
}

// The cache owns the returned document, which lasts until ClearCache; SetContentDir, LoadMods and
// ClearMods call that too. `report` governs the lines for refused and absent names only: a parse
// failure is logged either way.
const Json* Load(const std::string& path, bool report) {
    auto& s = S();
    auto it = s.json.find(path);
    // A null entry ends the search here, so a missing or malformed asset is logged at most once
    // until the cache is cleared. Refused names are not cached and warn on each reporting call.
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

// Cached documents and absences belong to the old folder, hence the clearing. Mods in use stay.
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

// Does not parse, so a malformed file still counts as existing. A file system error gives false
// instead of throwing.
bool Exists(const std::string& path) {
    if (S().prefabs.count(path) || S().sprites.count(path)) return true;
    if (!SafeName(path)) return false;
    std::error_code ec;
    return fs::exists(FileFor(path), ec);
}

// Takes the name with its extension, unlike the JSON loaders, and reads the file anew on each
// call.
std::optional<std::string> LoadText(const std::string& path) {
    if (!SafeName(path)) return std::nullopt;
    std::ifstream in(Source(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

// Registered prefabs are searched first, so one registered after a JSON prefab of the same name
// was cached still wins.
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

// The pointer leads into a std::map node: adding other sprites leaves it valid, and RegisterSprite
// under the same name overwrites the value it points to.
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

// Subfolders are not entered, and an empty `folder` means the content root. Names lose their
// extension: "Levels/Level_1.json" is listed under "Levels" as "Levels/Level_1".
std::vector<std::string> List(const std::string& folder) {
    std::vector<std::string> out;
    if (!folder.empty() && !SafeName(folder)) return out;
    fs::path dir = fs::path(S().contentDir) / folder;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        for (auto& e : fs::directory_iterator(dir, ec)) {
            if (!e.is_regular_file() || e.path().extension() != ".json") continue;
            std::string stem = e.path().stem().string();
            out.push_back(folder.empty() ? stem : folder + "/" + stem);
        }
    // Files a mod adds to the folder.
    for (auto& [file, from] : S().modFiles) {
        fs::path f(file);
        if (f.extension() != ".json" || f.parent_path().generic_string() != folder) continue;
        std::string name = (f.parent_path() / f.stem()).generic_string();
        // An override shares its name with a content file already found above.
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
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

// Destroys the cached documents, so pointers from LoadJson, TryLoadJson and LoadAll must not be
// used afterwards. Registered prefabs and sprites stay.
void ClearCache() {
    auto& s = S();
    s.json.clear();
    s.jsonPrefabs.clear();
}

namespace {

// A mod file larger than this is not content.
constexpr uintmax_t kMaxModFileBytes = 64u << 20;

// Compares part by part, not as text, so /mods/ab does not count as inside /mods/a. Both paths
// must already be canonical, since links are not resolved here.
bool Inside(const fs::path& root, const fs::path& p) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *r != *q) return false;
    return true;
}

std::string JsonKind(const Json& j) {
    if (j.is_object()) return "an object";
    if (j.is_array()) return "a list";
    return "a single value";
}

// Why a mod's file cannot stand in for the content's, or empty when it can.
std::string CheckModFile(const fs::path& root, const fs::directory_entry& e, const std::string& file) {
    std::error_code ec;
    if (!SafeName(file)) return "its name is not a content file name";
    fs::path real = fs::canonical(e.path(), ec);
    if (ec) return "cannot be resolved (" + ec.message() + ")";
    if (!Inside(root, real)) return "it leads out of its mod folder";
    if (!fs::is_regular_file(real, ec)) return "not a file";
    // On an error file_size returns the largest uintmax_t, so a file of unknown size is turned
    // away here too. Exactly 64 MiB passes.
    if (fs::file_size(real, ec) > kMaxModFileBytes) return "larger than 64 MiB";
    if (fs::path(file).extension() != ".json") return "";
    std::ifstream in(real, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    if (!in && !in.eof()) return "cannot be read";
    Json doc;
    std::string err;
    if (!ParseJson(buf.str(), doc, &err)) return "not valid JSON: " + err;
    // A file of another shape than the one it replaces would break its reader.
    std::ifstream baseIn(fs::path(S().contentDir) / file, std::ios::binary);
    if (!baseIn) return "";
    std::stringstream baseBuf;
    baseBuf << baseIn.rdbuf();
    Json base;
    // Only the outermost kind counts: a list replacing an object is refused, an object with other
    // keys is not. A content file that does not parse sets no requirement.
    if (ParseJson(baseBuf.str(), base, nullptr) && JsonKind(base) != JsonKind(doc))
        return "it holds " + JsonKind(doc) + " where the game's file holds " + JsonKind(base);
    return "";
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

std::string SkipLine(const ModReport& r, const std::string& skipped) {
    return "Mods: " + r.name + "/" + skipped + "; skipped, the game's own file is used";
}

std::string ModLine(const ModReport& r) {
    std::string line =
        "Mods: " + r.name + " overrides " + (r.overrides.empty() ? "nothing" : Joined(r.overrides));
    if (!r.adds.empty()) line += "; adds " + Joined(r.adds);
    return line;
}

// Enters each usable file in `files`, which all mods share, so a file scanned later overwrites an
// earlier mod's entry. The report compares with the content folder alone, so two mods can both
// list the same file under `adds`.
ModReport ScanMod(const fs::path& root, const std::string& name, std::map<std::string, fs::path>& files) {
    ModReport r;
    r.name = name;
    std::error_code ec;
    std::vector<std::pair<std::string, fs::directory_entry>> entries;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        // Hidden files (an editor's or a file manager's) are not content.
        if (e.path().filename().string().front() == '.') {
            if (e.is_directory(ec) && !e.is_symlink(ec)) it.disable_recursion_pending();
            continue;
        }
        // A linked folder is kept as an entry: the walk does not descend into it, and CheckModFile
        // then gives the reason for skipping it.
        if (e.is_directory(ec) && !e.is_symlink(ec)) continue;
        entries.emplace_back(e.path().lexically_relative(root).generic_string(), e);
    }
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [file, e] : entries) {
        if (std::string why = CheckModFile(root, e, file); !why.empty()) {
            r.skipped.push_back(file + ": " + why);
            continue;
        }
        std::error_code fe;
        bool inContent = fs::exists(fs::path(S().contentDir) / file, fe);
        (inContent ? r.overrides : r.adds).push_back(file);
        files[file] = fs::canonical(e.path(), fe);
    }
    return r;
}

}  // namespace

// ClearMods runs first, so an early return leaves no mods in use. Folders are scanned in path
// order into one map: when "a" and "b" both hold a usable Levels/3.json, the file from "b" stays.
std::vector<ModReport> LoadMods(const std::string& modsDir, bool report) {
    ClearMods();
    std::vector<ModReport> reports;
    std::error_code ec;
    if (modsDir.empty() || !fs::is_directory(modsDir, ec)) return reports;
    fs::path top = fs::canonical(modsDir, ec);
    if (ec) return reports;
    std::vector<fs::path> folders;
    for (auto& e : fs::directory_iterator(top, ec)) folders.push_back(e.path());
    std::sort(folders.begin(), folders.end());
    std::map<std::string, fs::path> files;
    for (const fs::path& folder : folders) {
        std::string name = folder.filename().string();
        if (name.front() == '.') continue;
        std::error_code fe;
        if (fs::is_symlink(folder, fe)) {
            fs::path real = fs::canonical(folder, fe);
            if (fe || !Inside(top, real)) {
                if (report) Debug::LogWarning("Mods: " + name + " refused: it leads out of the mods folder");
                continue;
            }
        }
        if (!fs::is_directory(folder, fe)) continue;
        fs::path root = fs::canonical(folder, fe);
        if (fe) continue;
        reports.push_back(ScanMod(root, name, files));
    }
    S().modFiles = std::move(files);
    // Absences cached under the previous map would hide files the mods now supply.
    ClearCache();
    if (!report) return reports;
    for (const ModReport& r : reports)
        for (const std::string& s : r.skipped) Debug::LogWarning(SkipLine(r, s));
    for (const ModReport& r : reports) Debug::Log(ModLine(r));
    return reports;
}

// Keep wording and order in step with the logging in LoadMods: skipped files of all mods come
// first.
std::vector<std::string> ModReportLines(const std::vector<ModReport>& reports) {
    std::vector<std::string> out;
    for (const ModReport& r : reports)
        for (const std::string& s : r.skipped) out.push_back(SkipLine(r, s));
    for (const ModReport& r : reports) out.push_back(ModLine(r));
    return out;
}

void ClearMods() {
    S().modFiles.clear();
    ClearCache();
}

std::string SourceOf(const std::string& file) {
    return Source(file).string();
}

std::vector<std::string> ModdedFiles() {
    std::vector<std::string> out;
    for (auto& [file, from] : S().modFiles) out.push_back(file);
    return out;
}

}  // namespace engine::Resources
