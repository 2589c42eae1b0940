// Switches the screen from the placement layout to the battle layout.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {
class CanvasGroup;
}

namespace game {

class ActiveDeactiveBattleStarted : public engine::Behaviour {
public:
    engine::Ref<engine::CanvasGroup> BattlePanel;
    engine::Ref<engine::CanvasGroup> OtherPanel;
    engine::Ref<engine::Behaviour> cam;      // the placement camera
    engine::Ref<engine::Behaviour> control;  // the free battle camera

    void HideBattlePanel(bool check);
    void ShowBattlePanel();
    void FromJson(const engine::Json&, const engine::PrefabContext&) {}
};

}  // namespace game
