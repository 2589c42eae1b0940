// A timed swap of pictures: two seconds after the object is enabled, the
// third and fourth pictures come up and the first two go.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/routine.h"

namespace game {

class ActiveObjs : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Image1, Image2, Image3, Image4;

    void OnEnable() override;
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

private:
    engine::Coroutine Swap();
};

}  // namespace game
