// Our own crowd step for big battles, built from Detour's public pieces
// (query, corridor, local boundary, obstacle avoidance) over the agents the
// library's crowd stores, with a neighbour grid of our own.
//
// It runs the library's phases in the same order, but each per-agent phase
// reads only what earlier phases wrote, so it runs on every core and gives the
// same result for any thread count. Two ways to spread the cost over frames:
//  - step groups: each frame steps one group of agents with the time that
//    group has gathered; the others are carried along their velocity;
//  - avoidance groups: every agent steps, but only one group samples its
//    avoidance velocity; the others keep the one they last sampled.
//
// Long because it is one step in phases that share a workspace pool and a
// neighbour grid; the phases make sense only in their order.
//
//   Workspace, NeighbourGrid, StepState   per-thread scratch, bins, state
//   ForEach, CollectSlots                 spreading a phase over the cores
//   PlanPath, Sense, Steer, Avoid,        the per-agent phases, in order
//     Integrate, Collide, MoveOnMesh
//   PlaceAll, StepAgents                  one step of the stepping group
//   ServePathRequests, OwnStep            the frame's entry points
#include <DetourCommon.h>
#include <DetourLocalBoundary.h>
#include <DetourObstacleAvoidance.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/nav/nav_internal.h"

namespace engine::nav_detail {

namespace {
constexpr int kWorkspaceNodes = 2048;
constexpr int kMaxPath = 256;
constexpr int kCollisionIterations = 4;
constexpr float kCollisionResolveFactor = 0.7f;
constexpr float kTopologyOptInterval = 0.5f;
constexpr float kTargetReplanDelay = 1.0f;
constexpr int kPathLookAhead = 10;
// Each agent looks for a shortcut along its path every this many of its steps,
// in turn: the straightened path changes little from one step to the next.
constexpr unsigned kVisibilityEvery = 4;
// Below this many agents a phase is not worth handing to other threads.
constexpr size_t kGrain = 64;

// What one thread needs to run a phase: Detour's queries keep scratch state.
struct Workspace {
    dtNavMeshQuery* query = nullptr;
    dtObstacleAvoidanceQuery* avoid = nullptr;
    ~Workspace() {
        dtFreeNavMeshQuery(query);
        dtFreeObstacleAvoidanceQuery(avoid);
    }
};

// Agents binned by the cell of their centre, rebuilt every frame. A cell is
// as wide as the widest neighbour range, so a query looks at 3 x 3 cells at
// most and sees every agent in range exactly once, in slot order per cell.
struct NeighbourGrid {
    float inv = 1;  // cells per metre
    unsigned mask = 0;
    std::vector<int> start;         // per bucket: its first entry; one more at the end
    std::vector<int> entries;       // slots, bucket by bucket
    std::vector<int> cellX, cellZ;  // per entry: its cell, to skip other cells of a bucket
    std::vector<unsigned> bucket;   // per slot, while building

    static unsigned Hash(int x, int z) {
        return static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(z) * 19349663u;
    }
    int Cell(float v) const { return static_cast<int>(std::floor(v * inv)); }

    // `slots` in ascending order; `pos` three floats per slot.
    void Build(const std::vector<int>& slots, const std::vector<float>& pos, float cellSize,
               size_t capacity) {
        inv = 1.0f / cellSize;
        unsigned buckets = 64;
        while (buckets < slots.size() * 2) buckets *= 2;
        mask = buckets - 1;
        start.assign(buckets + 1, 0);
        bucket.resize(capacity);
        for (int slot : slots) {
            const float* p = &pos[static_cast<size_t>(slot) * 3];
            unsigned b = Hash(Cell(p[0]), Cell(p[2])) & mask;
            bucket[static_cast<size_t>(slot)] = b;
            start[b + 1] += 1;
        }
        for (unsigned b = 0; b < buckets; ++b) start[b + 1] += start[b];
        entries.resize(slots.size());
        cellX.resize(slots.size());
        cellZ.resize(slots.size());
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int slot : slots) {
            const float* p = &pos[static_cast<size_t>(slot) * 3];
            int at = fill[bucket[static_cast<size_t>(slot)]]++;
            entries[static_cast<size_t>(at)] = slot;
            cellX[static_cast<size_t>(at)] = Cell(p[0]);
            cellZ[static_cast<size_t>(at)] = Cell(p[2]);
        }
    }

    // Calls fn(slot) for every agent whose centre lies in a cell the square
    // of half-width `range` around (x, z) touches.
    template <class Fn>
    void Query(float x, float z, float range, Fn fn) const {
        int x0 = Cell(x - range), x1 = Cell(x + range), z0 = Cell(z - range), z1 = Cell(z + range);
        for (int cz = z0; cz <= z1; ++cz)
            for (int cx = x0; cx <= x1; ++cx) {
                unsigned b = Hash(cx, cz) & mask;
                for (int e = start[b]; e < start[b + 1]; ++e)
                    if (cellX[static_cast<size_t>(e)] == cx && cellZ[static_cast<size_t>(e)] == cz)
                        fn(entries[static_cast<size_t>(e)]);
            }
    }
};

struct StepState {
    const dtNavMesh* mesh = nullptr;
    dtCrowd* crowd = nullptr;
    int capacity = 0;
    NeighbourGrid grid;
    std::vector<int> active;  // active slots, ascending
    std::mutex poolLock;
    std::vector<std::unique_ptr<Workspace>> idle;
    std::vector<float> groupLag;       // scaled time each step group has gathered
    std::vector<unsigned> groupSteps;  // steps each group took, for its avoidance turn
    std::vector<float> pos;            // per slot: position at this frame's time
    std::vector<float> posNext;        // the next collision pass's positions
    std::vector<int> stepping;         // slots stepped this substep
    std::vector<int> requests;         // slots waiting for a path
    std::vector<char> avoidTurn;       // per slot: samples avoidance this substep
    std::vector<char> picked;          // scratch of CollectSlots
    std::vector<float> range;          // per slot: its neighbour range
    std::vector<float> topology;       // per stepping agent: its wait for a local re-plan, or -1
    unsigned frames = 0;               // own-step frames since the crowd was made
    int groups = 1;
    unsigned visibilityTurn = 0;  // whose shortcut search is due this substep
};

StepState& O() {
    return Context::Current().Part<StepState>();
}

std::unique_ptr<Workspace> Acquire() {
    StepState& o = O();
    {
        std::lock_guard<std::mutex> lock(o.poolLock);
        if (!o.idle.empty()) {
            std::unique_ptr<Workspace> w = std::move(o.idle.back());
            o.idle.pop_back();
            return w;
        }
    }
    auto w = std::make_unique<Workspace>();
    w->query = dtAllocNavMeshQuery();
    w->avoid = dtAllocObstacleAvoidanceQuery();
    if (!w->query || dtStatusFailed(w->query->init(S().mesh, kWorkspaceNodes)) || !w->avoid ||
        !w->avoid->init(DT_CROWDAGENT_MAX_NEIGHBOURS, 8))
        return nullptr;
    return w;
}

void Release(std::unique_ptr<Workspace> w) {
    if (!w) return;
    std::lock_guard<std::mutex> lock(O().poolLock);
    O().idle.push_back(std::move(w));
}

// Runs fn(slot, workspace) for every slot in `slots`, spread over the cores.
// Each call may write only its own agent.
template <class Fn>
void ForEach(const std::vector<int>& slots, Fn fn, size_t grain = kGrain) {
    std::atomic<bool> starved{false};
    Parallel::For(
        slots.size(),
        [&](size_t begin, size_t end) {
            std::unique_ptr<Workspace> w = Acquire();
            if (!w) {
                starved = true;
                return;
            }
            for (size_t i = begin; i < end; ++i) fn(slots[i], *w);
            Release(std::move(w));
        },
        grain);
    // Only out of memory: said on the calling thread, once, not per slice.
    struct Told {
        bool told = false;
    };
    bool& told = Context::Current().Part<Told>().told;
    if (starved && !told) {
        told = true;
        Debug::LogError("Crowd: no memory for a step's path queries; some units stood still this frame");
    }
}

dtCrowdAgent* Agent(int slot) {
    return O().crowd->getEditableAgent(slot);
}

// The slots first, first + stride, ... below `end` for which pred(agent)
// holds, in ascending order: tested on every core (each test reads one
// agent), gathered in order on the calling thread.
template <class Pred>
void CollectSlots(int first, int end, int stride, std::vector<int>& out, Pred pred) {
    StepState& o = O();
    out.clear();
    if (first >= end) return;
    const size_t count = static_cast<size_t>((end - first + stride - 1) / stride);
    o.picked.resize(count);
    const dtCrowdAgent* agents = o.crowd->getAgent(0);
    Parallel::For(
        count,
        [&](size_t b, size_t e) {
            for (size_t k = b; k < e; ++k)
                o.picked[k] = pred(agents[first + static_cast<int>(k) * stride]) ? 1 : 0;
        },
        1024);
    for (size_t k = 0; k < count; ++k)
        if (o.picked[k]) out.push_back(first + static_cast<int>(k) * stride);
}

// (Re)makes what depends on the mesh and the crowd's size.
bool Prepare() {
    State& st = S();
    StepState& o = O();
    if (o.mesh != st.mesh || o.crowd != st.crowdPtr) {
        std::lock_guard<std::mutex> lock(o.poolLock);
        o.idle.clear();
        o.mesh = st.mesh;
    }
    int capacity = st.crowdPtr->getAgentCount();
    if (o.crowd != st.crowdPtr || o.capacity != capacity) {
        o.crowd = st.crowdPtr;
        o.capacity = capacity;
        o.pos.assign(static_cast<size_t>(capacity) * 3, 0.0f);
        o.avoidTurn.assign(static_cast<size_t>(capacity), 1);
        o.range.assign(static_cast<size_t>(capacity), 0.0f);
    }
    int groups = std::max(st.crowd.stepGroups, 1);
    if (static_cast<int>(o.groupLag.size()) != groups) {
        o.groupLag.assign(static_cast<size_t>(groups), 0.0f);
        o.groupSteps.assign(static_cast<size_t>(groups), 0u);
    }
    return true;
}

// A full path search for an agent whose move was requested.
void PlanPath(int slot, Workspace& w) {
    dtCrowdAgent* ag = Agent(slot);
    const dtQueryFilter* filter = &S().filter;
    dtPolyRef path[kMaxPath];
    int count = 0;
    dtPolyRef start = ag->corridor.getFirstPoly();
    dtStatus status =
        w.query->findPath(start, ag->targetRef, ag->npos, ag->targetPos, filter, path, &count, kMaxPath);
    if (dtStatusFailed(status) || count == 0 || path[0] != start) {
        ag->corridor.reset(start, ag->npos);
        ag->targetState = DT_CROWDAGENT_TARGET_FAILED;
        dtVset(ag->dvel, 0, 0, 0);
        return;
    }
    float end[3];
    dtVcopy(end, ag->targetPos);
    ag->partial = path[count - 1] != ag->targetRef;
    if (ag->partial) w.query->closestPointOnPoly(path[count - 1], ag->targetPos, end, nullptr);
    ag->corridor.setCorridor(end, path, count);
    ag->boundary.reset();
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    ag->targetReplan = false;
    ag->targetReplanTime = 0;
}

bool Following(const dtCrowdAgent* ag) {
    return ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetState != DT_CROWDAGENT_TARGET_VELOCITY &&
           ag->targetState != DT_CROWDAGENT_TARGET_FAILED;
}

// Takes the state the caller already holds: it is read once per neighbour,
// so the context lookup stays out of the inner loops.
const float* Pos(const StepState& o, int slot) {
    return &o.pos[static_cast<size_t>(slot) * 3];
}

// Local walls and neighbours, then the straightened path ahead.
void Sense(int slot, Workspace& w, float dt) {
    StepState& o = O();
    dtCrowdAgent* ag = Agent(slot);
    const dtQueryFilter* filter = &S().filter;
    float range = ag->params.collisionQueryRange;
    float updateThr = range * 0.25f;
    if (dtVdist2DSqr(ag->npos, ag->boundary.getCenter()) > dtSqr(updateThr) ||
        !ag->boundary.isValid(w.query, filter))
        ag->boundary.update(ag->corridor.getFirstPoly(), ag->npos, range, w.query, filter);

    const float* p = ag->npos;
    ag->nneis = 0;
    o.grid.Query(p[0], p[2], range, [&](int other) {
        if (other == slot) return;
        const dtCrowdAgent* nei = o.crowd->getAgent(other);
        const float* q = Pos(o, other);
        if (std::fabs(p[1] - q[1]) >= (ag->params.height + nei->params.height) / 2.0f) return;
        float dx = p[0] - q[0], dz = p[2] - q[2];
        float distSqr = dx * dx + dz * dz;
        if (distSqr > dtSqr(range)) return;
        // Keep the nearest few, sorted; the first seen wins a tie.
        int n = ag->nneis;
        int at = n;
        while (at > 0 && ag->neis[at - 1].dist > distSqr) --at;
        if (at >= DT_CROWDAGENT_MAX_NEIGHBOURS) return;
        int last = std::min(n, DT_CROWDAGENT_MAX_NEIGHBOURS - 1);
        for (int k = last; k > at; --k) ag->neis[k] = ag->neis[k - 1];
        ag->neis[at].idx = other;
        ag->neis[at].dist = distSqr;
        ag->nneis = std::min(n + 1, DT_CROWDAGENT_MAX_NEIGHBOURS);
    });

    ag->ncorners = 0;
    if (!Following(ag)) return;
    ag->targetReplanTime += dt;
    ag->topologyOptTime += dt;
    ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys,
                                            DT_CROWDAGENT_MAX_CORNERS, w.query, filter);
    bool due = (static_cast<unsigned>(slot / o.groups) + o.visibilityTurn) % kVisibilityEvery == 0;
    if ((ag->params.updateFlags & DT_CROWD_OPTIMIZE_VIS) && ag->ncorners > 0 && due) {
        const float* next = &ag->cornerVerts[std::min(1, ag->ncorners - 1) * 3];
        ag->corridor.optimizePathVisibility(next, ag->params.pathOptimizationRange, w.query, filter);
    }
}

// The desired velocity along the path, pushed away from close neighbours.
void Steer(int slot) {
    const StepState& o = O();
    dtCrowdAgent* ag = Agent(slot);
    if (ag->targetState == DT_CROWDAGENT_TARGET_NONE) return;
    float dvel[3] = {0, 0, 0};
    bool outOfTurn =
        (ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) && !o.avoidTurn[static_cast<size_t>(slot)];
    if (outOfTurn) {
        // Out of its avoidance turn an agent keeps the velocity its last
        // sampling chose: steering straight at the next corner instead would
        // throw the detour away. Separation still applies.
        dtVcopy(dvel, ag->nvel);
        ag->desiredSpeed = dtVlen(ag->nvel);
    } else if (ag->targetState == DT_CROWDAGENT_TARGET_VELOCITY) {
        dtVcopy(dvel, ag->targetPos);
        ag->desiredSpeed = dtVlen(ag->targetPos);
    } else if (ag->ncorners > 0) {
        const float* p0 = &ag->cornerVerts[0];
        const float* p1 = &ag->cornerVerts[std::min(1, ag->ncorners - 1) * 3];
        float dir0[3], dir1[3];
        dtVsub(dir0, p0, ag->npos);
        dtVsub(dir1, p1, ag->npos);
        dir0[1] = dir1[1] = 0;
        if (ag->params.updateFlags & DT_CROWD_ANTICIPATE_TURNS) {
            float len0 = dtVlen(dir0), len1 = dtVlen(dir1);
            if (len1 > 0.001f) dtVscale(dir1, dir1, 1.0f / len1);
            dvel[0] = dir0[0] - dir1[0] * len0 * 0.5f;
            dvel[2] = dir0[2] - dir1[2] * len0 * 0.5f;
        } else {
            dtVcopy(dvel, dir0);
        }
        dtVnormalize(dvel);
        // Slow down over the last two radii of the path.
        float slowDown = ag->params.radius * 2;
        float toGoal = slowDown;
        if (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)
            toGoal = std::min(dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]), slowDown);
        ag->desiredSpeed = ag->params.maxSpeed;
        dtVscale(dvel, dvel, ag->desiredSpeed * toGoal / slowDown);
    } else {
        ag->desiredSpeed = ag->params.maxSpeed;
    }

    if (ag->params.updateFlags & DT_CROWD_SEPARATION) {
        float dist = ag->params.collisionQueryRange;
        float invDist = 1.0f / dist;
        float disp[3] = {0, 0, 0}, w = 0;
        for (int j = 0; j < ag->nneis; ++j) {
            const float* q = Pos(o, ag->neis[j].idx);
            float diff[3];
            dtVsub(diff, ag->npos, q);
            diff[1] = 0;
            float distSqr = dtVlenSqr(diff);
            if (distSqr < 0.00001f || distSqr > dtSqr(dist)) continue;
            float d = std::sqrt(distSqr);
            float weight = ag->params.separationWeight * (1.0f - dtSqr(d * invDist));
            dtVmad(disp, disp, diff, weight / d);
            w += 1.0f;
        }
        if (w > 0.0001f) {
            dtVmad(dvel, dvel, disp, 1.0f / w);
            float speedSqr = dtVlenSqr(dvel), desiredSqr = dtSqr(ag->desiredSpeed);
            if (speedSqr > desiredSqr) dtVscale(dvel, dvel, desiredSqr / speedSqr);
        }
    }
    dtVcopy(ag->dvel, dvel);
}

// The avoidance velocity: reads the neighbours' last velocities and this
// step's desired ones, writes only this agent's.
void Avoid(int slot, Workspace& w) {
    StepState& o = O();
    dtCrowdAgent* ag = Agent(slot);
    if (!(ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) || !o.avoidTurn[static_cast<size_t>(slot)]) {
        dtVcopy(ag->nvel, ag->dvel);
        return;
    }
    dtObstacleAvoidanceQuery* q = w.avoid;
    q->reset();
    for (int j = 0; j < ag->nneis; ++j) {
        const dtCrowdAgent* nei = o.crowd->getAgent(ag->neis[j].idx);
        q->addCircle(Pos(o, ag->neis[j].idx), nei->params.radius, nei->vel, nei->dvel);
    }
    for (int j = 0; j < ag->boundary.getSegmentCount(); ++j) {
        const float* s = ag->boundary.getSegment(j);
        if (dtTriArea2D(ag->npos, s, s + 3) < 0.0f) continue;
        q->addSegment(s, s + 3);
    }
    const dtObstacleAvoidanceParams* params =
        o.crowd->getObstacleAvoidanceParams(ag->params.obstacleAvoidanceType);
    q->sampleVelocityAdaptive(ag->npos, ag->params.radius, ag->desiredSpeed, ag->vel, ag->dvel, ag->nvel,
                              params, nullptr);
}

void Integrate(int slot, float dt) {
    dtCrowdAgent* ag = Agent(slot);
    float maxDelta = ag->params.maxAcceleration * dt;
    float dv[3];
    dtVsub(dv, ag->nvel, ag->vel);
    float ds = dtVlen(dv);
    if (ds > maxDelta) dtVscale(dv, dv, maxDelta / ds);
    dtVadd(ag->vel, ag->vel, dv);
    if (dtVlen(ag->vel) > 0.0001f)
        dtVmad(ag->npos, ag->npos, ag->vel, dt);
    else
        dtVset(ag->vel, 0, 0, 0);
    dtVcopy(&O().pos[static_cast<size_t>(slot) * 3], ag->npos);
}

// Pushes this agent out of the neighbours it overlaps. Reads the positions
// of the last pass and writes the next pass's, so the order does not matter.
void Collide(int slot) {
    StepState& o = O();
    dtCrowdAgent* ag = Agent(slot);
    dtVset(ag->disp, 0, 0, 0);
    float w = 0;
    for (int j = 0; j < ag->nneis; ++j) {
        int other = ag->neis[j].idx;
        const dtCrowdAgent* nei = o.crowd->getAgent(other);
        float diff[3];
        dtVsub(diff, ag->npos, Pos(o, other));
        diff[1] = 0;
        float dist = dtVlenSqr(diff);
        float reach = ag->params.radius + nei->params.radius;
        if (dist > dtSqr(reach)) continue;
        dist = std::sqrt(dist);
        float pen = reach - dist;
        if (dist < 0.0001f) {
            // On top of each other: part in directions that differ by slot.
            if (slot > other)
                dtVset(diff, -ag->dvel[2], 0, ag->dvel[0]);
            else
                dtVset(diff, ag->dvel[2], 0, -ag->dvel[0]);
            pen = 0.01f;
        } else {
            pen = (1.0f / dist) * (pen * 0.5f) * kCollisionResolveFactor;
        }
        dtVmad(ag->disp, ag->disp, diff, pen);
        w += 1.0f;
    }
    if (w > 0.0001f) dtVscale(ag->disp, ag->disp, 1.0f / w);
    dtVadd(ag->npos, ag->npos, ag->disp);
    dtVcopy(&o.posNext[static_cast<size_t>(slot) * 3], ag->npos);
}

void MoveOnMesh(int slot, Workspace& w) {
    dtCrowdAgent* ag = Agent(slot);
    ag->corridor.movePosition(ag->npos, w.query, &S().filter);
    dtVcopy(ag->npos, ag->corridor.getPos());
    if (ag->targetState == DT_CROWDAGENT_TARGET_NONE || ag->targetState == DT_CROWDAGENT_TARGET_VELOCITY) {
        ag->corridor.reset(ag->corridor.getFirstPoly(), ag->npos);
        ag->partial = false;
    }
    dtVcopy(&O().pos[static_cast<size_t>(slot) * 3], ag->npos);
}

// Every active slot's position at this frame's time: agents out of turn are
// carried along their velocity by the time their group has gathered.
void PlaceAll(const std::vector<float>& lag, int groups) {
    StepState& o = O();
    Parallel::For(
        static_cast<size_t>(o.capacity),
        [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
                const dtCrowdAgent* ag = o.crowd->getAgent(static_cast<int>(i));
                if (!ag->active) continue;
                dtVmad(&o.pos[i * 3], ag->npos, ag->vel, lag[i % static_cast<size_t>(groups)]);
                o.range[i] = ag->params.collisionQueryRange;
            }
        },
        1024);
    CollectSlots(0, o.capacity, 1, o.active, [](const dtCrowdAgent& ag) { return ag.active; });
    float range = 0.1f;
    for (int slot : o.active) range = std::max(range, o.range[static_cast<size_t>(slot)]);
    o.grid.Build(o.active, o.pos, range, static_cast<size_t>(o.capacity));
}

// One step of the agents in `o.stepping` by `dt` seconds.
void StepAgents(float dt, const std::vector<float>& lag, int groups) {
    StepState& o = O();
    State& st = S();
    // A partial path whose end is near and still not the goal: plan again.
    Parallel::For(
        o.stepping.size(),
        [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
                dtCrowdAgent* ag = Agent(o.stepping[i]);
                if (ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
                    ag->targetReplanTime > kTargetReplanDelay &&
                    ag->corridor.getPathCount() < kPathLookAhead &&
                    ag->corridor.getLastPoly() != ag->targetRef)
                    ag->targetState = DT_CROWDAGENT_TARGET_REQUESTING;
            }
        },
        kGrain * 4);
    PlaceAll(lag, groups);
    // Every phase below reads only what the phases before it wrote.
    ForEach(o.stepping, [dt](int slot, Workspace& w) {
        Sense(slot, w, dt);
        Steer(slot);
    });
    // The longest-waiting path gets a local re-plan, one per step; the first
    // in slot order wins a tie.
    o.topology.resize(o.stepping.size());
    Parallel::For(
        o.stepping.size(),
        [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
                const dtCrowdAgent* ag = o.crowd->getAgent(o.stepping[i]);
                bool due = Following(ag) && (ag->params.updateFlags & DT_CROWD_OPTIMIZE_TOPO) &&
                           ag->topologyOptTime >= kTopologyOptInterval;
                o.topology[i] = due ? ag->topologyOptTime : -1.0f;
            }
        },
        kGrain * 4);
    int best = -1;
    float bestWait = 0;
    for (size_t i = 0; i < o.stepping.size(); ++i) {
        if (o.topology[i] < 0) continue;
        if (best < 0 || o.topology[i] > bestWait) {
            best = o.stepping[i];
            bestWait = o.topology[i];
        }
    }
    if (best >= 0) {
        Agent(best)->corridor.optimizePathTopology(st.query, &st.filter);
        Agent(best)->topologyOptTime = 0;
    }
    ForEach(
        o.stepping, [](int slot, Workspace& w) { Avoid(slot, w); }, kGrain / 4);
    Parallel::For(
        o.stepping.size(),
        [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) Integrate(o.stepping[i], dt);
        },
        kGrain);
    o.posNext = o.pos;
    for (int iter = 0; iter < kCollisionIterations; ++iter) {
        Parallel::For(
            o.stepping.size(),
            [&](size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) Collide(o.stepping[i]);
            },
            kGrain);
        std::swap(o.pos, o.posNext);
    }
    ForEach(o.stepping, [](int slot, Workspace& w) { MoveOnMesh(slot, w); });
}

void ServePathRequests() {
    StepState& o = O();
    CollectSlots(0, o.capacity, 1, o.requests, [](const dtCrowdAgent& ag) {
        if (!ag.active || ag.state != DT_CROWDAGENT_STATE_WALKING) return false;
        unsigned char s = ag.targetState;
        return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
               s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
    });
    ForEach(
        o.requests, [](int slot, Workspace& w) { PlanPath(slot, w); }, 4);
}
}  // namespace

bool ForWithQuery(size_t count, const std::function<void(size_t, size_t, dtNavMeshQuery*)>& fn,
                  size_t grain) {
    std::atomic<bool> starved{false};
    Parallel::For(
        count,
        [&](size_t begin, size_t end) {
            std::unique_ptr<Workspace> w = Acquire();
            if (!w) {
                starved = true;
                return;
            }
            fn(begin, end, w->query);
            Release(std::move(w));
        },
        grain);
    return !starved;
}

bool UsesOwnStep() {
    const NavCrowdSettings& c = S().crowd;
    return c.sharedStep || c.stepGroups > 1 || c.avoidanceGroups > 1;
}

float OwnStepLag(int slot) {
    StepState& o = O();
    if (o.groupLag.empty() || slot < 0 || !UsesOwnStep()) return 0;
    return o.groupLag[static_cast<size_t>(slot) % o.groupLag.size()];
}

void OwnStep(float dt) {
    State& st = S();
    StepState& o = O();
    if (!st.crowdPtr || !Prepare()) return;
    int groups = static_cast<int>(o.groupLag.size());
    for (float& lag : o.groupLag) lag += dt;
    int turn = static_cast<int>(o.frames % static_cast<unsigned>(groups));
    o.frames += 1;
    ServePathRequests();

    float total = o.groupLag[static_cast<size_t>(turn)];
    int steps = total >= kMaxCrowdStep * kMaxCrowdSubsteps
                    ? kMaxCrowdSubsteps
                    : std::max(1, static_cast<int>(std::ceil(total / kMaxCrowdStep)));
    float step = std::min(total / steps, kMaxCrowdStep);
    CollectSlots(turn, o.capacity, groups, o.stepping,
                 [](const dtCrowdAgent& ag) { return ag.active && ag.state == DT_CROWDAGENT_STATE_WALKING; });
    int avoidGroups = std::max(st.crowd.avoidanceGroups, 1);
    for (int s = 0; s < steps; ++s) {
        unsigned& taken = o.groupSteps[static_cast<size_t>(turn)];
        int avoidTurn = static_cast<int>(taken % static_cast<unsigned>(avoidGroups));
        o.groups = groups;
        o.visibilityTurn = taken;
        taken += 1;
        for (int slot : o.stepping)
            o.avoidTurn[static_cast<size_t>(slot)] = (slot / groups) % avoidGroups == avoidTurn ? 1 : 0;
        // The stepping group starts from its own last step, the others are
        // seen where they are now.
        std::vector<float> seen = o.groupLag;
        seen[static_cast<size_t>(turn)] = 0;
        StepAgents(step, seen, groups);
    }
    o.groupLag[static_cast<size_t>(turn)] = 0;
}

void RestartOwnStepRhythm() {
    StepState& o = O();
    std::fill(o.groupLag.begin(), o.groupLag.end(), 0.0f);
    std::fill(o.groupSteps.begin(), o.groupSteps.end(), 0u);
    o.frames = 0;
}

void ResetOwnStep() {
    StepState& o = O();
    {
        std::lock_guard<std::mutex> lock(o.poolLock);
        o.idle.clear();
    }
    o.grid = NeighbourGrid();
    o.active.clear();
    o.mesh = nullptr;
    o.crowd = nullptr;
    o.capacity = 0;
    o.groupLag.clear();
    o.groupSteps.clear();
    o.frames = 0;
}

}  // namespace engine::nav_detail
