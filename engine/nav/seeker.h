// The path-request side of a unit: releases or cancels what its sibling
// PathFollower has claimed from the path planner.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class Seeker : public Behaviour {
public:
    // Forgets the follower's current path (corridor and move request).
    void ReleaseClaimedPath();
    // Withdraws a path request that has not been served yet.
    void CancelCurrentPathRequest();
    void FromJson(const Json&, const PrefabContext&) {}
};

}  // namespace engine
