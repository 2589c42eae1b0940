#include "game/army/upgrade_info.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/army/game_meta.h"

namespace game {

std::string FormatStat(float value) {
    if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    std::string s = buf;
    return s == "-0" ? "0" : s;
}

namespace {
void Write(const engine::Ref<engine::Text>& t, const std::string& text) {
    if (auto* p = t.get()) p->text = text;
}
}  // namespace

void UpgradeInfo::Start() { Fill(true); }

void UpgradeInfo::UpdateData() { Fill(false); }

void UpgradeInfo::Fill(bool withName) {
    auto meta = GameMeta::GetCharacterMeta(characterId, upgradeid);
    if (!meta || !meta->CharacterAttributes) {
        engine::Debug::LogError("UpgradeInfo: no catalogue entry for unit " + std::to_string(characterId) +
                                " at level " + std::to_string(upgradeid));
        return;
    }
    if (withName) Write(TroopName, meta->CharacterName);
    Write(Health, FormatStat(meta->CharacterAttributes->Health));
    Write(Damage, FormatStat(meta->CharacterAttributes->Damage));
    Write(Speed, FormatStat(meta->CharacterAttributes->Speed));
    Write(LevelCount, std::to_string(upgradeid + 1) + "/5");
    if (auto* icon = Icon.get()) {
        std::string id = std::to_string(characterId);
        icon->SetSprite("Army/" + id + "/Icon/" + id);
    }
}

}  // namespace game
