/*
 * Gives a dying unit a physics body when its drawn figure qualifies. OnDeath measures the active
 * renderers, derives a launch velocity from the attacker list and passes both to the ragdoll
 * together with the ground height under the unit. No component is added until the measurements
 * pass, so a rejected unit is left as it was.
 */
#include "game/battle/ragdoll_body.h"

#include <algorithm>
#include <cmath>

#include "engine/core/renderer.h"
#include "engine/physics/ragdoll.h"
#include "engine/physics/terrain.h"
#include "game/battle/npc_behaviour.h"

namespace game {

namespace {

// Height and width of the figure as drawn, from its active parts.
bool FigureSize(engine::GameObject* unit, float* height, float* width) {
    float top = 0, half = 0;
    engine::Vector3 root = unit->transform->position();
    for (engine::Renderer* r : unit->GetComponentsInChildren<engine::Renderer>()) {
        engine::Transform* t = r->transform();
        engine::Vector3 s = t->lossyScale();
        // Heights count from the unit's root. A part centred 1.5 above it, with size.y 0.5 and
        // scale 2, gives 1.5 + 0.5 = 2.0.
        engine::Vector3 c = t->TransformPoint(r->offset) - root;
        top = std::max(top, c.y + std::fabs(r->size.y * s.y) * 0.5f);
        half = std::max(half, std::fabs(r->size.x * s.x) * 0.5f);
        // A long body (horse, camel, siege engine) is no figure on two legs.
        if (std::fabs(r->size.z * s.z) > 1.2f) return false;
    }
    *height = top;
    *width = half * 2;
    // With no renderers top stays 0, so an undrawn unit is rejected here too.
    return top > 0.3f;
}

// Away from the last attacker still standing, harder for a heavier blow.
engine::Vector3 Push(const NPCBehaviour* unit, engine::Vector3 at) {
    // With no attacker left, this point one step behind the unit makes the push go forward.
    engine::Vector3 from = at - unit->transform()->forward();
    for (auto it = unit->NPCAttackers.rbegin(); it != unit->NPCAttackers.rend(); ++it)
        if (engine::Transform* t = it->AITransform.get()) {
            from = t->position();
            break;
        }
    engine::Vector3 away{at.x - from.x, 0, at.z - from.z};
    // An attacker on the same spot gives no direction to normalize, so the unit is thrown
    // backward.
    if (away.sqrMagnitude() < 1e-4f) away = -unit->transform()->forward();
    return away.normalized() * 3.5f + engine::Vector3{0, 1.8f, 0};
}

}  // namespace

void RagdollBody::OnDeath(NPCBehaviour* unit) {
    if (!unit || !engine::Ragdoll::Enabled() || unit->Era != NPCEra::Other) return;
    engine::GameObject* g = unit->gameObject;
    float height = 0, width = 0;
    if (!g || !FigureSize(g, &height, &width) || height > 8.0f) return;
    engine::Vector3 at = g->transform->position();
    auto* body = g->AddComponent<engine::Ragdoll>();
    // The component has to exist before Begin can refuse it, so a refusal removes it again.
    if (!body->Begin(Push(unit, at), height, width, engine::TerrainField::GroundAt(at.x, at.z)))
        engine::Object::Destroy(body);
    else
        g->AddComponent<RagdollBody>();
}

}  // namespace game
