// The navmesh and the crowd: one Recast navmesh built from the scene's
// NavSurface boxes, one Detour query and one DetourCrowd that holds an agent
// for every PathFollower. The crowd is stepped from the engine's BeforeUpdate
// phase with the frame's scaled delta time: by the library's own step, or in
// big battles by our shared step (crowd_step.cpp), which runs its per-agent
// phases on every core with the same result for any thread count. The sync
// of the followers with their agents before the step and the write-back of
// poses after it run on every core as well; the writes to the scene keep the
// follower order.
#pragma once

#include "engine/core/math.h"

namespace engine {

struct NavBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;
    float cellSize = 0.3f;
    float cellHeight = 0.2f;
    float maxSlope = 45.0f;  // degrees
    // The most agents the crowd may hold. It starts at the scene's followers and
    // grows as units are added, up to this; the library's neighbour grid keeps
    // 16-bit indices, which bounds one crowd at kMaxCrowdAgents.
    int maxAgents = kMaxCrowdAgents;
    static constexpr int kMaxCrowdAgents = 16383;
    // Grids wider than this many cells are split into tiles of this size.
    int tileSize = 256;
};

// Knobs for big battles. The defaults suit a few hundred units; see
// bench/crowd_update.cpp for what each costs and saves at 4,000.
struct NavCrowdSettings {
    // Step the crowd every Nth frame with the summed time; in between, the
    // transforms are carried forward along the agents' velocities.
    int updateInterval = 1;
    // Our own crowd step instead of the library's: the same phases, run on
    // every core (see Parallel::SetThreadCount) with the same result for any
    // thread count. The two group settings below imply it.
    bool sharedStep = false;
    // Split the agents into this many groups by crowd slot and step one group
    // per frame with the time it gathered; the others are carried along their
    // velocity. Spreads the whole step (neighbours, paths, collisions) evenly
    // over frames.
    int stepGroups = 1;
    // Split the avoiding agents into this many groups by crowd slot; each
    // step samples avoidance velocities for one group only, in turn, and the
    // others keep the velocity their last sampling chose (separation and the
    // crowd's push apart still apply to all).
    int avoidanceGroups = 1;
    // Obstacle-avoidance sampling: 0 lean .. 3 thorough; -1 keeps the library's
    // own initial parameters.
    int avoidanceQuality = 1;
    // At most this many agents get a new path request per frame; the rest wait
    // their turn (the library's path queue has only 8 slots).
    int maxReplansPerFrame = 32;
    // Re-plan once the target moved farther than this, or farther than this
    // fraction of the distance to it (distant targets need less precision).
    float repathDistance = 1.0f;
    float repathFraction = 0.1f;
    // Agent parameters, in agent radii. A short neighbour range is cheaper and,
    // in a dense crowd, also overlaps less: the crowd looks at a bounded number
    // of candidates, and a wide range fills that list with far agents.
    float collisionQueryRadii = 3.0f;
    float pathOptimizationRadii = 30.0f;
    float separationWeight = 2.0f;
    // Acceleration limit, in multiples of the agent's max speed per second.
    float accelerationFactor = 8.0f;
    bool anticipateTurns = true;
    bool optimizeVisibility = true;
    bool optimizeTopology = true;

    // Settings measured to keep a battle of `units` within a frame budget:
    // the library's step with the defaults up to kLibraryStepUnits; above that
    // our own step on every core with lean avoidance, spread over frames.
    static NavCrowdSettings ForUnitCount(int units);
    static constexpr int kLibraryStepUnits = 500;
};

struct NavStats {
    bool built = false;
    int tiles = 0;
    int polygons = 0;
    int surfaces = 0;  // NavSurfaces that went into the last build
    float buildMs = 0;
    int agents = 0;     // crowd agents in use
    int maxAgents = 0;  // what the crowd can hold now (it grows up to the build setting)
    int crowdGrowths = 0;
    int followers = 0;       // enabled PathFollowers (with or without an agent)
    int pendingReplans = 0;  // followers waiting for their turn to re-plan
    int replansLastFrame = 0;
    int crowdUpdates = 0;   // frames the crowd stepped since the build
    float lastCrowdMs = 0;  // time of the last crowd step alone
    float lastTickMs = 0;   // time of the last whole frame step (sync + update + write-back)
};

namespace Navigation {
// Builds the navmesh from every active NavSurface. False (and a log line)
// when there is no walkable geometry or Recast fails; followers then stand still.
bool Build(const NavBuildSettings& s = {});
bool IsBuilt();
// Drops the navmesh and the crowd; followers keep their components and get a
// new agent at the next Build.
void Clear();
const NavBuildSettings& BuildSettings();

// Nearest point on the navmesh within `searchRadius` (horizontally) of `p`.
bool FindNearest(Vector3 p, Vector3& out, float searchRadius = 10);
// Walks the mesh surface from `from` towards `to`. True when an edge of the
// mesh blocks the way; `hit` is where it stops (or `to` when nothing blocks).
bool Raycast(Vector3 from, Vector3 to, Vector3& hit);

NavStats Stats();
int AgentCount();

void SetCrowdSettings(const NavCrowdSettings& s);
const NavCrowdSettings& CrowdSettings();

// One frame of path following with `dt` seconds of scaled time. The engine
// hook calls it; benchmarks may call it directly.
void Tick(float dt);
// Forgets the crowd's rhythm (which frame steps, which group is next, what
// each group has yet to catch up), keeping its agents: a battle started now
// steps the same however many frames ran before it, as its replay does.
void Resettle();
}  // namespace Navigation

// Registers the component types, the frame hook, the scene-load rebuild and the
// reset hook. Idempotent.
void InstallNavigation();

}  // namespace engine
