// The target searches of a frame, worked out on every core before the units
// act, with the answers the units would have found one after another.
//
// Each unit's search over the whole enemy team reads the engagement counts
// that the searches before it in the same frame wrote. So the frame's
// searches are first computed all at once from one snapshot (a read phase);
// then, at its own turn, each unit checks in order that nothing its answer
// depends on changed since the snapshot, and only then takes the planned
// answer. A unit whose answer may have changed searches again itself, as it
// always did. The battle is the same with the plans or without them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Transform;
}

namespace game {

class NPCManager;
class NPCBehaviour;

// The search of `unit` over the enemy team list, from its snapshot answer:
// true when a valid plan stood, with the target (null when none) in
// *result and every side effect of the search done, in the order the search
// would do them. False when the unit must search itself. The first call of a
// frame makes the frame's plans.
bool TakePlannedSearch(NPCManager& manager, NPCBehaviour* unit, engine::Vector3 from,
                       engine::Transform** result);

// Searches answered from a plan, and plans that no longer held (the unit
// searched itself), since the context began.
struct SearchPlanStats {
    uint64_t taken = 0, stale = 0;
};
SearchPlanStats GetSearchPlanStats();

// Makes this frame's plans for exactly these searchers (searching the other
// team's list), in place of the ones the first search of the frame makes.
void PlanSearches(NPCManager& manager, const std::vector<NPCBehaviour*>& searchers);

// Off, every unit searches itself (the baseline for tests and benchmarks).
void SetSearchPlans(bool on);
bool SearchPlansOn();

}  // namespace game
