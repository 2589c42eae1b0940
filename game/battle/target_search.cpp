#include "game/battle/target_search.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

#include "engine/core/object.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/pass_walk.h"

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

bool SameEntry(const NPCs& a, const NPCs& b) {
    return a.AI.slot() == b.AI.slot() && a.AI.id() == b.AI.id() &&
           a.AITransform.slot() == b.AITransform.slot() && a.AITransform.id() == b.AITransform.id();
}

// What the sweep reads of each candidate, kept packed for a run of searches
// over the same list: at the start of a battle every unit searches the whole
// enemy team in one frame, and the sweep's cost is the scattered unit and
// transform memory it reads (cache and TLB misses), not the arithmetic. The
// copy is used only while the list holds the same entries; positions while no
// transform has changed its pose since (Transform::changeCount()), attacker
// counts while none in the teams they belong to was written. Liveness is still
// looked up per search: a unit can be destroyed with nothing else changing.
struct CandidateCache {
    uint64_t context = 0;  // the engine context the copy was made in
    const std::vector<NPCs>* list = nullptr;
    std::vector<NPCs> entries;
    std::vector<engine::Vector3> positions;
    std::vector<int> attackers;
    uint64_t changeCount = 0;
    bool posValid = false;
    // Where each live entry's count lives, sorted by address, to find the
    // entries of the counts written since they were read.
    std::vector<std::pair<const AttackerCount*, uint32_t>> countAt;
    uint64_t countsRead = 0;  // write number up to which the counts are read
    bool countsValid = false;

    void Refresh(const std::vector<NPCs>& l) {
        const uint64_t now = engine::Context::Current().serial;
        if (context != now || !SameList(l)) {
            context = now;
            list = &l;
            entries = l;
            positions.resize(l.size());
            attackers.resize(l.size());
            posValid = countsValid = false;
        }
        if (posValid && changeCount != engine::Transform::changeCount()) posValid = false;
        if (!posValid) ReadPositions();
        if (!countsValid || !ReadWrittenCounts()) ReadCounts();
    }

private:
    bool SameList(const std::vector<NPCs>& l) const {
        if (list != &l || entries.size() != l.size()) return false;
        for (size_t i = 0; i < l.size(); ++i)
            if (!SameEntry(entries[i], l[i])) return false;
        return true;
    }
    void ReadPositions() {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + 16 < entries.size()) PrefetchSlots(entries[i + 16]);
            engine::Transform* t = entries[i].AITransform.get();
            positions[i] = t ? t->position() : engine::Vector3{};
        }
        changeCount = engine::Transform::changeCount();
        posValid = true;
    }
    void ReadCounts() {
        countAt.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + 16 < entries.size()) PrefetchSlots(entries[i + 16]);
            const NPCBehaviour* u = entries[i].AI.get();
            attackers[i] = u ? static_cast<int>(u->CurrentAttackers) : 0;
            if (u) countAt.emplace_back(&u->CurrentAttackers, static_cast<uint32_t>(i));
        }
        std::sort(countAt.begin(), countAt.end());
        countsRead = AttackerCount::WriteNumber();
        countsValid = true;
    }
    // Re-reads the entries whose counts were written since the last read;
    // false when the log no longer reaches back that far.
    bool ReadWrittenCounts() {
        const AttackerCount* const* first = nullptr;
        const AttackerCount* const* last = nullptr;
        if (!AttackerCount::WrittenSince(countsRead, &first, &last)) return false;
        for (; first != last; ++first) {
            auto it = std::lower_bound(countAt.begin(), countAt.end(), std::make_pair(*first, uint32_t{0}));
            // One unit's count may stand in several entries.
            for (; it != countAt.end() && it->first == *first; ++it) {
                // Looked up again: the written count may belong to a unit gone since.
                const NPCBehaviour* u = entries[it->second].AI.get();
                attackers[it->second] = u ? static_cast<int>(u->CurrentAttackers) : 0;
            }
        }
        countsRead = AttackerCount::WriteNumber();
        return true;
    }
};

// Short lists (a unit's own engagement list) are cheap to read as they are
// and would only push the team lists out of the cache.
constexpr size_t kCacheMin = 64;

// The packed copy for the search over `l`, or null when it is too short to
// keep. Two copies, one per team list, as the two teams' searches interleave.
const CandidateCache* CachedCandidates(const std::vector<NPCs>& l) {
    if (l.size() < kCacheMin) return nullptr;
    static thread_local CandidateCache caches[2];
    static thread_local int lastUsed = 0;
    const int k = caches[0].list == &l ? 0 : caches[1].list == &l ? 1 : 1 - lastUsed;
    lastUsed = k;
    caches[k].Refresh(l);
    return &caches[k];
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

namespace {

// The fast form of both searches. Uncapped, every candidate is eligible from
// pass 0 and there is only that pass, which a dragon may end.
engine::Transform* SearchCore(const std::vector<NPCs>& Attackers, const std::vector<NPCs>& Targets_POI,
                              engine::Vector3 CurrentPos, NPCBehaviour* Attacker_NPC, bool uncapped) {
    if (!Attacker_NPC) return nullptr;
    const int passes = uncapped ? 0 : static_cast<int>(Attackers.size());
    const size_t count = Targets_POI.size();
    const CandidateCache* cache = CachedCandidates(Targets_POI);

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
    int firstFrom = std::numeric_limits<int>::max(), lastFrom = 0;
    for (size_t i = 0; i < count; ++i) {
        // Each candidate costs a few cache misses (registry, unit, transform);
        // asking for the next ones early lets them overlap.
        if (i + 32 < count) PrefetchSlots(Targets_POI[i + 32]);
        // (With the packed copy only the registry is read.)
        if (i + 16 < count && !cache) PrefetchObjects(Targets_POI[i + 16]);
        const NPCs& entry = Targets_POI[i];
        NPCBehaviour* cand = entry.AI.get();
        engine::Transform* candT = entry.AITransform.get();
        if (!cand || !candT) continue;
        // The searcher's own count changes during the search; if it is among
        // its candidates the passes are not independent: use the rule as written.
        // (Uncapped there is one pass, in which counts play no part.)
        if (cand == Attacker_NPC && !uncapped)
            return SearchForTargetLiteral(Attackers, Targets_POI, CurrentPos, Attacker_NPC);
        const int held = cache ? cache->attackers[i] : static_cast<int>(cand->CurrentAttackers);
        const int from = uncapped ? 0 : std::max(0, held);
        if (from > passes) continue;
        firstFrom = std::min(firstFrom, from);
        lastFrom = std::max(lastFrom, from);
        swept.push_back({from, static_cast<uint32_t>(i),
                         SqrDistance(CurrentPos, cache ? cache->positions[i] : candT->position()), cand,
                         candT});
    }
    if (swept.empty()) return nullptr;
    // By pass, list order kept within a pass: a counting sort, as passes are
    // small numbers next to the candidate count. Often every candidate
    // becomes eligible at the same pass (all at 0 when a battle starts), and
    // the sweep's order is already the one wanted.
    const std::vector<Cand>* ordered = &swept;
    if (firstFrom != lastFrom) {
        firstOfPass.assign(static_cast<size_t>(lastFrom) + 2, 0);
        for (const Cand& c : swept) ++firstOfPass[static_cast<size_t>(c.pass) + 1];
        for (size_t p = 1; p < firstOfPass.size(); ++p) firstOfPass[p] += firstOfPass[p - 1];
        cands.resize(swept.size());
        for (const Cand& c : swept) cands[firstOfPass[static_cast<size_t>(c.pass)]++] = c;
        ordered = &cands;
    }
    const std::vector<Cand>& byPass = *ordered;

    engine::Transform* result = nullptr;
    const bool melee = Attacker_NPC->WeaponKind() == NPCWeapons::MELEE;
    WalkPasses(byPass, passes, open, merged,
               [&](const Cand& c) { return Accept(c.ai, c.t, Attacker_NPC, melee, result); });
    return result;
}

}  // namespace

engine::Transform* SearchForTargetFast(const std::vector<NPCs>& Attackers,
                                       const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                       NPCBehaviour* Attacker_NPC) {
    return SearchCore(Attackers, Targets_POI, CurrentPos, Attacker_NPC, false);
}

engine::Transform* SearchForTargetUncapped(const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                           NPCBehaviour* Attacker_NPC) {
    static const std::vector<NPCs> noTeam;
    return SearchCore(noTeam, Targets_POI, CurrentPos, Attacker_NPC, true);
}

}  // namespace game
