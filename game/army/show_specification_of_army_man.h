// The picker's stats panel: shows the picked unit's numbers and writes the pick
// into the session record.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/ui/graphic.h"
#include "game/session/game_constants.h"  // UnitTemplatePath, UnitIconPath

namespace game {

class ShowSpecificationOfArmyMan : public engine::Behaviour {
public:
    engine::Ref<engine::Text> damage;
    engine::Ref<engine::Text> speed;
    engine::Ref<engine::Text> health;
    engine::Ref<engine::Text> damageRate;
    // The unit template last loaded; null when its resource is missing.
    const engine::Prefab* prefab_to_Instantiate = nullptr;

    // Fills the panel with unit `characterid` at level `upgradeid` and makes it
    // the session's pick. A pair outside the catalogue is refused with a log
    // line and leaves the pick as it was.
    void ShowSpecification(int characterid, int upgradeid);
    // The tap on a locked epic unit.
    void ShowSpecification();

    // Template form: "damage", "speed", "health", "damageRate" name text objects.
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
    void Awake() override;

private:
    // Objects named by a template; their texts are taken on Awake, when the
    // whole tree has its components.
    engine::Ref<engine::GameObject> damageObj_, speedObj_, healthObj_, damageRateObj_;
};

// A stat as the panel shows it: up to seven significant digits, no trailing
// zeros ("100", "2.5").
std::string FormatStat(float value);

}  // namespace game
