// Binds a fixed list of unit buttons to the stats panel, by position in the
// saved regular roster.
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/ui/selectable.h"

namespace game {

class ShowSpecificationOfArmyMan;

class ClassContainer : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::Button>> ClassButtons;
    engine::Ref<ShowSpecificationOfArmyMan> specification;

    // Button i picks CharacterIDs[i] at the level it has now; buttons past the
    // end of the roster get nothing.
    void SetListener();

    // A template's scene hook binds "SetListener".
    bool OnMessage(const std::string& method, const std::string& arg) override;

    // Template form: "ClassButtons" lists object paths, "specification" names one.
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
    void Awake() override;

private:
    std::vector<engine::Ref<engine::GameObject>> buttonObjs_;
    engine::Ref<engine::GameObject> specificationObj_;
};

}  // namespace game
