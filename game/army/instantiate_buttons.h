// One class panel of the picker: makes a unit button for every catalogue row
// of its class.
#pragma once

#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "game/session/game_meta.h"

namespace game {

class InstantiateButtons : public engine::Behaviour {
public:
    CharacterTypes type = CharacterTypes::Ranged;
    // The unit-button template; each copy carries a ShowImageOnButtons.
    const engine::Prefab* Prefab = nullptr;
    std::vector<GameMetaData> GameMetaList;
    // For each button made, in order, the catalogue row it stands for.
    std::vector<int> index;
    // Row layout: the k-th button sits k steps from the template's own place
    // (what a layout group does in a scene editor). Zero stacks them.
    engine::Vector2 spacing{0, 0};

    // Makes the panel's buttons as its children; returns them in order.
    std::vector<engine::GameObject*> InitiateObjects();

    // Template form: "characterType" (int; "type" names the component),
    // "Prefab" (a template name), "spacing" [x, y].
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
};

}  // namespace game
