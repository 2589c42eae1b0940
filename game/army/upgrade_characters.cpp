/*
 * Keeps a list of upgrade rows in step with the save record's roster: index i means the same unit
 * in the roster, in `Info` and in `ClassButtons`. Start builds the rows and binds them once, and
 * later showings go through Refresh, which unbinds before it binds again. UpgradeLogic finds the
 * live screen through Instance() and writes a bought level back into `Info` by that same index.
 * The gem count is copied from the record every frame.
 */
#include "game/army/upgrade_characters.h"

#include <string>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/ui/ui.h"
#include "game/army/upgrade_info.h"
#include "game/army/upgrade_logic.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace game {

namespace {
// The handle is a part of the current Context and not a plain static, so the registered screen
// belongs to that Context. Being a Ref, it has to be tested through get() before use.
engine::Ref<UpgradeCharacters>& Screen() {
    struct ScreenPart {
        engine::Ref<UpgradeCharacters> value{};
    };
    return engine::Context::Current().Part<ScreenPart>().value;
}

// Puts `row` where `from` is, moved by `step`, with no rotation. UI rows move
// by their anchored position, which is what their layout keeps.
void Place(engine::GameObject* row, engine::GameObject* from, engine::Vector3 step) {
    auto* rt = row->GetComponent<engine::RectTransform>();
    auto* fromRt = from->GetComponent<engine::RectTransform>();
    if (rt && fromRt) {
        // Only x and y of `step` count for UI rows; z matters just in the plain transform branch.
        engine::Vector2 p = fromRt->anchoredPosition();
        rt->SetAnchoredPosition({p.x + step.x, p.y + step.y});
    } else {
        row->transform->SetLocalPosition(from->transform->localPosition() + step);
    }
    row->transform->SetLocalRotation(engine::Quaternion::identity());
}

void WriteGems(const engine::Ref<engine::Text>& text) {
    if (auto* t = text.get()) t->text = std::to_string(SaveData::Current().Gems);
}
}  // namespace

UpgradeCharacters* UpgradeCharacters::Instance() {
    return Screen().get();
}
void UpgradeCharacters::SetInstance(UpgradeCharacters* screen) {
    Screen() = screen;
}

// The first screen to wake keeps the place; a second one does not displace it.
void UpgradeCharacters::Awake() {
    if (!Screen().get()) Screen() = this;
}

// Clears the registration only if it is this screen's, so destroying a second copy leaves the live
// one reachable.
void UpgradeCharacters::OnDestroy() {
    if (Screen().get() == this) Screen().reset();
}

// Rows must exist before SetListener, which walks the lists BuildRows fills. `built_` is set last,
// so an OnEnable that comes before Start does nothing.
void UpgradeCharacters::Start() {
    BuildRows();
    WriteGems(GemsText);
    SetListener();
    built_ = true;
}

void UpgradeCharacters::OnEnable() {
    if (built_) Refresh();
}

// Both lists are emptied together, since a leftover entry in one would shift the pairing by index.
void UpgradeCharacters::ClearRows() {
    for (auto& info : Info)
        if (UpgradeInfo* row = info.get()) engine::Object::Destroy(row->gameObject);
    Info.clear();
    ClassButtons.clear();
}

void UpgradeCharacters::Refresh() {
    // A roster of another length (a damaged save replaced) gets new rows.
    if (Info.size() != SaveData::Current().CharacterIDs.size()) {
        ClearRows();
        BuildRows();
    }
    // The old bindings carry the levels they were made for; a tap must buy
    // the next level of the record as it is now.
    for (auto& b : ClassButtons)
        if (engine::Button* button = b.get()) {
            button->onClick.RemoveAllListeners();
            // SetListener only ever switches a button off, at the top level. Without this line a
            // unit whose level was reset would keep a dead button.
            button->interactable = true;
        }
    WriteGems(GemsText);
    SetListener();
    // Comes after SetListener, which has just written the current id and level into each row.
    for (auto& info : Info)
        if (UpgradeInfo* row = info.get()) row->UpdateData();
}

void UpgradeCharacters::Update() {
    WriteGems(GemsText);
}

void UpgradeCharacters::BuildRows() {
    engine::Transform* container = parent.get();
    if (!Prefab || !container) {
        engine::Debug::LogError("UpgradeCharacters: row template or parent not set in the inspector !");
        return;
    }
    const auto& roster = SaveData::Current().CharacterIDs;
    engine::GameObject* columnStart = nullptr;
    engine::GameObject* previous = nullptr;
    for (size_t i = 0; i < roster.size(); ++i) {
        engine::GameObject* row = engine::Instantiate(Prefab, container);
        if (!row) {
            engine::Debug::LogError("UpgradeCharacters: the row template built nothing");
            return;
        }
        if (previous) {
            // The test for a positive count comes first because a modulo by zero is undefined.
            // With 5 rows per column, row 5 is placed `columnStep` from row 0, row 6 `rowStep`
            // from row 5, and row 10 `columnStep` from row 5. Row 0 stays where the template puts
            // it.
            bool newColumn = rowsPerColumn > 0 && i % static_cast<size_t>(rowsPerColumn) == 0;
            Place(row, newColumn ? columnStart : previous, newColumn ? columnStep : rowStep);
        }
        // Updated only after Place, which still needs the first row of the column before.
        if (!previous || (rowsPerColumn > 0 && i % static_cast<size_t>(rowsPerColumn) == 0))
            columnStart = row;
        previous = row;
        // Kept even when missing, so row i stays entry i of the roster.
        ClassButtons.emplace_back(row->GetComponentInChildren<engine::Button>(true));
        Info.emplace_back(row->GetComponent<UpgradeInfo>());
    }
}

// Adds listeners without removing old ones. Calling it on buttons that are already bound would
// make one tap run Upgrade twice, so Refresh clears them first.
void UpgradeCharacters::SetListener() {
    const auto& roster = SaveData::Current().CharacterIDs;
    UpgradeLogic* logic = upgrade.get();
    if (!logic) engine::Debug::LogError("UpgradeCharacters: upgrade action not set in the inspector !");
    for (size_t i = 0; i < roster.size() && i < ClassButtons.size(); ++i) {
        int b = roster[i].CharacterID;
        int c = roster[i].UpgradeID;
        engine::Button* button = ClassButtons[i].get();
        if (button) {
            engine::Text* label = ButtonLabel(button);
            if (GameMeta::IsUpgradeAvailable(b)) {
                // The label shows the price of the next level, while the binding carries the
                // present one, since Upgrade adds the step itself. A unit at level 2 shows the
                // price of level 3 and is bound with 2.
                auto meta = GameMeta::GetCharacterMeta(b, c + 1);
                if (label && meta && meta->CharacterAttributes)
                    label->text = std::to_string(meta->CharacterAttributes->GemsPrice);
                if (logic) logic->AddListener(button, b, c, GemsText.get(), button);
            } else {
                button->interactable = false;
                if (label) label->text = "满级";
            }
        }
        if (i < Info.size())
            if (UpgradeInfo* row = Info[i].get()) {
                // Set even when the row has no button or is at its top level, because the row's
                // texts depend on these ids.
                row->characterId = b;
                row->upgradeid = c;
            }
    }
}

}  // namespace game
