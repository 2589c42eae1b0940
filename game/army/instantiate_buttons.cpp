/*
 * Makes buttons for the catalogue rows of the panel's class and lays them out in a line. FromJson
 * sets the class, template and spacing; InitiateObjects then copies the catalogue, filters it, and
 * records in index which row a button stands for.
 */
#include "game/army/instantiate_buttons.h"

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/ui/rect_transform.h"

namespace game {

namespace {
void PlaceInRow(engine::GameObject* button, engine::Vector2 step, int k) {
    engine::Vector2 offset{step.x * static_cast<float>(k), step.y * static_cast<float>(k)};
    if (auto* rt = button->GetComponent<engine::RectTransform>()) {
        // The offset adds to the place the copy got from its template: at x 10 with a step of 120,
        // button 2 lands at 250.
        rt->SetAnchoredPosition(rt->anchoredPosition() + offset);
        return;
    }
    engine::Vector3 p = button->transform->localPosition();
    button->transform->SetLocalPosition({p.x + offset.x, p.y + offset.y, p.z});
}
}  // namespace

std::vector<engine::GameObject*> InstantiateButtons::InitiateObjects() {
    GameMetaList = GameMeta::GetMetaList();
    std::vector<engine::GameObject*> made;
    if (!Prefab) {
        engine::Debug::LogError("InstantiateButtons: no button template on '" + gameObject->name + "'");
        return made;
    }
    for (size_t i = 0; i < GameMetaList.size(); ++i) {
        if (GameMetaList[i].CharacterType != type) continue;
        engine::GameObject* button = engine::Instantiate(Prefab, transform());
        if (!button || !button->alive()) continue;
        // made.size() counts buttons rather than rows, so skipped rows leave no gap: matches at
        // rows 2 and 5 take places 0 and 1, and index gains 2 and 5.
        PlaceInRow(button, spacing, static_cast<int>(made.size()));
        index.push_back(static_cast<int>(i));
        made.push_back(button);
    }
    return made;
}

void InstantiateButtons::FromJson(const engine::Json& j, const engine::PrefabContext&) {
    engine::ReadEnum(j, "characterType", type);
    std::string name;
    if (engine::Read(j, "Prefab", name)) {
        Prefab = engine::Resources::LoadPrefab(name);
        if (!Prefab) engine::Debug::LogWarning("InstantiateButtons: no button template '" + name + "'");
    }
    engine::Read(j, "spacing", spacing);
}

}  // namespace game
