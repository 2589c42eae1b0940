#include "game/battle/register_battle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/prefab.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/script_hooks.h"
#include "game/battle/active_deactive_battle_started.h"
#include "game/battle/battle_test_scene.h"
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
#include "game/session/game_manager.h"

namespace game {

namespace {

engine::Json Position(engine::Vector3 p) {
    // Rounded so that dumps compare equal across runs of the same build.
    auto r = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; };
    return engine::Json::array({r(p.x), r(p.y), r(p.z)});
}

engine::Json DumpUnit(const NPCs& entry) {
    engine::Json u = engine::Json::object();
    NPCBehaviour* unit = entry.AI.get();
    if (!unit) return u;
    u["name"] = unit->gameObject->name;
    u["team"] = ToString(unit->Team);
    u["era"] = ToString(unit->Era);
    u["weapon"] = ToString(unit->WeaponKind());
    u["state"] = ToString(unit->CurrentState());
    u["health"] = std::round(static_cast<double>(unit->Health) * 1000.0) / 1000.0;
    u["position"] = Position(unit->transform()->position());
    NPCBehaviour* target = unit->TargetAI_B.get();
    // Names and places only: instance ids differ from run to run.
    u["target"] = target ? engine::Json(target->gameObject->name) : engine::Json(nullptr);
    u["targetPosition"] = target ? Position(target->transform()->position()) : engine::Json(nullptr);
    return u;
}

bool ParseSeconds(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out) && out >= 0;
}

bool ParseCount(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || v < 1 || v > 10000) return false;
    out = static_cast<int>(v);
    return true;
}

bool CommandStart(const std::vector<std::string>&, engine::Json& answer, std::string& error) {
    NPCManager* m = NPCManager::Instance();
    if (!m) {
        error = "battle-start: the scene has no battle manager";
        return false;
    }
    m->StartBattle();
    answer = {{"BattleStarted", GameManager::Instance().BattleStarted},
              {"TeamATotal", m->TeamATotal},
              {"TeamBTotal", m->TeamBTotal}};
    return true;
}

bool CommandWait(const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
    double seconds = 0;
    if (args.size() != 1 || !ParseSeconds(args[0], seconds)) {
        error = "battle-wait: expected one number of seconds";
        return false;
    }
    // Counted in real (unscaled) seconds, so a paused game or the slow-motion
    // finishing shot cannot hold the driver forever.
    const double start = engine::Time::unscaledTime;
    while (!BattleOver() && engine::Time::unscaledTime - start < seconds - 1e-9)
        engine::ScriptHooks::StepFrame();
    NPCManager* m = NPCManager::Instance();
    answer = {{"over", BattleOver()},
              {"seconds", engine::Time::unscaledTime - start},
              {"TeamACount", m ? m->TeamACount : 0},
              {"TeamBCount", m ? m->TeamBCount : 0}};
    if (m && BattleOver()) answer["winner"] = m->TeamBCount == 0 ? "TeamA" : "TeamB";
    return true;
}

bool CommandSpawn(const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
    int n = 0;
    if (args.size() != 1 || !ParseCount(args[0], n)) {
        error = "battle-spawn: expected a unit count per team from 1 to 10000";
        return false;
    }
    SetBattleTestUnits(n);
    if (!engine::SceneManager::LoadSceneNow(kBattleTestScene)) {
        error = "battle-spawn: could not build the battle test scene";
        return false;
    }
    // One frame so every unit initialises and registers.
    engine::ScriptHooks::StepFrame();
    NPCManager* m = NPCManager::Instance();
    answer = {{"TeamACount", m ? m->TeamACount : 0}, {"TeamBCount", m ? m->TeamBCount : 0}};
    return true;
}

}  // namespace

bool BattleOver() {
    NPCManager* m = NPCManager::Instance();
    if (!m || !GameManager::Instance().BattleStarted) return false;
    if (m->TeamACount != 0 && m->TeamBCount != 0) return false;
    engine::GameObject* won = m->BattleCompleted.get();
    engine::GameObject* lost = m->BattleLoose.get();
    if (!won && !lost) return true;
    return (won && won->activeSelf()) || (lost && lost->activeSelf());
}

engine::Json DumpBattle() {
    engine::Json d = engine::Json::object();
    NPCManager* m = NPCManager::Instance();
    if (!m) {
        d["error"] = "no battle manager";
        return d;
    }
    d["TeamACount"] = m->TeamACount;
    d["TeamBCount"] = m->TeamBCount;
    d["TeamATotal"] = m->TeamATotal;
    d["TeamBTotal"] = m->TeamBTotal;
    d["BattleStarted"] = GameManager::Instance().BattleStarted;
    engine::Json units = engine::Json::array();
    for (const NPCs& e : m->TeamA_NPC) units.push_back(DumpUnit(e));
    for (const NPCs& e : m->TeamB_NPC) units.push_back(DumpUnit(e));
    d["units"] = std::move(units);
    return d;
}

engine::Json DumpSession() {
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
    static bool done = false;
    if (done) return;
    done = true;
    using engine::ComponentFactory::RegisterType;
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

    engine::SceneManager::Register(kBattleTestScene, [] { BuildBattleTestScene(); });

    engine::ScriptHooks::RegisterCommand("battle-start", CommandStart);
    engine::ScriptHooks::RegisterCommand("battle-wait", CommandWait);
    engine::ScriptHooks::RegisterCommand("battle-spawn", CommandSpawn);
    engine::ScriptHooks::RegisterDump("battle", [] { return DumpBattle(); });
    engine::ScriptHooks::RegisterDump("session", [] { return DumpSession(); });

    engine::ScriptHooks::HeadlessRun run;
    static double startedAt = 0;
    run.begin = [] {
        startedAt = engine::Time::time;
        if (NPCManager* m = NPCManager::Instance()) m->StartBattle();
    };
    run.done = [] { return BattleOver(); };
    run.summary = [] {
        std::vector<std::string> lines;
        NPCManager* m = NPCManager::Instance();
        if (!m) return lines;
        lines.push_back("BattleTest: team A " + std::to_string(m->TeamACount) + "/" +
                        std::to_string(m->TeamATotal) + ", team B " + std::to_string(m->TeamBCount) + "/" +
                        std::to_string(m->TeamBTotal));
        char buf[160];
        std::snprintf(buf, sizeof buf, "%d units fell in %.1f s of battle (team A lost %d, team B lost %d)",
                      (m->TeamATotal - m->TeamACount) + (m->TeamBTotal - m->TeamBCount),
                      engine::Time::time - startedAt, m->TeamATotal - m->TeamACount,
                      m->TeamBTotal - m->TeamBCount);
        lines.push_back(buf);
        if (BattleOver())
            lines.push_back(m->TeamBCount == 0 ? "Winner: team A" : "Winner: team B");
        else
            lines.push_back("No winner within the time limit; units left: team A " +
                            std::to_string(m->TeamACount) + ", team B " + std::to_string(m->TeamBCount));
        return lines;
    };
    // A battle needs about a quarter of a second per unit a side to end (233 s
    // at 1,000, 480 s at 2,000); the bound leaves room for that and still stops
    // one that cannot end.
    run.defaultSeconds = std::max(180.0, 1.0 * BattleTestUnits());
    engine::ScriptHooks::RegisterHeadlessRun(kBattleTestScene, run);
}

}  // namespace game
