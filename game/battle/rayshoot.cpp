/*
 * Draws a straight line from StartPoint to AimPoint on the renderer named by the "Trail" member,
 * or else on the one Awake finds on its own object.
 */
#include "game/battle/rayshoot.h"

namespace game {

void rayshoot::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    if (engine::GameObject* g = ctx.ResolveMember(j, "Trail"))
        Trail = g->GetComponent<engine::LineRenderer>();
}

void rayshoot::Awake() {
    if (!Trail.get()) Trail = GetComponent<engine::LineRenderer>();
}

void rayshoot::DrawRay() {
    engine::LineRenderer* line = Trail.get();
    if (!line) return;
    if (line->positionCount() < 2) line->SetPositionCount(2);
    line->SetPosition(0, StartPoint);
    line->SetPosition(1, AimPoint);
}

}  // namespace game
