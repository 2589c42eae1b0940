// A three-picture slide show: each picture fades in and out at fixed times
// after the manager starts.
#pragma once

#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace game {

class ScreenshotManager : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> screenshots;
    engine::Ref<engine::Transform> Center;
    engine::Ref<engine::Transform> Out;

    void Start() override;
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

    // One fade: picture, target opacity, start (seconds after Start), duration.
    struct Fade {
        int picture;
        float to;
        float start;
        float duration;
    };
    static const std::vector<Fade>& Schedule();
};

}  // namespace game
