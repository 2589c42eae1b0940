// Shared state of the navigation module; not for game code.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <deque>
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

// An agent whose path goal is set aside for one crowd step.
struct HeldAgent {
    int agent = -1;
    dtPolyRef targetRef = 0;
    bool partial = false;
    float targetPos[3] = {0, 0, 0};
    float corridorEnd[3] = {0, 0, 0};
    int firstPoly = 0, polyCount = 0;  // its corridor in State::heldPolys
};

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
    std::deque<Ref<PathFollower>> replanQueue;

    int frame = 0;
    float pendingDt = 0;          // scaled time not yet given to the crowd
    float sinceUpdate = 0;        // scaled time since the last crowd update
    unsigned crowdSteps = 0;      // dtCrowd::update calls since the build, for the avoidance turn
    bool avoidanceSplit = false;  // some agents' avoidance flag is off for the turn
    std::vector<HeldAgent> held;  // only during a crowd step
    std::vector<dtPolyRef> heldPolys;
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
// Snaps a point to the mesh, searching wider and wider boxes up to `maxRadius`.
bool Snap(const float* p, float maxRadius, dtPolyRef& ref, float* out);

}  // namespace nav_detail
}  // namespace engine
