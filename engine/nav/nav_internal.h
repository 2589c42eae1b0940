// Shared state of the navigation module; not for game code.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/nav/navigation.h"

namespace engine {

class NavSurface;
class PathFollower;
struct HeightMap;

namespace nav_detail {

// Polygon flag every walkable polygon carries; the filters include it.
constexpr unsigned short kWalkFlag = 0x01;

// A big frame is cut into crowd steps no longer than this, up to a few of them;
// longer steps let agents run through each other.
constexpr float kMaxCrowdStep = 0.1f;
constexpr int kMaxCrowdSubsteps = 3;

// A NavSurface as the builder sees it: its eight corners in world space.
// Corner i has +x when bit 0 is set, +y for bit 1, +z for bit 2.
struct NavBox {
    Vector3 corners[8];
    Vector3 bmin, bmax;
    bool walkable = true;
    const HeightMap* field = nullptr;  // the surface it gives instead of its top face
};

struct BuildOutput {
    dtNavMesh* mesh = nullptr;
    int tiles = 0;
    int polygons = 0;
};

// Builds a (possibly tiled) navmesh. On failure returns false with `error`.
bool BuildNavMesh(const std::vector<NavBox>& boxes, const NavBuildSettings& s, BuildOutput& out,
                  std::string& error);

// Turns a surface into world-space corners; false for an unusable box.
bool MakeBox(const NavSurface& surface, NavBox& out, std::string& why);

struct State {
    NavBuildSettings build;
    NavCrowdSettings crowd;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowdPtr = nullptr;
    dtQueryFilter filter;
    NavStats stats;

    std::vector<NavSurface*> surfaces;  // enabled ones
    int surfaceVersion = 0;
    int builtVersion = -1;

    std::vector<PathFollower*> followers;  // enabled ones
    // Per follower, same index: its transform, so the per-frame walk does not
    // go through the game object for it.
    std::vector<Transform*> followerTransforms;
    // What the frame's write-back does per follower, gathered by the sync.
    struct WriteBackItem {
        bool use = false;     // the follower has an agent and moved or is held
        bool synced = false;  // its sync ran (on every core)
        PathFollower* follower = nullptr;
        Transform* transform = nullptr;
        int agent = -1;
        bool pinned = false;   // held in place: the agent goes back to `pinned_`
        bool rotate = false;   // filled by the write-back: a new facing is due
        uint32_t version = 0;  // the transform's version when the facing was worked out
        Vector3 position;      // filled by the write-back
        Quaternion rotation;
    };
    std::vector<WriteBackItem> writeBacks;  // per follower, same index
    std::vector<char> replanDue;            // per follower: the sync asked for a re-plan
    std::deque<Ref<PathFollower>> replanQueue;

    int frame = 0;
    float pendingDt = 0;    // scaled time not yet given to the crowd
    float sinceUpdate = 0;  // scaled time since the last crowd update
};

State& S();

void AddSurface(NavSurface* s);
void RemoveSurface(NavSurface* s);
void AddFollower(PathFollower* f);
void RemoveFollower(PathFollower* f);
// Gives the follower a crowd agent at its transform, if there is a crowd.
bool AddAgent(PathFollower* f);
void RemoveAgent(PathFollower* f);
// Rebuilds the agent's parameters (speed, avoidance) in place.
void RefreshAgent(PathFollower* f);
// Stops the agent where it stands: no target, no velocity.
void HaltAgent(PathFollower* f);
// Our own crowd step (crowd_step.cpp): chosen by the crowd settings.
bool UsesOwnStep();
// This frame's share of the crowd's motion over `dt` seconds.
void OwnStep(float dt);
// Seconds an agent's state lags the frame: its group has not stepped yet.
float OwnStepLag(int agent);
// Calls fn(begin, end, query) over slices of [0, count) on every core, each
// slice with a navmesh query of its own (Detour's queries keep scratch
// state). False when some slice got none (out of memory) and did nothing.
bool ForWithQuery(size_t count, const std::function<void(size_t, size_t, dtNavMeshQuery*)>& fn, size_t grain);
// Drops what the own step keeps for the current mesh and crowd.
void ResetOwnStep();
// Starts the own step's rhythm again (group turns, lags), keeping its buffers.
void RestartOwnStepRhythm();
// Snaps a point to the mesh, searching wider and wider boxes up to `maxRadius`.
bool Snap(const float* p, float maxRadius, dtPolyRef& ref, float* out);

}  // namespace nav_detail
}  // namespace engine
