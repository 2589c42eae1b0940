/*
 * Connects unit buttons to the stats panel, so that a click shows the roster unit at the button's
 * position. FromJson resolves objects, Awake then turns them into component references, and
 * SetListener, called directly or through OnMessage, reads the saved roster and adds the click
 * handlers, so it has to run after Awake.
 */
#include "game/army/class_container.h"

#include <string>

#include "engine/core/log.h"
#include "game/army/show_specification_of_army_man.h"
#include "game/session/save_data.h"

namespace game {

void ClassContainer::SetListener() {
    const auto& roster = SaveData::Current().CharacterIDs;
    for (size_t i = 0; i < ClassButtons.size(); ++i) {
        engine::Button* button = ClassButtons[i].get();
        if (!button) continue;
        if (i >= roster.size()) {
            engine::Debug::LogWarning("ClassContainer: no saved unit for button " + std::to_string(i));
            continue;
        }
        int id = roster[i].CharacterID;
        int level = roster[i].UpgradeID;
        engine::Ref<ShowSpecificationOfArmyMan> stats = specification;
        // The id and level are copied at binding time, so a level saved later does not reach this
        // handler. The panel is looked up at the click itself, and without one nothing happens.
        button->onClick.AddListener([stats, id, level] {
            if (ShowSpecificationOfArmyMan* s = stats.get()) s->ShowSpecification(id, level);
        });
    }
}

bool ClassContainer::OnMessage(const std::string& method, const std::string&) {
    if (method != "SetListener") return false;
    SetListener();
    return true;
}

void ClassContainer::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    std::vector<std::string> paths;
    if (engine::Read(j, "ClassButtons", paths)) {
        buttonObjs_.clear();
        for (const std::string& p : paths)
            if (engine::GameObject* g = ctx.Resolve(p))
                buttonObjs_.emplace_back(g);
            else
                engine::Debug::LogWarning("ClassContainer: no button at '" + p + "'");
    }
    specificationObj_ = ctx.ResolveMember(j, "specification");
}

void ClassContainer::Awake() {
    // An object without a Button is left out and later ones move up: if the second of three has
    // none, the third becomes button 1 and takes roster entry 1.
    for (const auto& ref : buttonObjs_)
        if (engine::GameObject* g = ref.get())
            if (auto* b = g->GetComponent<engine::Button>()) ClassButtons.emplace_back(b);
    if (engine::GameObject* g = specificationObj_.get(); g && !specification.get())
        specification = g->GetComponent<ShowSpecificationOfArmyMan>();
}

}  // namespace game
