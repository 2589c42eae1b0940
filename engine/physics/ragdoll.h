// Fallen bodies as scenery: a few rigid parts (torso, head, two legs) joined
// and thrown by the blow that felled the unit, in a physics world of their
// own with the battlefield's surface as ground. Nothing here moves a
// Transform or touches the battle's physics: the drawing reads the pose. A
// body simulates until it settles (or a few seconds pass), then keeps its
// last pose without cost; the object's own movement after death (sinking)
// carries the pose along.
#pragma once

#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/view/mat4.h"

namespace engine {

namespace ragdoll_detail {
struct Parts;
}

class Ragdoll : public Behaviour {
public:
    Ragdoll();
    ~Ragdoll() override;

    // Off: no body starts (a player setting; the battle plays the same).
    // On by default, per engine context.
    static bool& Enabled();
    // Bodies simulating at once; a death beyond it falls the plain way. 16
    // by default, per engine context.
    static int& Budget();
    // Simulating now, over all ragdolls.
    static int Simulating();

    // Starts the body at the object's drawn pose (standing on `groundY`):
    // `height` and `width` of the figure in world units, `push` the velocity
    // the blow gives it. False (nothing started) when off or over budget.
    bool Begin(Vector3 push, float height, float width, float groundY);

    bool posed() const { return posed_; }
    // Still moving under physics (false once laid to rest).
    bool simulating() const;
    // Where physics has the torso, before any sinking of the object.
    Vector3 torsoPosition() const { return torsoPos_; }
    // The object's root as drawn, world space, with its scale.
    Mat4 RootWorld() const;
    // Turns of the legs and head against the torso.
    Quaternion legLeft, legRight, head;

    void LateUpdate() override;
    void OnDestroy() override;

    // Advances every simulating body to the current game time (called from
    // LateUpdate of the first ragdoll each frame; public for benchmarks).
    static void StepWorld();
    // Drops every body and the world (scene changes, tests).
    static void ResetWorld();
    // A blast at `at` throws every body within `radius` away from it, harder
    // the nearer it lies; a body at rest wakes when the budget allows.
    // Scenery only: nothing the battle reads moves.
    static void Blast(Vector3 at, float radius, float speed = 7.0f);

private:
    void ReadPose();
    void Settle();
    bool Wake();
    void Throw(Vector3 velocity);

    std::unique_ptr<ragdoll_detail::Parts> parts_;
    bool posed_ = false;
    Vector3 torsoPos_, startPos_, scale_ = Vector3::one();
    Quaternion torsoRot_;
    float torsoLift_ = 0;  // torso centre above the root, world units
    float age_ = 0;
};

}  // namespace engine
