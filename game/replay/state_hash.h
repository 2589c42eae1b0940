// The battle's state hash: one number per simulated second over every living
// unit's position, health and state, in a fixed order, floats by their bits.
// Two runs of the same binary that agree on it played the same battle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/object.h"

namespace game {

class NPCBehaviour;

struct UnitHash {
    uint32_t index = 0;  // the unit's place in the battle's start order
    uint32_t hash = 0;
    bool operator==(const UnitHash&) const = default;
};

struct StateSample {
    int second = 0;
    uint64_t hash = 0;
    std::vector<UnitHash> units;  // living units only, in start order
};

using engine::Fnv1a;

// Hashes one unit as it stands now.
uint64_t HashUnit(uint32_t index, const NPCBehaviour& unit);

// Keeps the units of one battle in their start order and samples them.
class StateHasher {
public:
    // Every unit registered with the battle manager, ordered by creation.
    void TrackBattleUnits();
    void Track(std::vector<engine::Ref<NPCBehaviour>> units) { units_ = std::move(units); }
    StateSample Sample(int second) const;
    const std::vector<engine::Ref<NPCBehaviour>>& units() const { return units_; }

private:
    std::vector<engine::Ref<NPCBehaviour>> units_;
};

std::string HashHex(uint64_t h);
bool ParseHashHex(const std::string& s, uint64_t& out);

// The per-unit list of a sample packed as base64 of little-endian (index, hash) pairs.
std::string PackUnits(const std::vector<UnitHash>& units);
bool UnpackUnits(const std::string& text, std::vector<UnitHash>& out, size_t maxUnits);

}  // namespace game
