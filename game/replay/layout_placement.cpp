/*
 * Turns a saved army layout into units on the field, and the units on the field back into a
 * layout. CurrentLayoutRules reads the limits of the open placement, FitLayout splits the layout
 * by them into kept and left-out units, and PlaceOne creates the kept ones and updates the
 * counters and texts that the next reading of the rules depends on. A layout can also wait across
 * a scene change: SetPendingLayout stores it, NotePlacementSceneBuilt marks the frame, and
 * PlacePendingLayout applies it in a later one.
 */
#include "game/replay/layout_placement.h"

#include <algorithm>
#include <optional>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"
#include "game/army/npc_spawner.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/replay/place_unit.h"
#include "game/session/game_constants.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace game {

namespace {

NPCSpawner* Spawner() {
    NPCManager* m = NPCManager::Instance();
    return m ? m->gameObject->GetComponent<NPCSpawner>() : nullptr;
}

// Gives the grid's rectangle on the x/z plane, half the box size to each side of its centre:
// centre x 10 and size 4 span 8 to 12. Empty when the grid or its box collider is missing.
std::optional<LayoutRules::Area> GridArea(const engine::Ref<engine::GameObject>& grid) {
    engine::GameObject* g = grid.get();
    if (!g) return std::nullopt;
    auto* box = g->GetComponent<engine::BoxCollider>();
    if (!box) return std::nullopt;
    const engine::Vector3 c = g->transform->position() + box->center();
    return LayoutRules::Area{c.x - box->size().x * 0.5f, c.x + box->size().x * 0.5f,
                             c.z - box->size().z * 0.5f, c.z + box->size().z * 0.5f};
}

// Unknown units count as locked, and classes without a case of their own as unlocked.
bool ClassUnlocked(int id) {
    auto meta = GameMeta::GetCharacterMeta(id, 0);
    if (!meta) return false;
    switch (meta->CharacterType) {
        case CharacterTypes::Cavalry:
            // The key is matched as spelled; changing it here would read a different stored
            // setting.
            return engine::PlayerPrefs::GetInt("Cavalary") == 1;
        case CharacterTypes::Heavy:
            return engine::PlayerPrefs::GetInt("Tanks") == 1;
        case CharacterTypes::Special:
            return engine::PlayerPrefs::GetInt("Special") == 1;
        case CharacterTypes::Epic:
            // An epic unit with no entry in the save is locked.
            for (const EpicCharacterInfo& e : SaveData::Current().EpicCharacters)
                if (e.CharacterID == id) return e.Unlock;
            return false;
        default:
            return true;
    }
}

int PlayerUpgrade(int id) {
    for (const CharacterIdentification& c : SaveData::Current().CharacterIDs)
        if (c.CharacterID == id) return c.UpgradeID;
    return 0;
}

// Returns -1 when the unit has no metadata, attributes or loadable template, so -1 must stay
// distinct from a real price, including 0.
int Price(int id, int upgrade) {
    auto meta = GameMeta::GetCharacterMeta(id, upgrade);
    if (!meta || !meta->CharacterAttributes) return -1;
    const std::string path = UnitTemplatePath(id);
    if (!engine::Resources::LoadPrefab(path)) return -1;
    return meta->CharacterAttributes->CoinsPrice;
}

// Places one unit the way a touch on the grid does: priced, counted, shown.
void PlaceOne(NPCSpawner& s, const Placement& p) {
    GameManager& gm = GameManager::Instance();
    auto meta = GameMeta::GetCharacterMeta(p.id, p.upgrade);
    if (!meta) return;
    engine::Transform* parent = p.team == 0 ? s.TeamAObjects.get() : s.TeamBObjects.get();
    // Leaving before the counters change keeps a unit that could not be created from using up a
    // place or cash.
    if (!InstantiatePlacement(p, parent)) return;
    using T = NPCSpawner::UpdateGUIType;
    if (p.team == 0) {
        ++s.countA;
        // In a level team A's price text holds the cash left, which CurrentLayoutRules reads back,
        // so placing a unit decrements it; in the sandbox it goes up instead.
        s.UpdateGUI(s.TeamA_Price.get(), s.TeamA_Members.get(), meta.get(),
                    gm.Sandbox ? T::Increment : T::Decrement, gm.Sandbox);
    } else {
        ++s.countB;
        s.UpdateGUI(s.TeamB_Price.get(), s.TeamB_Members.get(), meta.get(), T::Increment, true);
    }
}

// The waiting layout belongs to the engine context, so each context has its own.
std::optional<ArmyLayout>& Pending() {
    struct PendingPart {
        std::optional<ArmyLayout> pending{};
    };
    return engine::Context::Current().Part<PendingPart>().pending;
}

// -1 means that no placement scene has been noted yet.
int64_t& SceneBuiltAt() {
    struct SceneBuiltAtPart {
        int64_t frame = -1;
    };
    return engine::Context::Current().Part<SceneBuiltAtPart>().frame;
}

}  // namespace

// Returns false when no manager, spawner or level index is available; `out` may already be partly
// filled by then, so use it only on true.
bool CurrentLayoutRules(LayoutRules& out) {
    NPCManager* m = NPCManager::Instance();
    NPCSpawner* s = Spawner();
    if (!m || !s) return false;
    const GameManager& gm = GameManager::Instance();
    out = LayoutRules{};
    out.sandbox = gm.Sandbox;
    if (gm.Sandbox) {
        // The caps are the places still free, not the full limit: a limit of 50 with 12 units
        // placed leaves 38. They stop at 0.
        out.cap = std::max(0, s->sandboxNumberTeamA - s->countA);
        out.capB = std::max(0, s->sandboxNumberTeamB - s->countB);
    } else {
        const int i = s->LevelIndex();
        if (i < 0) return false;
        int placed = 0, cap = 0;
        ParseMembers(s->TeamA_Members.get() ? s->TeamA_Members->text : "", placed, cap);
        out.cap = std::max(0, s->LevelSpawnNumber[static_cast<size_t>(i)] - s->countA);
        out.cash = 0;
        // The cash left is read from the displayed text; text that does not start with a number
        // gives 0.
        if (auto* t = s->TeamA_Price.get()) out.cash = std::max(0, std::atoi(t->text.c_str()));
    }
    auto a = GridArea(m->GridA), b = GridArea(m->GridB);
    out.hasGrids = a.has_value();
    if (a) out.gridA = *a;
    if (b) out.gridB = *b;
    // These are passed as functions, so the fitting can ask about each unit ID it meets without
    // knowing the save or the catalogue.
    out.allowed = ClassUnlocked;
    out.price = Price;
    out.upgradeOf = PlayerUpgrade;
    return true;
}

ArmyLayout CurrentArmyLayout(const std::string& name) {
    ArmyLayout layout;
    layout.name = name;
    NPCManager* m = NPCManager::Instance();
    if (!m) return layout;
    std::vector<NPCBehaviour*> units;
    for (const auto* list : {&m->TeamA_NPC, &m->TeamB_NPC})
        for (const NPCs& e : *list)
            if (NPCBehaviour* u = e.AI.get()) units.push_back(u);
    // Sorting by instance ID gives one order across both team lists, whatever order the lists
    // themselves are in.
    std::sort(units.begin(), units.end(), [](const NPCBehaviour* a, const NPCBehaviour* b) {
        return a->GetInstanceID() < b->GetInstanceID();
    });
    const bool sandbox = GameManager::Instance().Sandbox;
    for (NPCBehaviour* u : units) {
        // In a level, team B is the level's own army, not the player's layout.
        if (!sandbox && u->Team != NPCTeams::TeamA) continue;
        layout.units.push_back(PlacementOf(*u));
    }
    return layout;
}

// The rules are read once, before any unit is placed, so the whole layout is fitted against the
// same free places and cash. When placement is closed, `kept` stays empty and `leftOut` holds the
// single reason.
LayoutFit ApplyLayout(const ArmyLayout& layout) {
    LayoutFit fit;
    LayoutRules rules;
    NPCSpawner* s = Spawner();
    if (GameManager::Instance().BattleStarted || !s || !CurrentLayoutRules(rules)) {
        fit.leftOut.push_back("no placement is open: nothing placed");
        engine::Debug::LogWarning("Layout \"" + layout.name + "\": no placement is open; nothing placed");
        return fit;
    }
    fit = FitLayout(layout, rules);
    for (const Placement& p : fit.kept) PlaceOne(*s, p);
    for (const std::string& why : fit.leftOut)
        engine::Debug::LogWarning("Layout \"" + layout.name + "\": " + why + "; left out");
    return fit;
}

// Reads, saves and then, if placement is open, applies a layout file. Saving comes first, so the
// layout is kept even when no unit can be placed now. The returned text is the short message; the
// detailed reasons go to the log.
std::string ImportDroppedLayout(const std::string& path) {
    ArmyLayout layout;
    std::string error;
    if (!ReadLayoutFile(path, layout, error)) {
        engine::Debug::LogWarning("Layout refused: " + error);
        return "布局文件无效";
    }
    if (layout.name.empty()) layout.name = "imported";
    if (!SaveLayout(layout, error)) {
        engine::Debug::LogWarning("Layout \"" + layout.name + "\" not saved: " + error);
        return "布局保存失败";
    }
    engine::Debug::Log("Layout \"" + layout.name + "\" imported from " + path);
    if (!Spawner() || GameManager::Instance().BattleStarted) return "已导入布局 " + layout.name;
    LayoutFit fit = ApplyLayout(layout);
    std::string text = "已放置 " + std::to_string(fit.kept.size()) + " 个单位";
    // With 8 units kept and 2 left out the text reads "已放置 8 个单位，2 个未放置（见日志）"; with none left out
    // it ends after the first part.
    if (!fit.leftOut.empty()) text += "，" + std::to_string(fit.leftOut.size()) + " 个未放置（见日志）";
    return text;
}

// A second call before placement replaces the layout that was waiting.
void SetPendingLayout(ArmyLayout layout) {
    Pending() = std::move(layout);
}

void NotePlacementSceneBuilt() {
    SceneBuiltAt() = engine::Time::frameCount();
}

// Can be called repeatedly: it does nothing until a layout waits and the scene is ready. For a
// scene built in frame 120, calls in frame 120 return and the first call from 121 on places the
// units.
void PlacePendingLayout() {
    if (!Pending()) return;
    NPCSpawner* s = Spawner();
    // The placement texts are set up in the spawner's Start, in the first
    // frame after the scene was built.
    if (!s || SceneBuiltAt() < 0 || engine::Time::frameCount() <= SceneBuiltAt()) return;
    // The layout is taken out before it is applied, so it is tried once only, even if ApplyLayout
    // places nothing.
    ArmyLayout layout = std::move(*Pending());
    Pending().reset();
    ApplyLayout(layout);
}

}  // namespace game
