// Starts the main menu's background fight when it is created.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace game {

class StartFightForMainMenu : public engine::Behaviour {
public:
    void Start() override;
    void FromJson(const engine::Json&, const engine::PrefabContext&) {}
};

}  // namespace game
