// The small components around the path follower.
#include "engine/nav/local_avoidance.h"
#include "engine/nav/nav_internal.h"
#include "engine/nav/nav_surface.h"
#include "engine/nav/path_follower.h"
#include "engine/nav/seeker.h"

namespace engine {

using namespace nav_detail;

// Ties the components to the navigation module: enabled surfaces sit in its shared list, and each
// change there raises the version a scene load checks before rebuilding the mesh.
void NavSurface::OnEnable() {
    AddSurface(this);
}
void NavSurface::OnDisable() {
    RemoveSurface(this);
}

void NavSurface::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "size", size);
    Read(j, "center", center);
    Read(j, "walkable", walkable);
    Read(j, "followsField", followsField);
}

void Seeker::ReleaseClaimedPath() {
    if (auto* f = GetComponent<PathFollower>()) f->DropPath();
}

void Seeker::CancelCurrentPathRequest() {
    if (auto* f = GetComponent<PathFollower>()) f->CancelPendingRequest();
}

// The follower notices the change at its next frame and rebuilds its agent.
void LocalAvoidance::OnEnable() {
    active_ = true;
    if (auto* f = GetComponent<PathFollower>()) f->avoidanceRef_ = this;
}
void LocalAvoidance::OnDisable() {
    // The follower keeps its reference, so the sync must ask activeForCrowd() too.
    active_ = false;
}

void LocalAvoidance::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "radius", radius);
    // Clamped to 0..1 for the agent; separation weight is scaled by 1.5 - priority, so 1 gives
    // half and 0 gives 1.5 times.
    Read(j, "priority", priority);
    Read(j, "lockWhenNotMoving", lockWhenNotMoving);
}

}  // namespace engine
