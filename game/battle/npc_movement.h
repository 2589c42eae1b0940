// Switches the unit's path follower on and off and hands it the target.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {
class PathFollower;
class Seeker;
}  // namespace engine

namespace game {

class NPCMovement : public engine::Behaviour {
public:
    float MoveSpeed = 100;
    float RotateSpeed = 100;
    engine::Ref<engine::PathFollower> Path;
    engine::Ref<engine::Seeker> AISeeker;

    void Init();
    void StartMovement(engine::Transform* Target);
    void StopMovement();
    void MoverDead();

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
};

}  // namespace game
