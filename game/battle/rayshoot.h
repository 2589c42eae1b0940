// The tracer line of a hit-scan shot.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"

namespace game {

class rayshoot : public engine::Behaviour {
public:
    engine::Ref<engine::LineRenderer> Trail;
    // Set both points before calling DrawRay, which copies them into the line; a later change
    // shows only after another call.
    engine::Vector3 StartPoint;
    engine::Vector3 AimPoint;

    void Awake() override;
    void DrawRay();
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
};

}  // namespace game
