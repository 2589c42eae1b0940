/*
 * Acts on contact with an object on the bury layer by halting the body, turning off its collider
 * and letting it sink.
 */
#include "game/battle/turret_burry.h"

#include "engine/physics/physics.h"
#include "game/battle/npc_enums.h"

namespace game {

void TurretBurry::OnCollisionEnter(const engine::Collision& collision) {
    if (!collision.gameObject || collision.gameObject->layer() != kBuryLayer) return;
    auto* rb = GetComponent<engine::Rigidbody>();
    if (rb) {
        // Kinematic and back stops the fall where it landed.
        rb->isKinematic = true;
        rb->SetVelocity(engine::Vector3::zero());
        rb->SetAngularVelocity(engine::Vector3::zero());
    }
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(false);
    if (!rb) return;
    rb->isKinematic = false;
    rb->useGravity = false;
    // Force over mass is 1e-8 / 1e-8, so the body speeds up downward by about 1 unit per second
    // squared with gravity off.
    rb->mass = 1e-8f;
    auto* push = GetComponent<engine::ConstantForce>();
    if (!push) push = gameObject->AddComponent<engine::ConstantForce>();
    push->force = engine::Vector3(0, -1e-8f, 0);
}

}  // namespace game
