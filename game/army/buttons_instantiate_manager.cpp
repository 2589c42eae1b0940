/*
 * Fills the class panels with buttons and gives each one its unit. Start walks AllPanels and
 * FillPanel has each panel create its buttons, then pairs them with the saved roster to set ID,
 * level, icon and shared panels. The builder sets the fields directly; a template goes through
 * FromJson, which notes objects, and Awake, which turns them into components before Start.
 */
#include "game/army/buttons_instantiate_manager.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/army/instantiate_buttons.h"
#include "game/army/show_image_on_buttons.h"
#include "game/army/show_specification_of_army_man.h"
#include "game/session/save_data.h"

namespace game {

void ButtonsInstantiateManager::Start() {
    for (const auto& ref : AllPanels)
        if (InstantiateButtons* p = ref.get()) FillPanel(*p);
}

void ButtonsInstantiateManager::FillPanel(InstantiateButtons& panel) {
    // Objs and indices are reused, so after Start they describe the last panel filled.
    Objs.clear();
    for (engine::GameObject* g : panel.InitiateObjects()) Objs.emplace_back(g);
    indices = panel.index;
    const SaveData& save = SaveData::Current();
    bool epic = panel.type == CharacterTypes::Epic;
    for (size_t k = 0; k < Objs.size(); ++k) {
        engine::GameObject* obj = Objs[k].get();
        // A button that is gone and one without the component take the same path: a warning, then
        // the next button.
        ShowImageOnButtons* button = obj ? obj->GetComponent<ShowImageOnButtons>() : nullptr;
        if (!button) {
            engine::Debug::LogWarning("ButtonsInstantiateManager: a button of '" + panel.gameObject->name +
                                      "' has no ShowImageOnButtons");
            continue;
        }
        // A roster shorter than the catalogue (the sync has not run) falls back
        // to the row itself at level 0 rather than reading past the list.
        int row = k < indices.size() ? indices[k] : 0;
        bool known;
        // Epic units are read by button position, the others by catalogue row. For the third
        // button (k = 2) with indices[2] = 7, an epic panel reads EpicCharacters[2] and a regular
        // one CharacterIDs[7].
        if (epic) {
            known = k < save.EpicCharacters.size();
            b = known ? save.EpicCharacters[k].CharacterID : row;
            c = 0;
            button->x = static_cast<int>(k);
            // Only epic buttons receive the locked notice.
            button->Locked = Locked.get();
        } else {
            // The sign is checked before the cast, as a negative row would turn into a huge index.
            known = row >= 0 && static_cast<size_t>(row) < save.CharacterIDs.size();
            b = known ? save.CharacterIDs[static_cast<size_t>(row)].CharacterID : row;
            c = known ? save.CharacterIDs[static_cast<size_t>(row)].UpgradeID : 0;
        }
        if (!known)
            engine::Debug::LogWarning("ButtonsInstantiateManager: unit " + std::to_string(row) +
                                      " is not in the saved roster");
        // A name per unit, so the script driver and the logs can address it.
        obj->name = "Unit" + std::to_string(b);
        button->picture = engine::Resources::LoadSprite(UnitIconPath(b));
        button->characterId = b;
        button->UpgradeId = c;
        button->specification = specification.get();
    }
}

void ButtonsInstantiateManager::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    std::vector<std::string> paths;
    if (engine::Read(j, "AllPanels", paths)) {
        panelObjs_.clear();
        for (const std::string& p : paths)
            if (engine::GameObject* g = ctx.Resolve(p))
                panelObjs_.emplace_back(g);
            else
                engine::Debug::LogWarning("ButtonsInstantiateManager: no class panel at '" + p + "'");
    }
    // Kept as an object for now; Awake looks up the component on it.
    specificationObj_ = ctx.ResolveMember(j, "specification");
    if (engine::GameObject* g = ctx.ResolveMember(j, "Locked")) Locked = g;
}

void ButtonsInstantiateManager::Awake() {
    for (const auto& ref : panelObjs_)
        if (engine::GameObject* g = ref.get())
            if (auto* p = g->GetComponent<InstantiateButtons>()) AllPanels.emplace_back(p);
    // A specification that was set directly wins over the one named in the template.
    if (engine::GameObject* g = specificationObj_.get(); g && !specification.get())
        specification = g->GetComponent<ShowSpecificationOfArmyMan>();
}

}  // namespace game
