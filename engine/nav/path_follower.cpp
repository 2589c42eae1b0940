/*
 * Turns calls on a follower into flag changes and calls into the shared navigation state. Enabling
 * registers the follower and disabling removes it. In between, a new target or a dropped path
 * clears planned_, and a teleport replaces the crowd agent with a new one.
 */
#include "engine/nav/path_follower.h"

#include "engine/nav/local_avoidance.h"
#include "engine/nav/nav_internal.h"

namespace engine {

using namespace nav_detail;

void PathFollower::SetTarget(Transform* t) {
    // Setting the same target again keeps the current plan, so repeating the call costs nothing.
    if (target_.get() == t) return;
    target_ = t;
    // A new target needs a new plan at once, whatever the old one was.
    planned_ = false;
    holding_ = false;
    reachedEnd_ = false;
}

bool PathFollower::pathPending() const {
    // queued_ covers the wait before the crowd has the request; the three states below cover the
    // wait inside it.
    if (queued_) return true;
    dtCrowd* crowd = S().crowdPtr;
    if (!crowd || agent_ < 0) return false;
    unsigned char state = crowd->getAgent(agent_)->targetState;
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

void PathFollower::Teleport(Vector3 p) {
    Transform* tr = transform();
    if (!tr) return;
    tr->SetPosition(p);
    written_ = tr->position();
    if (listIndex_ < 0) return;  // not enabled: the agent comes with OnEnable
    RemoveAgent(this);
    AddAgent(this);
}

void PathFollower::DropPath() {
    HaltAgent(this);
    planned_ = false;
    holding_ = false;
    queued_ = false;
    reachedEnd_ = false;
}

void PathFollower::CancelPendingRequest() {
    // Sampled before queued_ is cleared, since pathPending() reads that flag. A path already being
    // followed is left alone.
    bool waiting = pathPending();
    queued_ = false;
    if (waiting) {
        HaltAgent(this);
        planned_ = false;
    }
}

void PathFollower::OnEnable() {
    avoidanceRef_ = GetComponent<LocalAvoidance>();
    AddFollower(this);
}

void PathFollower::OnDisable() {
    RemoveFollower(this);
}

void PathFollower::FromJson(const Json& j, const PrefabContext& ctx) {
    Read(j, "canSearch", canSearch);
    Read(j, "canMove", canMove);
    Read(j, "maxSpeed", maxSpeed);
    Read(j, "rotationSpeed", rotationSpeed);
    Read(j, "endReachedDistance", endReachedDistance);
    if (GameObject* g = ctx.ResolveMember(j, "target")) SetTarget(g->transform);
}

}  // namespace engine
