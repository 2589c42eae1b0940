// The battle manager's target search, in two forms with the same answers.
//
// The rule: passes 0..(own team size) over the candidates in list order; a
// candidate is accepted when it is nearer (squared) than the best so far, its
// CurrentAttackers is at most the pass number and it still exists. A melee
// searcher that accepts a dragon ends the pass there without taking it.
// Every other acceptance becomes the result, sets the searcher's TargetAI_B and
// appends the candidate to the searcher's engagement list.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "game/battle/npcs.h"

namespace engine {
class Transform;
}

namespace game {

class NPCBehaviour;

// The rule as written: every pass visits every candidate. Kept as the
// reference for the equivalence test and the benchmark.
engine::Transform* SearchForTargetLiteral(const std::vector<NPCs>& Attackers,
                                          const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                          NPCBehaviour* Attacker_NPC);

// The same answers and side effects, in order. A candidate once visited while
// eligible can never be accepted again (the best distance only shrinks), so each
// pass needs to visit only the candidates that became eligible at it, plus
// those a dragon break left unvisited in the pass before. For a long list it
// keeps the candidates' positions and counts packed between searches, and
// re-reads only what changed. Single-threaded, like the rest of the battle.
engine::Transform* SearchForTargetFast(const std::vector<NPCs>& Attackers,
                                       const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                       NPCBehaviour* Attacker_NPC);

// One pass over the candidates with no cap on their CurrentAttackers, for a
// search that found nothing under the cap; the rest of the rule holds.
engine::Transform* SearchForTargetUncapped(const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                           NPCBehaviour* Attacker_NPC);

}  // namespace game
