// Buries the flung turret of a dead tank once it lands on layer 8.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace game {

class TurretBurry : public engine::Behaviour {
public:
    void OnCollisionEnter(const engine::Collision& collision) override;
    void FromJson(const engine::Json&, const engine::PrefabContext&) {}
};

}  // namespace game
