/*
 * Turns a chosen unit into the session's pick. ShowSpecification looks up the unit's record,
 * writes its stats to the panel and copies template, record, price and level into GameManager. The
 * panel's texts are found in two steps: FromJson resolves the named objects, and Awake takes their
 * Text components.
 */
#include "game/army/show_specification_of_army_man.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"

namespace game {

// Seven significant digits hide the float's binary tail, so 0.1f prints as "0.1". From ten million
// on the format switches to an exponent: 12345678 gives "1.234568e+07".
std::string FormatStat(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    return buf;
}

namespace {
void SetText(const engine::Ref<engine::Text>& ref, float value) {
    if (engine::Text* t = ref.get()) t->text = FormatStat(value);
}
}  // namespace

void ShowSpecificationOfArmyMan::ShowSpecification(int characterid, int upgradeid) {
    std::shared_ptr<CharacterMeta> meta = GameMeta::GetCharacterMeta(characterid, upgradeid);
    if (!meta || !meta->CharacterAttributes) {
        // A roster entry the catalogue does not know (an older save, a shorter
        // catalogue): keep the current pick rather than hand placement nothing.
        engine::Debug::LogWarning("ShowSpecification: no unit " + std::to_string(characterid) + " at level " +
                                  std::to_string(upgradeid) + " in the catalogue");
        return;
    }
    // `a` points into the record that `meta` holds, so it stays valid to the end of the function.
    const CharacterAttribute& a = *meta->CharacterAttributes;
    SetText(damage, a.Damage);
    SetText(speed, a.Speed);
    SetText(damageRate, a.HitAccuracy);
    SetText(health, a.Health);

    // Loaded after the catalogue check, so a refused pair leaves the previous template in place
    // too.
    prefab_to_Instantiate = engine::Resources::LoadPrefab(UnitTemplatePath(characterid));

    // The four pick fields always change together.
    GameManager& gm = GameManager::Instance();
    gm.Prefab_to_Instantiate = prefab_to_Instantiate;
    gm.MetaOfPlayer = meta;
    gm.PriceOfObjectToInstantiate = a.CoinsPrice;
    gm.UpgradeId = upgradeid;
}

void ShowSpecificationOfArmyMan::ShowSpecification() {
    engine::Debug::Log("Unlock First");
}

void ShowSpecificationOfArmyMan::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    damageObj_ = ctx.ResolveMember(j, "damage");
    speedObj_ = ctx.ResolveMember(j, "speed");
    healthObj_ = ctx.ResolveMember(j, "health");
    damageRateObj_ = ctx.ResolveMember(j, "damageRate");
}

void ShowSpecificationOfArmyMan::Awake() {
    // A text that is already set is kept; the template's object only fills an empty reference.
    auto take = [](engine::Ref<engine::Text>& out, const engine::Ref<engine::GameObject>& obj) {
        if (engine::GameObject* g = obj.get(); g && !out.get()) out = g->GetComponent<engine::Text>();
    };
    take(damage, damageObj_);
    take(speed, speedObj_);
    take(health, healthObj_);
    take(damageRate, damageRateObj_);
}

}  // namespace game
