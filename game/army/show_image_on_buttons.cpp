/*
 * Fills a unit button's picture, name and price when it starts, and on a tap moves a shared panel
 * under the tapped control. Epic units depend on the saved unlock state: a locked one gets the
 * locked notice, an unlocked one the stats panel, as do units of other classes. The stats panel
 * and the notice travel from button to button, and one lit mark is tracked for all buttons.
 */
#include "game/army/show_image_on_buttons.h"

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/army/instantiate_buttons.h"
#include "game/army/show_specification_of_army_man.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace game {

namespace {
// Parents `obj` under `parent` at `local` (offset from the parent's pivot).
void MoveUnder(engine::GameObject* obj, engine::Transform* parent, engine::Vector3 local) {
    // The parent comes first, because the local position is measured from whichever parent is set
    // at that moment.
    obj->transform->SetParent(parent, false);
    obj->transform->SetLocalPosition(local);
}

// The control the tap selected; the button itself when nothing is selected
// (a call from code).
engine::Transform* SelectedOr(engine::GameObject* self) {
    engine::GameObject* sel = engine::UI::SelectedGameObject();
    return (sel ? sel : self)->transform;
}

void SetActive(engine::GameObject* obj, bool active) {
    if (obj) obj->SetActive(active);
}
}  // namespace

// An index outside the saved list counts as locked.
bool EpicUnlocked(int x) {
    const auto& epics = SaveData::Current().EpicCharacters;
    return x >= 0 && static_cast<size_t>(x) < epics.size() && epics[static_cast<size_t>(x)].Unlock;
}

// The ID and level must be set before this runs, as the texts are filled from them here.
void ShowImageOnButtons::Start() {
    if (engine::Image* i = img.get()) i->SetSprite(picture);
    if (engine::Text* name = NameTextBox.get()) {
        const auto& rows = GameMeta::GetMetaList();
        if (characterId >= 0 && characterId < static_cast<int>(rows.size()))
            name->text = DisplayNameOf(rows[static_cast<size_t>(characterId)]);
    }
    engine::Text* price = PriceTextBox.get();
    if (!price) return;
    // A locked epic shows a "not unlocked" text in place of its price.
    if (characterId >= kFirstEpicCharacterId && !EpicUnlocked(x)) {
        price->text = "未解锁";
        return;
    }
    std::shared_ptr<CharacterMeta> meta = GameMeta::GetCharacterMeta(characterId, UpgradeId);
    if (!meta || !meta->CharacterAttributes) {
        engine::Debug::LogWarning("ShowImageOnButtons: no unit " + std::to_string(characterId) +
                                  " at level " + std::to_string(UpgradeId) + " in the catalogue");
        return;
    }
    price->text = std::to_string(meta->CharacterAttributes->CoinsPrice);
}

namespace {
// Held in the engine context and not in a button, so a tap on any panel can find the mark lit by
// another.
engine::Ref<engine::GameObject>& LitMark() {
    struct LitMarkPart {
        engine::Ref<engine::GameObject> value{};
    };
    return engine::Context::Current().Part<LitMarkPart>().value;
}
}  // namespace

void ShowImageOnButtons::Onclick() {
    // One lit frame: the button tapped last.
    if (engine::GameObject* old = LitMark().get()) old->SetActive(false);
    if (engine::GameObject* mark = PickedMark.get()) {
        mark->SetActive(true);
        LitMark() = mark;
    }
    ShowSpecificationOfArmyMan* stats = specification.get();
    engine::GameObject* statsObj = stats ? stats->gameObject : nullptr;
    const engine::Vector3 below = kPanelUnderButton;

    InstantiateButtons* panel = GetComponentInParent<InstantiateButtons>();
    if (panel && panel->type == CharacterTypes::Epic) {
        bool unlocked = EpicUnlocked(x);
        // Both shared objects are hidden first, so whichever the previous tap left showing cannot
        // stay beside the new one.
        SetActive(statsObj, false);
        SetActive(Locked.get(), false);
        if (!unlocked) {
            if (engine::GameObject* notice = Locked.get()) {
                notice->SetActive(true);
                MoveUnder(notice, SelectedOr(gameObject), below);
            }
            if (stats) stats->ShowSpecification();
            return;
        }
        SetActive(statsObj, true);
    }
    if (!stats) {
        engine::Debug::LogWarning("ShowImageOnButtons: '" + gameObject->name + "' has no stats panel");
        return;
    }
    // Units outside the epic class come straight here with no unlock check.
    stats->ShowSpecification(characterId, UpgradeId);
    MoveUnder(statsObj, SelectedOr(gameObject), below);
}

bool ShowImageOnButtons::OnMessage(const std::string& method, const std::string&) {
    if (method != "Onclick") return false;
    Onclick();
    return true;
}

void ShowImageOnButtons::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    imgObj_ = ctx.ResolveMember(j, "img");
    priceObj_ = ctx.ResolveMember(j, "PriceTextBox");
}

void ShowImageOnButtons::Awake() {
    // FromJson keeps just the objects; their components are looked up here, and a field that is
    // already set wins.
    if (engine::GameObject* g = imgObj_.get(); g && !img.get()) img = g->GetComponent<engine::Image>();
    if (engine::GameObject* g = priceObj_.get(); g && !PriceTextBox.get())
        PriceTextBox = g->GetComponent<engine::Text>();
}

}  // namespace game
