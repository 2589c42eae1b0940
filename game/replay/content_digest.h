// The digest of the content files that decide a battle: the unit catalogue,
// the unit templates and the levels. A record made with other content would
// play another battle, so replays refuse it.
#pragma once

#include <string>

namespace game {

// SHA-256 over the relative names and bytes of "GameMeta.json", "Army/**.json"
// and "Levels/**.json" of `contentDir`, in name order. Cached per folder.
std::string ContentDigest(const std::string& contentDir);
// The digest of the engine's content folder with the mods in use.
std::string CurrentContentDigest();

}  // namespace game
