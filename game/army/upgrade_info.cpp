/*
 * Fills one row of the upgrade screen from the catalogue. Start and UpdateData both go through
 * Fill, which reads the row's two IDs; whoever changes `upgradeid` has to call UpdateData
 * afterwards for the row to show it.
 */
#include "game/army/upgrade_info.h"

#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/army/show_specification_of_army_man.h"
#include "game/session/game_constants.h"
#include "game/session/game_meta.h"

namespace game {

namespace {
void Write(const engine::Ref<engine::Text>& t, const std::string& text) {
    if (auto* p = t.get()) p->text = text;
}
}  // namespace

void UpgradeInfo::Start() {
    Fill(true);
}

void UpgradeInfo::UpdateData() {
    Fill(false);
}

// The lookup comes before any write, so an unknown pair leaves the row's old contents untouched.
void UpgradeInfo::Fill(bool withName) {
    auto meta = GameMeta::GetCharacterMeta(characterId, upgradeid);
    if (!meta || !meta->CharacterAttributes) {
        engine::Debug::LogError("UpgradeInfo: no catalogue entry for unit " + std::to_string(characterId) +
                                " at level " + std::to_string(upgradeid));
        return;
    }
    if (withName) {
        // The shown name; the catalogue name stays the unit's key.
        const auto& rows = GameMeta::GetMetaList();
        // The ID doubles as an index into the list; outside its range the record's own name is
        // shown.
        bool inTable = characterId >= 0 && characterId < static_cast<int>(rows.size());
        Write(TroopName,
              inTable ? DisplayNameOf(rows[static_cast<size_t>(characterId)]) : meta->CharacterName);
    }
    Write(Health, FormatStat(meta->CharacterAttributes->Health));
    Write(Damage, FormatStat(meta->CharacterAttributes->Damage));
    Write(Speed, FormatStat(meta->CharacterAttributes->Speed));
    // Levels count from 0 but are shown from 1: `upgradeid` 0 reads "1/5" and 4 reads "5/5".
    Write(LevelCount, std::to_string(upgradeid + 1) + "/5");
    if (auto* icon = Icon.get()) {
        icon->SetSprite(UnitIconPath(characterId));
    }
}

}  // namespace game
