// Navmesh life cycle, queries and the per-frame crowd step.
//
// Long because the crowd's per-frame bookkeeping is one pipeline over every
// follower (sync, step, write-back) whose halves share their helpers and
// read-ahead; split, each half would need the other's internals.
//
//   helpers              agent parameters, facing, write-back halves
//   re-plans             queued path requests served a few per frame
//   follower sync        in order, or on every core when safe
//   write-back           agent poses to the transforms
//   registry             surfaces, followers, the crowd and its growth
//   Navigation::         build, queries, stats, settings, the frame tick
//   install              the module's hooks
#include "engine/nav/navigation.h"

#include <DetourCommon.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/prefab.h"
#include "engine/core/prefetch.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/nav/local_avoidance.h"
#include "engine/nav/nav_internal.h"
#include "engine/nav/nav_surface.h"
#include "engine/nav/path_follower.h"
#include "engine/nav/seeker.h"

namespace engine {
namespace nav_detail {

namespace {
constexpr int kQueryNodes = 2048;
// Below this speed an agent is standing and keeps its facing.
constexpr float kTurnMinSpeed = 0.05f;
// Within this distance of its target a follower tracks it every frame.
constexpr float kTrackRange = 4.0f;
constexpr float kTrackStep = 0.05f;
constexpr float kStallSpeed = 0.1f;
constexpr int kStallFrames = 10;

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void ToDt(Vector3 v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
Vector3 FromDt(const float* v) {
    return {v[0], v[1], v[2]};
}

float FlatDistance(Vector3 a, Vector3 b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

void ApplyAvoidanceQuality(dtCrowd* crowd, int quality) {
    if (quality < 0) return;  // keep what dtCrowd::init set
    static const unsigned char kPresets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    int q = std::min(quality, 3);
    dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = kPresets[q][0];
    p.adaptiveRings = kPresets[q][1];
    p.adaptiveDepth = kPresets[q][2];
    crowd->setObstacleAvoidanceParams(0, &p);
}

dtCrowdAgentParams MakeParams(PathFollower* f) {
    State& st = S();
    const NavCrowdSettings& cs = st.crowd;
    LocalAvoidance* la = f->avoidanceRef_.get();
    bool avoid = la && la->activeForCrowd();
    float radius = st.build.agentRadius;
    if (avoid && std::isfinite(la->radius) && la->radius > 0) radius = la->radius;
    radius = std::max(radius, 0.01f);
    float speed = std::isfinite(f->maxSpeed) ? std::max(f->maxSpeed, 0.0f) : 0.0f;

    dtCrowdAgentParams p{};
    p.radius = radius;
    p.height = st.build.agentHeight;
    p.maxSpeed = speed;
    p.maxAcceleration = std::max(speed * cs.accelerationFactor, 1.0f);
    p.pathOptimizationRange = radius * std::max(cs.pathOptimizationRadii, 1.0f);
    p.updateFlags = 0;
    if (cs.anticipateTurns) p.updateFlags |= DT_CROWD_ANTICIPATE_TURNS;
    if (cs.optimizeVisibility) p.updateFlags |= DT_CROWD_OPTIMIZE_VIS;
    if (cs.optimizeTopology) p.updateFlags |= DT_CROWD_OPTIMIZE_TOPO;
    if (avoid) {
        p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        p.collisionQueryRange = radius * std::max(cs.collisionQueryRadii, 1.0f);
        float priority = std::isfinite(la->priority) ? Mathf::Clamp01(la->priority) : 0.5f;
        p.separationWeight = std::max(cs.separationWeight, 0.0f) * (1.5f - priority);
    } else {
        // The crowd also pushes apart agents that overlap, whatever the flags;
        // a tiny query range leaves this agent without neighbours.
        p.collisionQueryRange = 0.01f;
        p.separationWeight = 0;
    }
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = f;
    f->avoidance_ = avoid;
    f->paramSpeed_ = f->maxSpeed;
    return p;
}

void FreeAll() {
    State& st = S();
    for (PathFollower* f : st.followers) {
        f->agent_ = -1;
        f->planned_ = f->holding_ = f->moving_ = f->queued_ = false;
        f->reachedEnd_ = false;
        f->velocity_ = Vector3::zero();
    }
    st.replanQueue.clear();
    dtFreeCrowd(st.crowdPtr);
    dtFreeNavMeshQuery(st.query);
    dtFreeNavMesh(st.mesh);
    st.crowdPtr = nullptr;
    st.query = nullptr;
    st.mesh = nullptr;
    st.stats = {};
    st.frame = 0;
    st.pendingDt = st.sinceUpdate = 0;
    ResetOwnStep();
}

void Enqueue(PathFollower* f) {
    if (f->queued_) return;
    f->queued_ = true;
    S().replanQueue.push_back(Ref<PathFollower>(f));
}

// The facing a moving follower turns to this frame, from the rotation its
// transform has now; false when it keeps the one it has.
bool Facing(const PathFollower* f, const Transform* tr, Vector3 vel, float frameDt, Quaternion& out) {
    float flat = std::sqrt(vel.x * vel.x + vel.z * vel.z);
    if (!(flat > kTurnMinSpeed && frameDt > 0)) return false;
    float rate = std::isfinite(f->rotationSpeed) ? std::max(f->rotationSpeed, 0.0f) : 0.0f;
    Quaternion look = Quaternion::LookRotation(Vector3(vel.x, 0, vel.z));
    out = Quaternion::RotateTowards(tr->rotation(), look, rate * frameDt);
    return true;
}

// Grows whenever this transform or one above it is written: the write-back
// keeps what it worked out only while the chain stands as it was.
uint32_t ChainVersion(const Transform* tr) {
    uint32_t sum = 0;
    for (; tr; tr = tr->parent()) sum += tr->version();
    return sum;
}

// The order-independent half of a write-back: reads the agent and the
// transform chain, writes only this follower, its agent and its item.
void PrepareWriteBack(State::WriteBackItem& it, dtCrowdAgent* ag, float frameDt, float extrapolate) {
    PathFollower* f = it.follower;
    if (it.pinned) {
        // Held in place: others are pushed, not this one.
        ToDt(f->pinned_, ag->npos);
        dtVset(ag->vel, 0, 0, 0);
        f->velocity_ = Vector3::zero();
        return;
    }
    Vector3 vel = FromDt(ag->vel);
    it.position = FromDt(ag->npos) + vel * extrapolate;
    f->velocity_ = vel;
    const Transform* tr = it.transform;
    it.version = ChainVersion(tr);
    // What position() reads back after SetPosition: the parent's round trip.
    const Transform* parent = tr->parent();
    f->written_ = parent ? parent->TransformPoint(parent->InverseTransformPoint(it.position)) : it.position;
    it.rotate = Facing(f, tr, vel, frameDt, it.rotation);
}

// The ordered half: the scene writes, in follower order, as the physics moved
// list depends on the order in which transforms are marked.
void ApplyWriteBack(State::WriteBackItem& it, float frameDt) {
    if (it.pinned) return;
    Transform* tr = it.transform;
    bool fresh = ChainVersion(tr) == it.version;
    tr->SetPosition(it.position);
    if (fresh) {
        if (it.rotate) tr->SetRotation(it.rotation);
        return;
    }
    // An earlier follower this frame wrote this transform or one above it
    // (two followers on one object, a follower under another): work it out
    // again from the transform as it is now.
    PathFollower* f = it.follower;
    f->written_ = tr->position();
    Quaternion q;
    if (Facing(f, tr, f->velocity_, frameDt, q)) tr->SetRotation(q);
}

// Serves queued re-plans in order, a limited number per frame.
void ServeReplans() {
    State& st = S();
    int budget = std::max(st.crowd.maxReplansPerFrame, 1);
    int served = 0;
    while (served < budget && !st.replanQueue.empty()) {
        PathFollower* f = st.replanQueue.front().get();
        st.replanQueue.pop_front();
        if (!f || !f->queued_) continue;
        f->queued_ = false;
        Transform* tgt = f->target();
        if (f->agent_ < 0 || !tgt || !f->canSearch || !f->canMove) continue;
        ++served;
        Vector3 tp = tgt->position();
        f->plannedTarget_ = tp;
        f->planned_ = true;
        float tpos[3], near[3];
        ToDt(tp, tpos);
        dtPolyRef ref = 0;
        if (!Snap(tpos, 1e4f, ref, near)) {
            // Nothing to walk to: stand still until the target moves.
            HaltAgent(f);
            continue;
        }
        f->destination_ = FromDt(near);
        const dtCrowdAgent* ag = st.crowdPtr->getAgent(f->agent_);
        if (FlatDistance(FromDt(ag->npos), f->destination_) <= f->endReachedDistance) {
            HaltAgent(f);
            f->holding_ = true;
            f->reachedEnd_ = true;
            f->holdDistance_ = 0;
            continue;
        }
        st.crowdPtr->requestMoveTarget(f->agent_, ref, near);
        f->holding_ = false;
        f->reachedEnd_ = false;
    }
    st.stats.replansLastFrame = served;
}

// Near its target a follower would lag behind by up to the re-plan distance;
// there the end of its corridor is slid along with the target instead, which
// costs a local move, not a path search.
void TrackClose(dtCrowdAgent* ag, Vector3 agentPos, Vector3 tp, dtNavMeshQuery* query) {
    State& st = S();
    float range = std::max(kTrackRange, st.crowd.repathDistance * 4);
    if (FlatDistance(agentPos, tp) > range) return;
    Vector3 end = FromDt(ag->targetPos);
    if (FlatDistance(end, tp) < kTrackStep) return;
    float p[3], ext[3] = {0.5f, st.build.agentHeight, 0.5f}, near[3];
    ToDt(tp, p);
    dtPolyRef ref = 0;
    if (dtStatusFailed(query->findNearestPoly(p, ext, &st.filter, &ref, near)) || !ref) return;
    if (!ag->corridor.moveTargetPosition(near, query, &st.filter)) return;
    dtVcopy(ag->targetPos, ag->corridor.getTarget());
    ag->targetRef = ag->corridor.getLastPoly();
}

// True when game code moved the object since this module last wrote it.
bool MovedOutside(const PathFollower* f, Vector3 pos) {
    return (pos - f->written_).sqrMagnitude() > 1e-6f;
}

// Per-follower bookkeeping of a follower with an agent: switches, target
// motion, arrival, parameter changes. Writes only this follower and its
// agent; a re-plan it asks for goes through `enqueue`, and `query` is the
// caller's own (Detour's queries keep scratch state).
template <class OnReplan>
void SyncWithAgent(PathFollower* f, dtNavMeshQuery* query, OnReplan enqueue) {
    State& st = S();
    LocalAvoidance* la = f->avoidanceRef_.get();
    bool avoid = la && la->activeForCrowd();
    if (f->paramSpeed_ != f->maxSpeed || f->avoidance_ != avoid) RefreshAgent(f);

    dtCrowdAgent* ag = st.crowdPtr->getEditableAgent(f->agent_);
    Transform* tgt = f->target();
    bool active = f->canSearch && f->canMove && tgt;
    if (!active) {
        if (f->moving_ || f->planned_ || f->holding_) HaltAgent(f);
        f->moving_ = f->planned_ = f->holding_ = false;
        f->queued_ = false;
        f->reachedEnd_ = false;
        f->velocity_ = Vector3::zero();
        if (!f->pinnedSet_) {
            f->pinned_ = FromDt(ag->npos);
            f->pinnedSet_ = true;
        }
        return;
    }
    f->moving_ = true;
    Vector3 agentPos = FromDt(ag->npos);
    Vector3 tp = tgt->position();
    if (!f->planned_) {
        enqueue();
    } else {
        float limit = std::max(st.crowd.repathDistance, st.crowd.repathFraction * FlatDistance(agentPos, tp));
        if ((tp - f->plannedTarget_).sqrMagnitude() > limit * limit) enqueue();
    }
    if (f->planned_ && !f->queued_ && !f->holding_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID)
        TrackClose(ag, agentPos, tp, query);
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) f->destination_ = FromDt(ag->corridor.getTarget());
    float toEnd = FlatDistance(agentPos, f->destination_);
    if (f->holding_) {
        // Arrived; go again once pushed or once the goal moved off.
        float slack = std::max(0.5f, f->endReachedDistance * 0.5f);
        if (toEnd > std::max(f->endReachedDistance, f->holdDistance_) + slack) {
            f->holding_ = false;
            f->reachedEnd_ = false;
            f->planned_ = false;
            enqueue();
        }
    } else if (f->planned_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
        // The crowd slows an agent down over its last two radii, and avoidance
        // of the mesh edge can halt it there: standing that close counts too.
        float speed = std::sqrt(ag->vel[0] * ag->vel[0] + ag->vel[2] * ag->vel[2]);
        bool stalled = toEnd <= f->endReachedDistance + ag->params.radius * 2 && speed < kStallSpeed;
        f->stallFrames_ = stalled ? f->stallFrames_ + 1 : 0;
        if (toEnd <= f->endReachedDistance || f->stallFrames_ >= kStallFrames) {
            HaltAgent(f);
            f->holding_ = true;
            f->reachedEnd_ = true;
            f->stallFrames_ = 0;
            f->holdDistance_ = toEnd;
        }
    }
    bool lock = la && la->lockWhenNotMoving && f->holding_;
    if (lock && !f->pinnedSet_) {
        f->pinned_ = agentPos;
        f->pinnedSet_ = true;
    } else if (!lock) {
        f->pinnedSet_ = false;
    }
}

// The whole bookkeeping of one follower, in follower order: adds agents and
// follows outside moves of the transform (writes to the crowd and the scene).
void SyncFollower(PathFollower* f, Transform* tr) {
    State& st = S();
    Vector3 pos = tr->position();
    if (f->agent_ < 0) {
        f->velocity_ = Vector3::zero();
        if (st.crowdPtr && MovedOutside(f, pos)) AddAgent(f);
        if (f->agent_ < 0) return;
    } else if (MovedOutside(f, pos)) {
        // Game code moved the object: the agent follows it there.
        f->Teleport(pos);
        if (f->agent_ < 0) return;
    }
    SyncWithAgent(f, st.query, [f] { Enqueue(f); });
}

void UpdateCrowd(float dt) {
    State& st = S();
    int steps = dt >= kMaxCrowdStep * kMaxCrowdSubsteps
                    ? kMaxCrowdSubsteps
                    : std::max(1, static_cast<int>(std::ceil(dt / kMaxCrowdStep)));
    float step = std::min(dt / steps, kMaxCrowdStep);
    double t0 = NowMs();
    for (int i = 0; i < steps; ++i) st.crowdPtr->update(step, nullptr);
    st.stats.lastCrowdMs = static_cast<float>(NowMs() - t0);
    st.stats.crowdUpdates += 1;
}

// The per-follower walks are bound by memory, not arithmetic: a follower, its
// transform, its target and its agent sit in four places. Each walk asks for
// what the items a few steps ahead will read, in stages (an item's agent and
// target are known only once the item itself has arrived).
constexpr size_t kAheadFar = 24;
constexpr size_t kAheadMid = 12;
constexpr size_t kAheadNear = 4;

// The agent's cache lines the sync and the write-back read: the corridor's
// target, the position, the velocities and parameters, the target state.
void PrefetchAgent(const dtCrowdAgent* ag) {
    __builtin_prefetch(ag);
    __builtin_prefetch(ag->npos);
    __builtin_prefetch(ag->vel);
    __builtin_prefetch(&ag->targetState);
}

// A handle reads the registry's slot first, then the object.
template <class T>
void PrefetchSlot(const Ref<T>& r) {
    const std::vector<Registry::Slot>& slots = Registry::Slots();
    if (r.id() != 0 && r.slot() < slots.size()) __builtin_prefetch(&slots[r.slot()]);
}
template <class T>
void PrefetchObject(const Ref<T>& r) {
    if (T* p = r.get()) PrefetchLines(p, 2);
}

void NoteWriteBack(State::WriteBackItem& it, PathFollower* f, Transform* tr) {
    it.use = f->agent_ >= 0 && (f->pinnedSet_ || f->moving_);
    it.follower = f;
    it.transform = tr;
    it.agent = f->agent_;
    it.pinned = f->pinnedSet_;
}

// The later stages of the sync's read-ahead: the agent and the registry slots
// of a follower's handles (their followers arrived by now), then the objects
// those slots point to.
void PrefetchHandles(const State& st, const dtCrowdAgent* agents, size_t i, size_t end) {
    if (i + kAheadMid < end) {
        const PathFollower* g = st.followers[i + kAheadMid];
        if (agents && g->agent_ >= 0) PrefetchAgent(agents + g->agent_);
        PrefetchSlot(g->targetRef());
        PrefetchSlot(g->avoidanceRef_);
    }
    if (i + kAheadNear < end) {
        const PathFollower* g = st.followers[i + kAheadNear];
        PrefetchObject(g->targetRef());
        PrefetchObject(g->avoidanceRef_);
    }
}

// The sync in follower order, on the calling thread.
void SyncInOrder() {
    State& st = S();
    const size_t n = st.followers.size();
    dtCrowd* crowd = nullptr;
    const dtCrowdAgent* agents = nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAheadFar < n) {
            PrefetchLines(st.followers[i + kAheadFar], 3);
            PrefetchLines(st.followerTransforms[i + kAheadFar], 2);
        }
        // The crowd may be replaced (grown) during the walk.
        if (st.crowdPtr != crowd) {
            crowd = st.crowdPtr;
            agents = crowd ? crowd->getAgent(0) : nullptr;
        }
        PrefetchHandles(st, agents, i, n);
        PathFollower* f = st.followers[i];
        SyncFollower(f, st.followerTransforms[i]);
        NoteWriteBack(st.writeBacks[i], f, st.followerTransforms[i]);
    }
}

// True when the follower's sync writes the crowd's slots or the scene: a new
// agent, or one that follows an outside move of its transform.
bool NeedsOrderedSync(const PathFollower* f, const Transform* tr) {
    if (f->agent_ < 0 && !S().crowdPtr) return false;
    return MovedOutside(f, tr->position());
}

// The sync on every core. Each follower's bookkeeping writes only itself and
// its agent; what depends on the order (the re-plan queue) is done after, in
// follower order. A frame where some follower needs an agent or follows an
// outside move is walked in order as a whole: those write the crowd's slots
// and the scene, which others may read.
void SyncOnEveryCore() {
    State& st = S();
    const size_t n = st.followers.size();
    std::atomic<bool> ordered{false};
    Parallel::For(
        n,
        [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end && !ordered.load(std::memory_order_relaxed); ++i) {
                if (i + kAheadNear < end) {
                    PrefetchLines(st.followers[i + kAheadNear], 3);
                    PrefetchLines(st.followerTransforms[i + kAheadNear], 2);
                }
                if (NeedsOrderedSync(st.followers[i], st.followerTransforms[i]))
                    ordered.store(true, std::memory_order_relaxed);
            }
        },
        512);
    if (ordered.load()) {
        SyncInOrder();
        return;
    }
    std::vector<char>& replan = st.replanDue;
    replan.assign(n, 0);
    // No follower gets a new agent in this pass: the crowd stays where it is.
    const dtCrowdAgent* agents = st.crowdPtr ? st.crowdPtr->getAgent(0) : nullptr;
    bool complete = ForWithQuery(
        n,
        [&](size_t begin, size_t end, dtNavMeshQuery* query) {
            for (size_t i = begin; i < end; ++i) {
                PrefetchHandles(st, agents, i, end);
                PathFollower* f = st.followers[i];
                if (f->agent_ < 0) {
                    f->velocity_ = Vector3::zero();
                } else {
                    char& due = replan[i];
                    SyncWithAgent(f, query, [f, &due] {
                        if (f->queued_) return;
                        f->queued_ = true;
                        due = 1;
                    });
                }
                NoteWriteBack(st.writeBacks[i], f, st.followerTransforms[i]);
                st.writeBacks[i].synced = true;
            }
        },
        128);
    for (size_t i = 0; i < n; ++i) {
        PathFollower* f = st.followers[i];
        if (!complete && !st.writeBacks[i].synced) {
            // No query could be had for its slice (out of memory).
            SyncFollower(f, st.followerTransforms[i]);
            NoteWriteBack(st.writeBacks[i], f, st.followerTransforms[i]);
        } else if (replan[i]) {
            st.replanQueue.push_back(Ref<PathFollower>(f));
        }
    }
}

void SyncAll() {
    State& st = S();
    st.writeBacks.assign(st.followers.size(), State::WriteBackItem{});
    if (Parallel::ThreadCount() > 1)
        SyncOnEveryCore();
    else
        SyncInOrder();
}

void WriteBackAll(float dt) {
    State& st = S();
    std::vector<State::WriteBackItem>& items = st.writeBacks;
    const size_t n = items.size();
    if (n == 0) return;
    dtCrowdAgent* agents = st.crowdPtr->getEditableAgent(0);
    const float sinceUpdate = st.sinceUpdate;
    Parallel::For(
        n,
        [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                if (!items[i].use) continue;
                if (i + kAheadMid < end) {
                    const State::WriteBackItem& ahead = items[i + kAheadMid];
                    PrefetchLines(ahead.follower, 3);
                    PrefetchLines(ahead.transform, 2);
                    PrefetchAgent(agents + ahead.agent);
                }
                State::WriteBackItem& it = items[i];
                PrepareWriteBack(it, agents + it.agent, dt, sinceUpdate + OwnStepLag(it.agent));
            }
        },
        512);
    for (size_t i = 0; i < n; ++i) {
        if (i + kAheadFar < n) PrefetchLines(items[i + kAheadFar].transform, 2);
        if (items[i].use) ApplyWriteBack(items[i], dt);
    }
}

}  // namespace

State& S() {
    return Context::Current().Part<State>();
}

bool Snap(const float* p, float maxRadius, dtPolyRef& ref, float* out) {
    State& st = S();
    if (!st.query || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    if (!std::isfinite(maxRadius) || maxRadius <= 0) return false;
    // Close first: a wide box may find a polygon on another floor.
    float h = std::max(st.build.agentHeight, 1.0f);
    for (float r = std::min(1.0f, maxRadius);; r = std::min(r * 8, maxRadius)) {
        float ext[3] = {r, std::max(h * 2, r), r};
        ref = 0;
        if (dtStatusSucceed(st.query->findNearestPoly(p, ext, &st.filter, &ref, out)) && ref) return true;
        if (r >= maxRadius) return false;
    }
}

void AddSurface(NavSurface* s) {
    State& st = S();
    st.surfaces.push_back(s);
    st.surfaceVersion += 1;
}

void RemoveSurface(NavSurface* s) {
    State& st = S();
    auto it = std::find(st.surfaces.begin(), st.surfaces.end(), s);
    if (it == st.surfaces.end()) return;
    st.surfaces.erase(it);
    st.surfaceVersion += 1;
}

void AddFollower(PathFollower* f) {
    State& st = S();
    if (f->listIndex_ >= 0) return;
    f->listIndex_ = static_cast<int>(st.followers.size());
    st.followers.push_back(f);
    st.followerTransforms.push_back(f->transform());
    f->written_ = f->transform()->position();
    AddAgent(f);
}

void RemoveFollower(PathFollower* f) {
    State& st = S();
    RemoveAgent(f);
    f->queued_ = false;
    int i = f->listIndex_;
    if (i < 0 || i >= static_cast<int>(st.followers.size()) || st.followers[i] != f) return;
    st.followers[i] = st.followers.back();
    st.followers[i]->listIndex_ = i;
    st.followers.pop_back();
    st.followerTransforms[static_cast<size_t>(i)] = st.followerTransforms.back();
    st.followerTransforms.pop_back();
    f->listIndex_ = -1;
}

namespace {
float CrowdMaxRadius() {
    return std::max(S().build.agentRadius, 0.1f) * 2;
}

int CrowdLimit() {
    return std::clamp(S().build.maxAgents, 1, NavBuildSettings::kMaxCrowdAgents);
}

// A crowd of `capacity` agents on the current mesh, with our filter and
// avoidance settings; null (and a log line) when it cannot be had.
dtCrowd* MakeCrowd(int capacity) {
    State& st = S();
    dtCrowd* crowd = dtAllocCrowd();
    if (!crowd || !crowd->init(capacity, CrowdMaxRadius(), st.mesh)) {
        dtFreeCrowd(crowd);
        Debug::LogError("Navigation: no memory for a crowd of " + std::to_string(capacity) +
                        " agents; units beyond the current crowd will not move");
        return nullptr;
    }
    dtQueryFilter* cf = crowd->getEditableFilter(0);
    cf->setIncludeFlags(kWalkFlag);
    cf->setExcludeFlags(0);
    ApplyAvoidanceQuality(crowd, st.crowd.avoidanceQuality);
    return crowd;
}

// A walking agent keeps its corridor, so growing the crowd costs no path
// searches; a request still waiting is made again.
void CarryGoal(const dtCrowdAgent& old, dtCrowd* next, int idx) {
    dtCrowdAgent* ag = next->getEditableAgent(idx);
    dtVcopy(ag->npos, old.npos);
    ag->corridor.reset(old.corridor.getFirstPoly(), old.corridor.getPos());
    ag->topologyOptTime = old.topologyOptTime;
    if (old.targetState == DT_CROWDAGENT_TARGET_VALID) {
        ag->corridor.setCorridor(old.corridor.getTarget(), old.corridor.getPath(),
                                 old.corridor.getPathCount());
        ag->targetState = DT_CROWDAGENT_TARGET_VALID;
        ag->targetRef = old.targetRef;
        dtVcopy(ag->targetPos, old.targetPos);
        ag->partial = old.partial;
        ag->targetReplanTime = old.targetReplanTime;
    } else if (old.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
               old.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
               old.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH) {
        next->requestMoveTarget(idx, old.targetRef, old.targetPos);
    }
}

// The crowd cannot be resized in place: a bigger one takes over every agent
// with its position, velocity, parameters and goal, in follower order.
bool GrowCrowd() {
    State& st = S();
    int capacity = std::min(CrowdLimit(), std::max(st.stats.maxAgents * 2, 64));
    if (capacity <= st.stats.maxAgents) return false;
    dtCrowd* next = MakeCrowd(capacity);
    if (!next) return false;
    for (PathFollower* f : st.followers) {
        if (f->agent_ < 0) continue;
        const dtCrowdAgent* old = st.crowdPtr->getAgent(f->agent_);
        int idx = next->addAgent(old->npos, &old->params);
        dtCrowdAgent* ag = next->getEditableAgent(idx);
        dtVcopy(ag->vel, old->vel);
        dtVcopy(ag->dvel, old->dvel);
        dtVcopy(ag->nvel, old->nvel);
        ag->desiredSpeed = old->desiredSpeed;
        CarryGoal(*old, next, idx);
        f->agent_ = idx;
    }
    dtFreeCrowd(st.crowdPtr);
    st.crowdPtr = next;
    st.stats.maxAgents = capacity;
    st.stats.crowdGrowths += 1;
    return true;
}
}  // namespace

bool AddAgent(PathFollower* f) {
    State& st = S();
    if (!st.crowdPtr || f->agent_ >= 0) return f->agent_ >= 0;
    Vector3 pos = f->transform()->position();
    f->written_ = pos;
    float p[3], snapped[3];
    ToDt(pos, p);
    dtPolyRef ref = 0;
    if (!Snap(p, 10.0f, ref, snapped)) {
        if (!f->addFailedLogged_)
            Debug::LogWarning("PathFollower on '" + f->name() + "': no navmesh near " + ToString(pos) +
                              "; it will not move");
        f->addFailedLogged_ = true;
        return false;
    }
    dtCrowdAgentParams params = MakeParams(f);
    int idx = st.crowdPtr->addAgent(snapped, &params);
    if (idx < 0 && GrowCrowd()) idx = st.crowdPtr->addAgent(snapped, &params);
    if (idx < 0) {
        if (!f->addFailedLogged_)
            Debug::LogWarning("PathFollower on '" + f->name() + "': the crowd is full (" +
                              std::to_string(st.stats.maxAgents) + " agents); it will not move");
        f->addFailedLogged_ = true;
        return false;
    }
    f->addFailedLogged_ = false;
    f->agent_ = idx;
    f->planned_ = f->holding_ = f->moving_ = false;
    f->pinnedSet_ = false;
    f->velocity_ = Vector3::zero();
    f->destination_ = FromDt(snapped);
    return true;
}

void RemoveAgent(PathFollower* f) {
    State& st = S();
    if (st.crowdPtr && f->agent_ >= 0) st.crowdPtr->removeAgent(f->agent_);
    f->agent_ = -1;
    f->planned_ = f->holding_ = f->moving_ = false;
    f->reachedEnd_ = false;
    f->velocity_ = Vector3::zero();
}

void RefreshAgent(PathFollower* f) {
    State& st = S();
    if (!st.crowdPtr || f->agent_ < 0) return;
    dtCrowdAgentParams params = MakeParams(f);
    st.crowdPtr->updateAgentParameters(f->agent_, &params);
}

void HaltAgent(PathFollower* f) {
    State& st = S();
    f->velocity_ = Vector3::zero();
    if (!st.crowdPtr || f->agent_ < 0) return;
    st.crowdPtr->resetMoveTarget(f->agent_);
    dtCrowdAgent* ag = st.crowdPtr->getEditableAgent(f->agent_);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
    ag->desiredSpeed = 0;
}

}  // namespace nav_detail

using namespace nav_detail;

namespace Navigation {
void Resettle() {
    State& st = S();
    st.frame = 0;
    st.pendingDt = st.sinceUpdate = 0;
    RestartOwnStepRhythm();
}
}  // namespace Navigation

NavCrowdSettings NavCrowdSettings::ForUnitCount(int units) {
    NavCrowdSettings s;
    if (units <= kLibraryStepUnits) return s;
    if (units <= 1000) {
        // Our step spread over two step groups and two avoidance groups, with
        // a neighbour range between the two forms around it: at 1,000 units a
        // quarter of the library step's cost, far fewer overlapping units and
        // a closing speed 1 % lower (bench/crowd_update --seeds 5). A shorter
        // range closes as fast but brushes more in head-on crossings.
        s.avoidanceQuality = 0;
        s.collisionQueryRadii = 2.75f;
        s.sharedStep = true;
        s.stepGroups = 2;
        s.avoidanceGroups = 2;
        return s;
    }
    s.avoidanceQuality = 0;
    s.collisionQueryRadii = 2.0f;
    // Our own step on every core, spread over frames: each frame steps one
    // group of agents. Three groups above 2,500 keep the busiest frame of a
    // 2,000 v 2,000 battle near a third of a whole step.
    s.sharedStep = true;
    s.stepGroups = units > 2500 ? 3 : 2;
    return s;
}

namespace Navigation {

bool Build(const NavBuildSettings& s) {
    State& st = S();
    double t0 = NowMs();
    FreeAll();
    st.build = s;
    st.builtVersion = st.surfaceVersion;
    std::vector<NavBox> boxes;
    int walkable = 0;
    for (NavSurface* surface : st.surfaces) {
        NavBox b;
        std::string why;
        if (!MakeBox(*surface, b, why)) {
            Debug::LogWarning("NavSurface on '" + surface->name() + "' is left out of the navmesh: " + why);
            continue;
        }
        walkable += b.walkable ? 1 : 0;
        boxes.push_back(b);
    }
    if (walkable == 0) {
        Debug::LogWarning("Navigation: no walkable geometry in the scene; units will not move");
        return false;
    }
    BuildOutput out;
    std::string error;
    if (!BuildNavMesh(boxes, s, out, error)) {
        Debug::LogError("Navigation: the navmesh could not be built: " + error);
        return false;
    }
    st.mesh = out.mesh;
    st.query = dtAllocNavMeshQuery();
    if (!st.query || dtStatusFailed(st.query->init(st.mesh, kQueryNodes))) {
        Debug::LogError("Navigation: the navmesh query could not be set up");
        FreeAll();
        return false;
    }
    st.filter.setIncludeFlags(kWalkFlag);
    st.filter.setExcludeFlags(0);
    // Room for the scene's followers and a quarter more, at most 256 more (a
    // big battle's quarter held 1.2 MB of unused agents); it grows from there.
    int limit = CrowdLimit();
    int wanted = static_cast<int>(st.followers.size());
    if (wanted > limit)
        Debug::LogError("Navigation: the scene has " + std::to_string(wanted) +
                        " path followers but one crowd holds at most " + std::to_string(limit) + "; " +
                        std::to_string(wanted - limit) + " of them will not move");
    int capacity = std::min(limit, std::max(64, wanted + std::min(wanted / 4, 256)));
    st.crowdPtr = MakeCrowd(capacity);
    if (!st.crowdPtr) {
        FreeAll();
        return false;
    }

    st.stats.built = true;
    st.stats.tiles = out.tiles;
    st.stats.polygons = out.polygons;
    st.stats.surfaces = static_cast<int>(boxes.size());
    st.stats.maxAgents = capacity;
    for (PathFollower* f : st.followers) AddAgent(f);
    st.stats.buildMs = static_cast<float>(NowMs() - t0);
    Debug::Log("Navigation: navmesh built, " + std::to_string(out.polygons) + " polygons in " +
               std::to_string(out.tiles) + " tiles");
    return true;
}

bool IsBuilt() {
    return S().crowdPtr != nullptr;
}

void Clear() {
    FreeAll();
}

const NavBuildSettings& BuildSettings() {
    return S().build;
}

bool FindNearest(Vector3 p, Vector3& out, float searchRadius) {
    float in[3], res[3];
    ToDt(p, in);
    dtPolyRef ref = 0;
    if (!Snap(in, searchRadius, ref, res)) return false;
    out = FromDt(res);
    return true;
}

bool Raycast(Vector3 from, Vector3 to, Vector3& hit) {
    State& st = S();
    hit = from;
    float a[3], b[3], start[3];
    ToDt(from, a);
    ToDt(to, b);
    dtPolyRef ref = 0;
    if (!Snap(a, 2.0f, ref, start)) return true;
    float t = 0, normal[3];
    dtPolyRef path[64];
    int count = 0;
    if (dtStatusFailed(st.query->raycast(ref, start, b, &st.filter, &t, normal, path, &count, 64)))
        return true;
    if (t >= 1.0f || t == FLT_MAX) {
        hit = to;
        return false;
    }
    hit = FromDt(start) + (to - FromDt(start)) * t;
    return true;
}

NavStats Stats() {
    State& st = S();
    NavStats s = st.stats;
    s.built = st.crowdPtr != nullptr;
    s.agents = AgentCount();
    s.followers = static_cast<int>(st.followers.size());
    int pending = 0;
    for (PathFollower* f : st.followers) pending += f->queued_ ? 1 : 0;
    s.pendingReplans = pending;
    return s;
}

int AgentCount() {
    State& st = S();
    if (!st.crowdPtr) return 0;
    int n = 0;
    for (int i = 0; i < st.crowdPtr->getAgentCount(); ++i) n += st.crowdPtr->getAgent(i)->active ? 1 : 0;
    return n;
}

void SetCrowdSettings(const NavCrowdSettings& s) {
    State& st = S();
    st.crowd = s;
    st.crowd.updateInterval = std::max(1, s.updateInterval);
    st.crowd.avoidanceGroups = std::clamp(s.avoidanceGroups, 1, 16);
    st.crowd.stepGroups = std::clamp(s.stepGroups, 1, 16);
    if (!std::isfinite(st.crowd.repathDistance) || st.crowd.repathDistance < 0)
        st.crowd.repathDistance = 1.0f;
    if (!std::isfinite(st.crowd.repathFraction) || st.crowd.repathFraction < 0) st.crowd.repathFraction = 0;
    if (!st.crowdPtr) return;
    ApplyAvoidanceQuality(st.crowdPtr, st.crowd.avoidanceQuality);
    for (PathFollower* f : st.followers) RefreshAgent(f);
}

const NavCrowdSettings& CrowdSettings() {
    return S().crowd;
}

void Tick(float dt) {
    State& st = S();
    if (!st.crowdPtr) {
        for (PathFollower* f : st.followers) f->velocity_ = Vector3::zero();
        return;
    }
    double t0 = NowMs();
    // Paused: nothing moves and nothing is planned.
    if (!(dt > 0) || !std::isfinite(dt)) {
        for (PathFollower* f : st.followers) f->velocity_ = Vector3::zero();
        return;
    }
    SyncAll();
    ServeReplans();

    st.pendingDt += dt;
    st.frame += 1;
    bool stepNow = st.frame % st.crowd.updateInterval == 0;
    if (stepNow && UsesOwnStep()) {
        double s0 = NowMs();
        OwnStep(st.pendingDt);
        st.stats.lastCrowdMs = static_cast<float>(NowMs() - s0);
        st.stats.crowdUpdates += 1;
        st.pendingDt = 0;
        st.sinceUpdate = 0;
    } else if (stepNow) {
        UpdateCrowd(st.pendingDt);
        st.pendingDt = 0;
        st.sinceUpdate = 0;
    } else {
        st.sinceUpdate += dt;
    }
    WriteBackAll(dt);
    st.stats.lastTickMs = static_cast<float>(NowMs() - t0);
}

}  // namespace Navigation

void InstallNavigation() {
    // Once per engine context: each new context needs its hooks again.
    struct Installed {
        bool done = false;
    };
    bool& installed = Context::Current().Part<Installed>().done;
    if (installed) return;
    installed = true;
    ComponentFactory::RegisterType<NavSurface>("NavSurface");
    ComponentFactory::RegisterType<PathFollower>("PathFollower");
    ComponentFactory::RegisterType<Seeker>("Seeker");
    ComponentFactory::RegisterType<LocalAvoidance>("LocalAvoidance");
    Engine::Get().AddHook(Phase::BeforeUpdate, [] { Navigation::Tick(Time::deltaTime()); });
    SceneManager::AddSceneLoaded([](const Scene&) {
        State& st = S();
        if (st.surfaces.empty()) {
            // A scene without walkable geometry (a menu): drop the old field.
            if (st.mesh) FreeAll();
            return;
        }
        if (!Navigation::IsBuilt() || st.builtVersion != st.surfaceVersion) Navigation::Build(st.build);
    });
    Engine::Get().AddResetHook([] {
        FreeAll();
        State& st = S();
        st.followers.clear();
        st.followerTransforms.clear();
        st.writeBacks.clear();
        st.surfaces.clear();
        st.surfaceVersion = 0;
        st.builtVersion = -1;
        st.build = {};
        st.crowd = {};
    });
}

}  // namespace engine
