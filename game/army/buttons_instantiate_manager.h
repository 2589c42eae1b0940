// Builds and fills the unit buttons of every class panel when the scene opens.
#pragma once

#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace game {

class InstantiateButtons;
class ShowSpecificationOfArmyMan;

class ButtonsInstantiateManager : public engine::Behaviour {
public:
    // The class panels, in the order they are filled.
    std::vector<engine::Ref<InstantiateButtons>> AllPanels;
    // The one stats panel and the one locked notice, shared by every button.
    engine::Ref<ShowSpecificationOfArmyMan> specification;
    engine::Ref<engine::GameObject> Locked;
    // Working state of the panel being filled.
    std::vector<engine::Ref<engine::GameObject>> Objs;
    std::vector<int> indices;
    int b = 0;  // character ID of the button being filled
    int c = 0;  // its upgrade level

    // Runs before the first frame's updates, once the scene set the fields.
    void Start() override;
    void FillPanel(InstantiateButtons& panel);

    // Template form: "AllPanels" lists object paths, "specification" and
    // "Locked" name objects.
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
    void Awake() override;

private:
    std::vector<engine::Ref<engine::GameObject>> panelObjs_;
    engine::Ref<engine::GameObject> specificationObj_;
};

}  // namespace game
