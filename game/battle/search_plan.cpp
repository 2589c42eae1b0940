#include "game/battle/search_plan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/parallel.h"
#include "engine/core/time.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/pass_walk.h"

namespace game {

namespace {

// One team list as it stood at the snapshot, packed for the searches.
struct TeamSnapshot {
    const std::vector<NPCs>* list = nullptr;
    std::vector<NPCs> entries;  // the list as it stood
    size_t removedSeen = 0;     // length of the team's removal log then
    std::vector<engine::Vector3> pos;
    std::vector<int> count;
    std::vector<uint8_t> live, dragon;
    // Where each live entry's count lives, sorted by address, to find the
    // entries of the counts written since.
    std::vector<std::pair<const AttackerCount*, uint32_t>> countAt;
    // Entries whose count was written since the snapshot, each once.
    std::vector<uint32_t> changed;
    std::vector<uint8_t> isChanged;
    uint64_t scanned = 0;  // write number up to which the log was read
    bool lost = false;     // the log no longer reached back: every count may have changed
    bool used = false;
};

struct Plan {
    int id = 0;        // the searcher's instance ID
    uint8_t team = 0;  // index of the snapshot searched
    int passes = 0;
    bool melee = false;
    bool uncapped = false;   // the capped search found nothing
    bool broke = false;      // a dragon ended a pass
    int maxTouchedFrom = 0;  // the latest pass at which a touched entry became eligible
    engine::Vector3 from;
    std::vector<uint32_t> accepted;  // snapshot entries taken, in order
    std::vector<uint32_t> touched;   // sorted: entries that set the best distance
};

struct PlanState {
    bool on = true;
    int64_t frame = -1;     // frame the plans belong to
    int managerId = 0;      // and the battle (frames count again after a reset)
    uint64_t listAdds = 0;  // the manager's count of units added, at the snapshot
    TeamSnapshot teams[2];
    std::vector<Plan> plans;
    std::unordered_map<int, uint32_t> byId;
    SearchPlanStats stats;
};

PlanState& S() {
    return engine::Context::Current().Part<PlanState>();
}

// Fewer searchers than this in a frame are not worth a snapshot.
constexpr size_t kMinPlans = 2;

void Snapshot(TeamSnapshot& ts, const std::vector<NPCs>& list, size_t removedSeen) {
    const size_t n = list.size();
    ts.list = &list;
    ts.entries = list;
    ts.removedSeen = removedSeen;
    ts.pos.assign(n, engine::Vector3{});
    ts.count.assign(n, 0);
    ts.live.assign(n, 0);
    ts.dragon.assign(n, 0);
    // Reads only: scattered unit and transform memory, the cost of a search.
    engine::Parallel::For(
        n,
        [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
                const NPCBehaviour* u = list[i].AI.get();
                const engine::Transform* t = list[i].AITransform.get();
                if (!u || !t) continue;
                ts.live[i] = 1;
                ts.pos[i] = t->position();
                ts.count[i] = u->CurrentAttackers;
                ts.dragon[i] = u->Era == NPCEra::Dragon;
            }
        },
        256);
    ts.countAt.clear();
    for (size_t i = 0; i < n; ++i)
        if (ts.live[i])
            ts.countAt.emplace_back(&list[i].AI.get()->CurrentAttackers, static_cast<uint32_t>(i));
    std::sort(ts.countAt.begin(), ts.countAt.end());
    ts.changed.clear();
    ts.isChanged.assign(n, 0);
    ts.scanned = AttackerCount::WriteNumber();
    ts.lost = false;
    ts.used = true;
}

// Notes the entries whose counts were written since the last look.
void ScanWrites(TeamSnapshot& ts) {
    if (ts.lost) return;
    const AttackerCount* const* first = nullptr;
    const AttackerCount* const* last = nullptr;
    if (!AttackerCount::WrittenSince(ts.scanned, &first, &last)) {
        ts.lost = true;
        return;
    }
    for (; first != last; ++first) {
        auto it = std::lower_bound(ts.countAt.begin(), ts.countAt.end(), std::make_pair(*first, uint32_t{0}));
        for (; it != ts.countAt.end() && it->first == *first; ++it)
            if (!ts.isChanged[it->second]) {
                ts.isChanged[it->second] = 1;
                ts.changed.push_back(it->second);
            }
    }
    ts.scanned = AttackerCount::WriteNumber();
}

// The write log keeps only its latest stretch: this frame's snapshots read
// it before it lets go.
void ScanBeforeForget() {
    PlanState& st = S();
    if (st.frame != engine::Time::frameCount()) return;
    for (TeamSnapshot& ts : st.teams)
        if (ts.used) ScanWrites(ts);
}

float SqrDistance(engine::Vector3 a, engine::Vector3 b) {
    return (b - a).sqrMagnitude();
}

// The search of target_search.h on the snapshot, recording what it takes
// instead of taking it: passes 0..passes over the entries in list order, an
// entry eligible once its count is at most the pass, taken when nearer than
// the best so far; a melee searcher meeting a dragon ends the pass there.
// The passes themselves are the search's own walk (pass_walk.h).
void Compute(const TeamSnapshot& ts, Plan& p) {
    struct Cand {
        int pass;
        uint32_t index;
        float d;
    };
    std::vector<Cand> byPass, open, merged;
    const size_t n = ts.live.size();
    int firstFrom = std::numeric_limits<int>::max(), lastFrom = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!ts.live[i]) continue;
        const int from = std::max(0, ts.count[i]);
        if (from > p.passes) continue;
        firstFrom = std::min(firstFrom, from);
        lastFrom = std::max(lastFrom, from);
        byPass.push_back({from, static_cast<uint32_t>(i), SqrDistance(p.from, ts.pos[i])});
    }
    if (firstFrom != lastFrom)
        std::stable_sort(byPass.begin(), byPass.end(),
                         [](const Cand& a, const Cand& b) { return a.pass < b.pass; });
    WalkPasses(byPass, p.passes, open, merged, [&](const Cand& c) {
        p.touched.push_back(c.index);
        p.maxTouchedFrom = std::max(p.maxTouchedFrom, c.pass);
        if (ts.dragon[c.index] && p.melee) {
            p.broke = true;
            return true;
        }
        p.accepted.push_back(c.index);
        return false;
    });
    if (p.accepted.empty()) {
        // Nothing under the cap: one pass over every live entry with no cap.
        p.uncapped = true;
        float best = std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < n; ++i) {
            if (!ts.live[i]) continue;
            const float d = SqrDistance(p.from, ts.pos[i]);
            if (!(d < best)) continue;
            best = d;
            p.touched.push_back(static_cast<uint32_t>(i));
            if (ts.dragon[i] && p.melee) break;
            p.accepted.push_back(static_cast<uint32_t>(i));
        }
    }
    std::sort(p.touched.begin(), p.touched.end());
}

// A unit whose tick loop will run its search this frame over the whole enemy
// team: searching, no target, every engagement gone (the search clears them).
bool WillSearchTeam(NPCStateManager* s, NPCBehaviour* u) {
    if (!s || !u || !s->IsAlive || s->State != NPCStates::Search || !s->DueThisFrame()) return false;
    if (u->TargetAI_B.get()) return false;
    for (const NPCs& e : u->NPCAttackers)
        if (e.AI.get()) return false;
    return true;
}

void MakePlans(PlanState& st, NPCManager& m, const std::vector<NPCBehaviour*>& searchers, size_t atLeast) {
    st.frame = engine::Time::frameCount();
    st.managerId = m.GetInstanceID();
    st.plans.clear();
    st.byId.clear();
    for (TeamSnapshot& ts : st.teams) ts.used = false;
    if (searchers.size() < atLeast) return;
    for (NPCBehaviour* u : searchers) {
        Plan p;
        p.id = u->GetInstanceID();
        const bool a = NPCManager::IsPlayerNPC(u->Team);
        p.team = a ? 1 : 0;  // the list searched: the other team's
        p.passes = static_cast<int>((a ? m.TeamA_NPC : m.TeamB_NPC).size());
        p.melee = u->WeaponKind() == NPCWeapons::MELEE;
        engine::Transform* self = u->Self.get() ? u->Self.get() : u->transform();
        p.from = self->position();
        st.byId.emplace(p.id, static_cast<uint32_t>(st.plans.size()));
        st.plans.push_back(std::move(p));
    }
    st.listAdds = m.ListAdds;
    AttackerCount::SetBeforeForget(&ScanBeforeForget);
    for (const Plan& p : st.plans)
        if (!st.teams[p.team].used)
            Snapshot(st.teams[p.team], p.team ? m.TeamB_NPC : m.TeamA_NPC,
                     (p.team ? m.TeamBRemoved : m.TeamARemoved).size());
    // Each plan reads the snapshot and writes only itself.
    engine::Parallel::For(
        st.plans.size(),
        [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) Compute(st.teams[st.plans[i].team], st.plans[i]);
        },
        4);
}

bool Touched(const Plan& p, uint32_t i) {
    return std::binary_search(p.touched.begin(), p.touched.end(), i);
}

// Whether the plan still gives the answer the unit's own search would give
// now. The search's answer is made by the entries that set its best
// distance (the touched ones): an entry visited and passed over, or never
// visited, changes nothing for the others, so it may go, or count more
// engagements, without changing the answer. What the search reads, and why
// each is covered:
// - the enemy list: units join and leave only through the manager, which
//   counts every unit added and logs every one taken out; a unit leaves the
//   list before its behaviour goes, so the entries still listed all live;
// - its own team's size, the number of passes: smaller is harmless while
//   every touched entry became eligible within the fewer passes;
// - the candidates' positions: nothing in the units' ticks moves a living
//   unit (they turn, aim and fire; bodies move in path following and
//   physics, outside the tick loops), so they stand as at the snapshot;
// - the searcher's own position: compared;
// - the candidates' counts, written by the searches and deaths before this
//   one: a count that fell may make its entry eligible sooner, and a
//   touched entry with any other count may be visited elsewhere.
// A dragon's break carries entries over to later passes, so with one the
// counts and the number of passes must stand exactly.
bool Valid(PlanState& st, NPCManager& m, const Plan& p, engine::Vector3 from) {
    if (st.listAdds != m.ListAdds) return false;
    if (!(from == p.from)) return false;
    TeamSnapshot& ts = st.teams[p.team];
    if (ts.list != (p.team ? &m.TeamB_NPC : &m.TeamA_NPC)) return false;
    const size_t own = (p.team ? m.TeamA_NPC : m.TeamB_NPC).size();
    if (own != static_cast<size_t>(p.passes)) {
        if (own > static_cast<size_t>(p.passes) || p.broke) return false;
        if (!p.uncapped && p.maxTouchedFrom > static_cast<int>(own)) return false;
    }
    const std::vector<int>& removed = p.team ? m.TeamBRemoved : m.TeamARemoved;
    for (size_t r = ts.removedSeen; r < removed.size(); ++r)
        for (uint32_t i : p.touched)
            if (ts.entries[i].AI.id() == removed[r]) return false;
    ScanWrites(ts);
    if (ts.lost) return false;
    if (p.broke && !ts.changed.empty()) return false;
    for (uint32_t i : ts.changed) {
        const NPCBehaviour* u = ts.entries[i].AI.get();
        if (!u) {
            if (Touched(p, i)) return false;
            continue;
        }
        if (static_cast<int>(u->CurrentAttackers) < ts.count[i]) return false;
        // Without a cap the counts play no part, and one that rose cannot
        // let the capped search find something.
        if (!p.uncapped && Touched(p, i)) return false;
    }
    return true;
}

}  // namespace

void PlanSearches(NPCManager& manager, const std::vector<NPCBehaviour*>& searchers) {
    MakePlans(S(), manager, searchers, 1);
}

void SetSearchPlans(bool on) {
    S().on = on;
}

SearchPlanStats GetSearchPlanStats() {
    return S().stats;
}

bool SearchPlansOn() {
    return S().on;
}

bool TakePlannedSearch(NPCManager& m, NPCBehaviour* unit, engine::Vector3 from, engine::Transform** result) {
    PlanState& st = S();
    // On one thread the plans are only extra work: the searches run anyway.
    if (!st.on || !unit || engine::Parallel::ThreadCount() <= 1) return false;
    if (st.frame != engine::Time::frameCount() || st.managerId != m.GetInstanceID()) {
        std::vector<NPCBehaviour*> searchers{unit};
        for (auto* drivers : {&m.TeamA_NPCManager, &m.TeamB_NPCManager})
            for (auto& d : *drivers) {
                NPCStateManager* s = d.get();
                NPCBehaviour* u = s ? s->NPC_Main.get() : nullptr;
                if (u && u != unit && WillSearchTeam(s, u)) searchers.push_back(u);
            }
        MakePlans(st, m, searchers, kMinPlans);
    }
    auto it = st.byId.find(unit->GetInstanceID());
    if (it == st.byId.end()) return false;
    const Plan& p = st.plans[it->second];
    st.byId.erase(it);  // a plan answers one search
    if (!Valid(st, m, p, from)) {
        ++st.stats.stale;
        return false;
    }
    ++st.stats.taken;
    const std::vector<NPCs>& list = st.teams[p.team].entries;
    // The side effects of each take, in the search's order.
    engine::Transform* t = nullptr;
    for (uint32_t i : p.accepted) {
        NPCBehaviour* cand = list[i].AI.get();
        engine::Transform* candT = list[i].AITransform.get();
        t = candT;
        unit->TargetAI_B = cand;
        unit->AssignAttacker(candT, cand);
    }
    *result = t;
    return true;
}

}  // namespace game
