// Local avoidance for the sibling PathFollower's crowd agent: while this
// component is enabled the agent steers around other agents and keeps apart
// from them; without it the agent walks its path and ignores its neighbours.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class LocalAvoidance : public Behaviour {
public:
    float radius = 0.5f;
    // 0..1: higher keeps its line more firmly (it steers away from others less).
    float priority = 0.5f;
    // A follower that is not moving (switched off or arrived) is not pushed
    // aside by others; they go around it.
    bool lockWhenNotMoving = false;

    bool activeForCrowd() const { return active_; }
    void OnEnable() override;
    void OnDisable() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

private:
    bool active_ = false;
};

}  // namespace engine
