#include "game/battle/target_search.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "engine/core/object.h"
#include "game/battle/npc_behaviour.h"

namespace game {

namespace {

float SqrDistance(engine::Vector3 a, engine::Vector3 b) {
    return (b - a).sqrMagnitude();
}

// What one acceptance does; shared so both forms have the same side effects.
// Returns true when the pass ends here (a melee searcher met a dragon).
bool Accept(NPCBehaviour* cand, engine::Transform* candT, NPCBehaviour* searcher, bool melee,
            engine::Transform*& result) {
    if (cand->Era == NPCEra::Dragon && melee) return true;
    result = candT;
    searcher->TargetAI_B = cand;
    searcher->AssignAttacker(candT, cand);
    return false;
}

// Asks early for the memory an entry's lookups will read: first its registry
// slots, then (some entries later, once those have arrived) the unit and
// transform they point at.
void PrefetchSlots(const NPCs& entry) {
    const auto& slots = engine::Registry::Slots();
    const uint32_t a = entry.AI.slot(), t = entry.AITransform.slot();
    if (a < slots.size()) __builtin_prefetch(&slots[a]);
    if (t < slots.size()) __builtin_prefetch(&slots[t]);
}
void PrefetchObjects(const NPCs& entry) {
    const auto& slots = engine::Registry::Slots();
    const uint32_t a = entry.AI.slot(), t = entry.AITransform.slot();
    // Only a slot that still holds the entry's own unit: another type there
    // would make the cast below wrong.
    if (a < slots.size() && slots[a].ptr && slots[a].id == entry.AI.id()) {
        const auto* unit = static_cast<const NPCBehaviour*>(slots[a].ptr);
        __builtin_prefetch(&unit->CurrentAttackers);
    }
    if (t < slots.size() && slots[t].ptr && slots[t].id == entry.AITransform.id()) {
        // A transform's pose sits in its first two cache lines.
        const char* base = reinterpret_cast<const char*>(slots[t].ptr);
        __builtin_prefetch(base);
        __builtin_prefetch(base + 64);
    }
}

}  // namespace

engine::Transform* SearchForTargetLiteral(const std::vector<NPCs>& Attackers,
                                          const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                          NPCBehaviour* Attacker_NPC) {
    if (!Attacker_NPC) return nullptr;
    float best = std::numeric_limits<float>::infinity();
    engine::Transform* result = nullptr;
    const bool melee = Attacker_NPC->WeaponKind() == NPCWeapons::MELEE;
    const int passes = static_cast<int>(Attackers.size());
    // The candidate list may be the searcher's own engagement list, which grows
    // while we search: walk the entries present at the start (the ones appended
    // are copies of accepted candidates and can never be accepted again).
    const size_t count = Targets_POI.size();
    for (int pass = 0; pass <= passes; ++pass) {
        for (size_t i = 0; i < count; ++i) {
            const NPCs entry = Targets_POI[i];
            NPCBehaviour* cand = entry.AI.get();
            engine::Transform* candT = entry.AITransform.get();
            if (!cand || !candT) continue;  // gone
            float d = SqrDistance(CurrentPos, candT->position());
            if (d < best && cand->CurrentAttackers <= pass) {
                best = d;
                if (Accept(cand, candT, Attacker_NPC, melee, result)) break;
            }
        }
    }
    return result;
}

engine::Transform* SearchForTargetUncapped(const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                           NPCBehaviour* Attacker_NPC) {
    if (!Attacker_NPC) return nullptr;
    float best = std::numeric_limits<float>::infinity();
    engine::Transform* result = nullptr;
    const bool melee = Attacker_NPC->WeaponKind() == NPCWeapons::MELEE;
    const size_t count = Targets_POI.size();  // the list may grow while we walk it
    for (size_t i = 0; i < count; ++i) {
        const NPCs entry = Targets_POI[i];
        NPCBehaviour* cand = entry.AI.get();
        engine::Transform* candT = entry.AITransform.get();
        if (!cand || !candT) continue;
        float d = SqrDistance(CurrentPos, candT->position());
        if (d < best) {
            best = d;
            if (Accept(cand, candT, Attacker_NPC, melee, result)) break;
        }
    }
    return result;
}

engine::Transform* SearchForTargetFast(const std::vector<NPCs>& Attackers,
                                       const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                       NPCBehaviour* Attacker_NPC) {
    if (!Attacker_NPC) return nullptr;
    const int passes = static_cast<int>(Attackers.size());
    const size_t count = Targets_POI.size();

    // One sweep: the pass at which each live candidate becomes eligible, and
    // its distance. Candidates that never become eligible drop out here.
    struct Cand {
        int pass;
        uint32_t index;
        float d;
        NPCBehaviour* ai;
        engine::Transform* t;
    };
    static thread_local std::vector<Cand> swept;
    static thread_local std::vector<Cand> cands;
    static thread_local std::vector<Cand> open;  // eligible, not yet visited
    static thread_local std::vector<Cand> merged;
    static thread_local std::vector<uint32_t> firstOfPass;
    swept.clear();
    open.clear();
    int lastFrom = 0;
    for (size_t i = 0; i < count; ++i) {
        // Each candidate costs a few cache misses (registry, unit, transform);
        // asking for the next ones early lets them overlap.
        if (i + 32 < count) PrefetchSlots(Targets_POI[i + 32]);
        if (i + 16 < count) PrefetchObjects(Targets_POI[i + 16]);
        const NPCs& entry = Targets_POI[i];
        NPCBehaviour* cand = entry.AI.get();
        engine::Transform* candT = entry.AITransform.get();
        if (!cand || !candT) continue;
        // The searcher's own count changes during the search; if it is among
        // its candidates the passes are not independent: use the rule as written.
        if (cand == Attacker_NPC)
            return SearchForTargetLiteral(Attackers, Targets_POI, CurrentPos, Attacker_NPC);
        int from = std::max(0, cand->CurrentAttackers);
        if (from > passes) continue;
        lastFrom = std::max(lastFrom, from);
        swept.push_back(
            {from, static_cast<uint32_t>(i), SqrDistance(CurrentPos, candT->position()), cand, candT});
    }
    if (swept.empty()) return nullptr;
    // By pass, list order kept within a pass: a counting sort, as passes are
    // small numbers next to the candidate count.
    firstOfPass.assign(static_cast<size_t>(lastFrom) + 2, 0);
    for (const Cand& c : swept) ++firstOfPass[static_cast<size_t>(c.pass) + 1];
    for (size_t p = 1; p < firstOfPass.size(); ++p) firstOfPass[p] += firstOfPass[p - 1];
    cands.resize(swept.size());
    for (const Cand& c : swept) cands[firstOfPass[static_cast<size_t>(c.pass)]++] = c;

    float best = std::numeric_limits<float>::infinity();
    engine::Transform* result = nullptr;
    const bool melee = Attacker_NPC->WeaponKind() == NPCWeapons::MELEE;
    size_t next = 0;  // first candidate not yet eligible
    int lastPass = -1;
    bool broke = false;  // the last pass run ended at a dragon
    for (;;) {
        // Passes in between accept nothing: everything eligible there was visited.
        int pass;
        if (broke)
            pass = lastPass + 1;
        else if (next < cands.size())
            pass = cands[next].pass;
        else
            break;
        if (pass > passes) break;
        size_t fresh = next;
        while (next < cands.size() && cands[next].pass == pass) ++next;
        // This pass visits, in list order, what a break left unvisited and what
        // became eligible now (both runs are already in list order).
        merged.clear();
        std::merge(open.begin(), open.end(), cands.begin() + static_cast<std::ptrdiff_t>(fresh),
                   cands.begin() + static_cast<std::ptrdiff_t>(next), std::back_inserter(merged),
                   [](const Cand& a, const Cand& b) { return a.index < b.index; });
        open.clear();
        broke = false;
        lastPass = pass;
        for (size_t k = 0; k < merged.size(); ++k) {
            const Cand& c = merged[k];
            if (!(c.d < best)) continue;
            best = c.d;
            if (Accept(c.ai, c.t, Attacker_NPC, melee, result)) {
                open.assign(merged.begin() + static_cast<std::ptrdiff_t>(k) + 1, merged.end());
                broke = true;
                break;
            }
        }
        if (!broke && next >= cands.size()) break;
    }
    return result;
}

}  // namespace game
