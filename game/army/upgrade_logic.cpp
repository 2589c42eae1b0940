#include "game/army/upgrade_logic.h"

#include <string>

#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/army/upgrade_characters.h"
#include "game/army/upgrade_info.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace game {

engine::Text* ButtonLabel(engine::Button* btn) {
    return btn ? btn->gameObject->GetComponentInChildren<engine::Text>(true) : nullptr;
}

namespace {
void SetLabel(engine::Button* btn, const std::string& text) {
    if (auto* label = ButtonLabel(btn)) label->text = text;
}

// The gem price of a level, or -1 when the catalogue has no such level.
int GemsPriceOf(int characterId, int level) {
    auto meta = GameMeta::GetCharacterMeta(characterId, level);
    return meta && meta->CharacterAttributes ? meta->CharacterAttributes->GemsPrice : -1;
}
}  // namespace

void UpgradeLogic::Upgrade(int characterId, int upgradeid, engine::Text* Gems_Text, engine::Button* btn) {
    SaveData& save = SaveData::Current();
    if (GameMeta::IsUpgradeAvailable(characterId)) {
        int target = upgradeid + 1;
        int price = GemsPriceOf(characterId, target);
        if (price < 0) {
            // A stale binding names a level the catalogue lacks: charge nothing.
            engine::Debug::LogError("UpgradeLogic: unit " + std::to_string(characterId) + " has no level " +
                                    std::to_string(target));
        } else if (save.Gems < price) {
            if (auto* panel = notEnough.get()) panel->SetActive(true);
        } else {
            UpgradeCharacters* screen = UpgradeCharacters::Instance();
            for (size_t i = 0; i < save.CharacterIDs.size(); ++i) {
                if (save.CharacterIDs[i].CharacterID != characterId) continue;
                save.CharacterIDs[i].UpgradeID = target;
                if (screen && i < screen->Info.size())
                    if (UpgradeInfo* row = screen->Info[i].get()) {
                        row->upgradeid = target;
                        row->UpdateData();
                    }
                // The tapped button is the row's own; the UI selection may be
                // empty (a tap from a script, a call from code), so `btn` is used.
                engine::Button* tapped = btn;
                if (!tapped)
                    if (engine::GameObject* sel = engine::UI::SelectedGameObject())
                        tapped = sel->GetComponent<engine::Button>();
                if (!tapped) continue;
                int next = GemsPriceOf(characterId, upgradeid + 2);
                if (next >= 0) SetLabel(tapped, std::to_string(next));
                tapped->onClick.RemoveAllListeners();
                AddListener(tapped, characterId, target, Gems_Text, btn);
            }
            save.Gems -= price;
            if (Gems_Text) Gems_Text->text = std::to_string(save.Gems);
        }
        if (!GameMeta::IsUpgradeAvailable(characterId) && btn) {
            btn->interactable = false;
            SetLabel(btn, "满级");
        }
    }
    ZUV_SaveLoad::SaveProgress();
}

void UpgradeLogic::AddListener(engine::Button* tmpBtn, int characterId, int upgradeid,
                               engine::Text* Gems_Text, engine::Button* btn) {
    if (!tmpBtn) return;
    // Captured as weak handles: the screen may go before the button fires again.
    engine::Ref<UpgradeLogic> self(this);
    engine::Ref<engine::Text> gems(Gems_Text);
    engine::Ref<engine::Button> button(btn);
    tmpBtn->onClick.AddListener([self, characterId, upgradeid, gems, button] {
        if (UpgradeLogic* logic = self.get())
            logic->Upgrade(characterId, upgradeid, gems.get(), button.get());
    });
}

}  // namespace game
