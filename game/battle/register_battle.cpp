/*
 * Connects the battle to the engine's host: component types by name, a health reader, two driver
 * commands and two state dumps. The commands are meant to run in order: battle-start checks the
 * scene and starts the fight, then battle-wait steps frames until BattleOver holds, the time is
 * spent or stepping stops. Both commands and the dumps read their state from the NPCManager of the
 * scene and from GameManager. A command reports failure by returning false with a message in
 * error, and fills answer only on success.
 */
#include "game/battle/register_battle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/parse.h"
#include "engine/core/prefab.h"
#include "engine/core/render_registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/script_hooks.h"
#include "game/battle/active_deactive_battle_started.h"
#include "game/battle/npc_animator.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_material.h"
#include "game/battle/npc_movement.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/npc_weapon.h"
#include "game/battle/projectile_bullet.h"
#include "game/battle/projectile_weapon.h"
#include "game/battle/rayshoot.h"
#include "game/battle/start_fight_for_main_menu.h"
#include "game/battle/turret_burry.h"
#include "game/session/game_constants.h"
#include "game/session/game_manager.h"

namespace game {

namespace {

engine::Json Position(engine::Vector3 p) {
    // Rounded so that dumps compare equal across runs of the same build.
    auto r = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; };
    // Rounding happens in double, so a float 1.23456 is written as 1.235 and not with the long
    // tail that a float widened afterwards would show.
    return engine::Json::array({r(p.x), r(p.y), r(p.z)});
}

engine::Json DumpUnit(const NPCs& entry) {
    engine::Json u = engine::Json::object();
    NPCBehaviour* unit = entry.AI.get();
    // An entry whose unit is gone becomes an empty object, so the units array keeps one element
    // per list entry.
    if (!unit) return u;
    u["name"] = unit->gameObject->name;
    u["team"] = ToString(unit->Team);
    u["era"] = ToString(unit->Era);
    u["weapon"] = ToString(unit->WeaponKind());
    u["state"] = ToString(unit->CurrentState());
    u["health"] = std::round(static_cast<double>(unit->Health) * 1000.0) / 1000.0;
    u["position"] = Position(unit->transform()->position());
    // Resolved once for both fields below, so target and targetPosition are either both filled or
    // both null.
    NPCBehaviour* target = unit->TargetAI_B.get();
    // Names and places only: instance ids differ from run to run.
    u["target"] = target ? engine::Json(target->gameObject->name) : engine::Json(nullptr);
    u["targetPosition"] = target ? Position(target->transform()->position()) : engine::Json(nullptr);
    return u;
}

bool ParseSeconds(const std::string& s, double& out) {
    std::optional<double> v = engine::ParseDouble(s);
    // out is written only on success; a failed parse leaves the caller's value alone.
    if (!v || *v < 0) return false;
    out = *v;
    return true;
}

// The scene's own start control: the battle scene's start button, or the start
// a headless run of the scene makes (the demo battle). The main menu's
// background fight has neither, and the game never starts a battle there.
bool HasStartControl() {
    if (engine::GameObject::Find("StartButton")) return true;
    const auto* run = engine::ScriptHooks::FindHeadlessRun(engine::SceneManager::GetActiveScene().name);
    // A registered headless run counts only if it has a begin step; one without it leaves the
    // scene with no start control.
    return run && run->begin;
}

// Each check returns before anything has changed, so a refused start leaves the battle as it was
// and can be tried again.
bool CommandStart(const std::vector<std::string>&, engine::Json& answer, std::string& error) {
    NPCManager* m = NPCManager::Instance();
    if (!m) {
        error = "battle-start: the scene has no battle manager";
        return false;
    }
    if (GameManager::Instance().BattleStarted) {
        error = "battle-start: the battle has already started";
        return false;
    }
    if (!HasStartControl()) {
        error = "battle-start: the scene " + engine::SceneManager::GetActiveScene().name +
                " has no start control";
        return false;
    }
    // TeamA is checked first, so when both teams are empty the message names TeamA.
    for (auto [team, units] : {std::pair{"TeamA", &m->TeamA_NPCManager}, {"TeamB", &m->TeamB_NPCManager}})
        if (units->empty()) {
            error = std::string("battle-start: ") + team + " has no units";
            return false;
        }
    m->StartBattle();
    // BattleStarted is read back after the call instead of being assumed, so the answer shows what
    // StartBattle really did.
    answer = {{"BattleStarted", GameManager::Instance().BattleStarted},
              {"TeamATotal", m->TeamATotal},
              {"TeamBTotal", m->TeamBTotal}};
    return true;
}

bool CommandWait(const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
    double seconds = 0;
    // The argument count is tested first because args[0] must not be read from an empty list.
    if (args.size() != 1 || !ParseSeconds(args[0], seconds) ||
        seconds > engine::ScriptHooks::kMaxWaitSeconds) {
        error = "battle-wait: expected seconds from 0 to 3600 (one simulated hour)";
        return false;
    }
    NPCManager* m = NPCManager::Instance();
    if (!m || !GameManager::Instance().BattleStarted) {
        error = "battle-wait: no battle is running (battle-start first)";
        return false;
    }
    // Counted in real (unscaled) seconds, so a paused game or the slow-motion
    // finishing shot cannot hold the driver forever.
    const double start = engine::Time::unscaledTime();
    // The small tolerance keeps rounding in the summed frame times from costing an extra frame: a
    // wait of 2 seconds ends at 1.9999999999. A wait of 0 steps no frame and just reports the
    // current state.
    while (!BattleOver() && engine::Time::unscaledTime() - start < seconds - 1e-9)
        if (!engine::ScriptHooks::StepFrame()) break;
    // Fetched again because the stepped frames may have removed or replaced the manager, which
    // would leave the earlier pointer dangling. With no manager the counts are reported as 0.
    m = NPCManager::Instance();
    answer = {{"over", BattleOver()},
              {"seconds", engine::Time::unscaledTime() - start},
              {"TeamACount", m ? m->TeamACount : 0},
              {"TeamBCount", m ? m->TeamBCount : 0}};
    // The winner is named only for a finished battle. A draw is tested before the counts, since it
    // can be declared while both teams still have units; otherwise counts of 3 and 0 give TeamA.
    if (m && BattleOver())
        answer["winner"] = m->BattleDrawn ? "draw" : m->TeamBCount == 0 ? "TeamA" : "TeamB";
    return true;
}

}  // namespace

bool BattleOver() {
    NPCManager* m = NPCManager::Instance();
    if (!m || !GameManager::Instance().BattleStarted) return false;
    // The battle is decided when either count reaches 0 or a draw is declared, even with both
    // teams standing.
    if (m->TeamACount != 0 && m->TeamBCount != 0 && !m->BattleDrawn) return false;
    engine::GameObject* won = m->BattleCompleted.get();
    engine::GameObject* lost = m->BattleLoose.get();
    // A scene without result panels has nothing more to wait for, so the counts alone decide.
    if (!won && !lost) return true;
    // Until a panel is active the answer stays false, so battle-wait keeps stepping through any
    // gap between the deciding moment and the result being shown.
    return (won && won->activeSelf()) || (lost && lost->activeSelf());
}

engine::Json DumpBattle() {
    engine::Json d = engine::Json::object();
    NPCManager* m = NPCManager::Instance();
    if (!m) {
        // A missing manager is reported inside the dump, so the caller still gets a valid object.
        d["error"] = "no battle manager";
        return d;
    }
    d["TeamACount"] = m->TeamACount;
    d["TeamBCount"] = m->TeamBCount;
    d["TeamATotal"] = m->TeamATotal;
    d["TeamBTotal"] = m->TeamBTotal;
    d["BattleStarted"] = GameManager::Instance().BattleStarted;
    // This key appears only for a draw; a reader must take its absence as false.
    if (m->BattleDrawn) d["BattleDrawn"] = true;
    engine::Json units = engine::Json::array();
    // TeamA comes first and each team keeps its list order, so the same state produces the same
    // sequence of units.
    for (const NPCs& e : m->TeamA_NPC) units.push_back(DumpUnit(e));
    for (const NPCs& e : m->TeamB_NPC) units.push_back(DumpUnit(e));
    d["units"] = std::move(units);
    return d;
}

engine::Json DumpSession() {
    // In the object below, an empty GameStatus and an unset prefab are both written as null, and a
    // set prefab by its name.
    GameManager& s = GameManager::Instance();
    return {{"Initialized", s.Initialized},
            {"CurrentLevel", s.CurrentLevel},
            {"CurrentPlayer", s.CurrentPlayer},
            {"GameStatus", s.GameStatus.empty() ? engine::Json(nullptr) : engine::Json(s.GameStatus)},
            {"Objectives", s.Objectives},
            {"SessionStatus", s.SessionStatus},
            {"SessionAd", s.SessionAd},
            {"Prefab_to_Instantiate",
             s.Prefab_to_Instantiate ? engine::Json(s.Prefab_to_Instantiate->name) : engine::Json(nullptr)},
            {"PriceOfObjectToInstantiate", s.PriceOfObjectToInstantiate},
            {"UpgradeId", s.UpgradeId},
            {"Sandbox", s.Sandbox},
            {"BattleStarted", s.BattleStarted},
            {"placed", s.placed}};
}

void RegisterBattle() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    // This must stay a reference: the flag lives in the context, and setting a copy would let the
    // next call register everything again.
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    // Health bars (a drawing option) read a unit's health and team tint.
    engine::RenderRegistry::SetHealthReader(
        [](const engine::GameObject& g, float* health, engine::Color* tint) {
            // Objects that are not units return false with health and tint unwritten, so the
            // caller may use them only after true.
            const NPCBehaviour* unit = g.GetComponent<NPCBehaviour>();
            if (!unit) return false;
            *health = unit->Health;
            *tint = unit->Team == NPCTeams::TeamA ? kTeamAColor : kTeamBColor;
            return true;
        });
    using engine::ComponentFactory::RegisterType;
    // The registered name is a separate string, so renaming a C++ class does not change the name
    // it is looked up by.
    RegisterType<NPCBehaviour>("NPCBehaviour");
    RegisterType<NPCStateManager>("NPCStateManager");
    RegisterType<NPCWeapon>("NPCWeapon");
    RegisterType<NPCMovement>("NPCMovement");
    RegisterType<NPCAnimator>("NPCAnimator");
    RegisterType<NPCMaterial>("NPCMaterial");
    RegisterType<NPCManager>("NPCManager");
    RegisterType<ActiveDeactiveBattleStarted>("ActiveDeactiveBattleStarted");
    RegisterType<StartFightForMainMenu>("StartFightForMainMenu");
    RegisterType<ProjectileBullet>("ProjectileBullet");
    RegisterType<ProjectileWeapon>("ProjectileWeapon");
    RegisterType<rayshoot>("rayshoot");
    RegisterType<TurretBurry>("TurretBurry");

    // The error texts of both commands spell out these names, so a rename has to be made there as
    // well.
    engine::ScriptHooks::RegisterCommand("battle-start", CommandStart);
    engine::ScriptHooks::RegisterCommand("battle-wait", CommandWait);
    engine::ScriptHooks::RegisterDump("battle", [] { return DumpBattle(); });
    engine::ScriptHooks::RegisterDump("session", [] { return DumpSession(); });
}

}  // namespace game
