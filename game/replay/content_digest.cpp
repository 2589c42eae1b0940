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
bool Relevant(const std::string& rel) {
    if (rel == "GameMeta.json") return true;
    const bool json = rel.size() > 5 && rel.compare(rel.size() - 5, 5, ".json") == 0;
    return json && (rel.rfind("Army/", 0) == 0 || rel.rfind("Levels/", 0) == 0);
}
}  // namespace

std::string ContentDigest(const std::string& contentDir) {
    struct Cache {
        std::map<std::string, std::string> byDir;
    };
    std::map<std::string, std::string>& cache = engine::Context::Current().Part<Cache>().byDir;
    if (auto it = cache.find(contentDir); it != cache.end()) return it->second;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(contentDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), contentDir, ec).generic_string();
        if (Relevant(rel)) names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& rel : names) {
        std::ifstream in(fs::path(contentDir) / rel, std::ios::binary);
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
    cache[contentDir] = digest;
    return digest;
}

std::string CurrentContentDigest() {
    return ContentDigest(engine::Resources::ContentDir());
}

}  // namespace game
