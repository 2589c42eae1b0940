// Walks its object towards a target transform on the navmesh with a crowd
// agent. It moves only while both `canSearch` (plan paths) and `canMove` are
// on; switching either off stops it in the same frame.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class LocalAvoidance;

class PathFollower : public Behaviour {
public:
    bool canSearch = true;
    bool canMove = true;
    float maxSpeed = 5.0f;
    float rotationSpeed = 360.0f;  // degrees per second
    float endReachedDistance = 0.2f;

    void SetTarget(Transform* t);
    Transform* target() const { return target_.get(); }
    const Ref<Transform>& targetRef() const { return target_; }
    Vector3 velocity() const { return velocity_; }
    bool reachedEndOfPath() const { return reachedEnd_; }
    // Where the current path leads: the nearest reachable point to the target.
    Vector3 destination() const { return destination_; }
    bool hasAgent() const { return agent_ >= 0; }
    // True while a path request waits for its turn or for the path queue.
    bool pathPending() const;
    // Moves the object and its agent to a point at once (snapped to the mesh).
    void Teleport(Vector3 p);

    // Drops the current path and any pending request; the next frame plans
    // afresh if the switches are still on. Used by Seeker.
    void DropPath();
    void CancelPendingRequest();

    void OnEnable() override;
    void OnDisable() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

    // ---- for the navigation module
    int agent_ = -1;
    int listIndex_ = -1;
    bool queued_ = false;   // waits in the re-plan queue
    bool planned_ = false;  // a move request for the current target is in the crowd
    bool moving_ = false;   // moved last frame (the switches were on)
    bool holding_ = false;  // arrived; waits until the target moves away
    bool reachedEnd_ = false;
    bool avoidance_ = false;  // agent params were built with avoidance on
    float paramSpeed_ = -1;   // max speed the agent params were built with
    Vector3 plannedTarget_;   // target position when the last request was made
    Vector3 destination_;
    Vector3 velocity_;
    Vector3 written_;    // the position this module last wrote to the transform
    Vector3 agentBase_;  // agent position at the last crowd update
    Vector3 pinned_;     // where a stopped agent is held
    bool pinnedSet_ = false;
    bool addFailedLogged_ = false;
    int stallFrames_ = 0;     // frames spent barely moving just short of the end
    float holdDistance_ = 0;  // distance to the end when it arrived
    Ref<LocalAvoidance> avoidanceRef_;

private:
    Ref<Transform> target_;
};

}  // namespace engine
