/*
 * Reduces the content files that decide a battle to one SHA-256 string. Both public functions go
 * through Digest, which gathers relative names, sorts them, joins each name, length and bytes into
 * one buffer and hashes it. Results stay in the current engine context, so a later call with the
 * same key does not read the files again.
 */
#include "game/replay/content_digest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/resources.h"
#include "engine/storage/sha256.h"

namespace game {

namespace fs = std::filesystem;

namespace {
// Matching is case-sensitive and expects forward slashes, which generic_string supplies. The size
// check keeps the subtraction from wrapping on short names.
bool Relevant(const std::string& rel) {
    if (rel == "GameMeta.json") return true;
    const bool json = rel.size() > 5 && rel.compare(rel.size() - 5, 5, ".json") == 0;
    return json && (rel.rfind("Army/", 0) == 0 || rel.rfind("Levels/", 0) == 0);
}
}  // namespace

namespace {
// With `modded`, the files the mods in use supply join the content's and are
// read from the mods: a battle on modded content is another battle.
std::string Digest(const std::string& contentDir, bool modded) {
    struct Cache {
        std::map<std::string, std::string> byDir;
    };
    std::map<std::string, std::string>& cache = engine::Context::Current().Part<Cache>().byDir;
    std::vector<std::string> moddedFiles =
        modded ? engine::Resources::ModdedFiles() : std::vector<std::string>();
    std::string key = contentDir;
    // The mod sources are part of the key, so another set of mods gets its own entry instead of
    // the earlier digest.
    for (const std::string& f : moddedFiles) key += '\0' + engine::Resources::SourceOf(f);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(contentDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), contentDir, ec).generic_string();
        if (Relevant(rel)) names.push_back(rel);
    }
    // A mod file that replaces a content file is already listed; adding it again would hash it
    // twice.
    for (const std::string& rel : moddedFiles)
        if (Relevant(rel) && std::find(names.begin(), names.end(), rel) == names.end()) names.push_back(rel);
    // Directory iteration has no fixed order, so without the sort equal content could give
    // different digests.
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& rel : names) {
        std::ifstream in(modded ? fs::path(engine::Resources::SourceOf(rel)) : fs::path(contentDir) / rel,
                         std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Name and length first, so moving bytes between files changes the digest.
        all += rel;
        all.push_back('\0');
        all += std::to_string(bytes.str().size());
        all.push_back('\0');
        all += bytes.str();
    }
    std::string digest = engine::Sha256Hex(all);
    cache[key] = digest;
    return digest;
}
}  // namespace

std::string ContentDigest(const std::string& contentDir) {
    return Digest(contentDir, false);
}

std::string CurrentContentDigest() {
    return Digest(engine::Resources::ContentDir(), true);
}

}  // namespace game
