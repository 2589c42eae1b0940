/*
 * Builds a flat battlefield in code and plays a whole battle on it. RunTrial sizes the field from
 * the larger team, sets up the ground, pool, manager and navmesh, and then spawns the units. One
 * engine step has to pass before StartBattle so that the units can register with the manager.
 * After that it steps the engine until a team is empty, the battle is drawn or the time runs out,
 * and takes the result from the manager's counts.
 */
#include "game/battle/battle_trial.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/pool.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_movement.h"
#include "game/session/game_constants.h"
#include "game/session/game_meta.h"

namespace game {

namespace {
constexpr float kGap = 12.0f;      // from the centre line to the nearest row
constexpr float kPerUnit = 6.25f;  // square metres of grid per unit (2.5 m apart)
}  // namespace

TrialGrid TrialGridOf(int perTeam) {
    // For 100 units the grid covers 625 square metres: the half width is 25 * 0.8 = 20, the depth
    // 625 / 40 = 15.625, and zFar 27.625. A count below 1 is treated as 1, and the minimums of 6
    // and 5 keep a small team's grid from shrinking to a sliver.
    const int n = std::max(1, perTeam);
    const float halfWidth = std::max(6.0f, std::sqrt(n * kPerUnit) * 0.8f);
    const float depth = std::max(5.0f, n * kPerUnit / (2 * halfWidth));
    return {halfWidth, kGap, kGap + depth};
}

float TrialFieldHalf(int perTeam) {
    const TrialGrid g = TrialGridOf(perTeam);
    // The larger extent of the two axes plus a 15 m margin: 27.625 + 15 = 42.625 for 100 units per
    // team.
    return std::max(g.halfWidth, g.zFar) + 15.0f;
}

engine::GameObject* BuildTrialGround(float half) {
    engine::GameObject* ground = engine::CreateGameObject("Ground");
    ground->SetLayer(kBuryLayer);
    auto* box = ground->AddComponent<engine::BoxCollider>();
    box->SetSize({half * 2, 1, half * 2});
    // One metre thick and centred half a metre down, which puts the top face at y = 0.
    box->SetCenter({0, -0.5f, 0});
    auto* surface = ground->AddComponent<engine::NavSurface>();
    surface->size = {half * 2, 1, half * 2};
    surface->center = {0, -0.5f, 0};
    return ground;
}

void BuildTrialField(float half) {
    BuildTrialGround(half);

    engine::GameObject* pool = engine::CreateGameObject("Projectiles");
    pool->AddComponent<engine::SpawnPool>()->poolName = "Projectiles";
    engine::CreateGameObject("BattleManager")->AddComponent<NPCManager>();
    engine::Navigation::SetCrowdSettings(engine::NavCrowdSettings{});
    // Comes last, once the ground's surface and the crowd settings are in place.
    engine::Navigation::Build();
}

TrialUnit CatalogueTrialUnit(int id, NPCTeams team, engine::Vector3 position, int level) {
    TrialUnit u;
    u.characterId = id;
    u.team = team;
    u.position = position;
    if (auto meta = GameMeta::GetCharacterMeta(id, level); meta && meta->CharacterAttributes) {
        u.health = meta->CharacterAttributes->Health;
        u.damage = meta->CharacterAttributes->Damage;
        u.speed = meta->CharacterAttributes->Speed;
        u.name = meta->CharacterName;
    }
    return u;
}

engine::GameObject* SpawnTrialUnit(const TrialUnit& u) {
    const std::string path = UnitTemplatePath(u.characterId);
    const engine::Prefab* prefab = engine::Resources::LoadPrefab(path);
    if (!prefab) {
        engine::Debug::LogWarning("Trial battle: no unit template '" + path + "'");
        return nullptr;
    }
    const float yaw = u.team == NPCTeams::TeamA ? 0.0f : 180.0f;
    engine::GameObject* g = engine::Instantiate(prefab, u.position, engine::Quaternion::Euler(0, yaw, 0));
    if (!g) return nullptr;
    if (!u.name.empty()) g->name = u.name;
    if (NPCBehaviour* b = g->GetComponent<NPCBehaviour>()) {
        b->Team = u.team;
        // A stat of 0 is a real value and is written; a negative one leaves the template's own.
        if (u.health >= 0) b->Health = u.health;
        if (u.damage >= 0) b->Damage = u.damage;
    }
    if (NPCMovement* m = g->GetComponent<NPCMovement>())
        if (u.speed >= 0) m->MoveSpeed = u.speed;
    return g;
}

TrialResult RunTrial(const std::vector<TrialUnit>& units, double maxSeconds, float frame) {
    int countA = 0, countB = 0;
    for (const TrialUnit& u : units) (u.team == NPCTeams::TeamA ? countA : countB) += 1;
    const int perTeam = std::max(countA, countB);
    BuildTrialField(TrialFieldHalf(perTeam));
    for (const TrialUnit& u : units) SpawnTrialUnit(u);
    engine::Engine& engine = engine::Engine::Get();
    engine.Step(frame);  // every unit initialises and registers

    TrialResult r;
    NPCManager* m = NPCManager::Instance();
    if (!m) return r;
    m->StartBattle();
    r.totalA = m->TeamATotal;
    r.totalB = m->TeamBTotal;
    const double start = engine::Time::time();
    // Tested before each step, so a battle that is already over when it starts takes no further
    // step.
    auto over = [&] { return m->TeamACount == 0 || m->TeamBCount == 0 || m->BattleDrawn; };
    while (!over() && engine::Time::time() - start < maxSeconds) engine.Step(frame);
    r.ended = over();
    r.drawn = m->BattleDrawn;
    r.seconds = engine::Time::time() - start;
    r.aliveA = m->TeamACount;
    r.aliveB = m->TeamBCount;
    if (r.ended && !r.drawn) {
        // Two empty teams match neither line and leave the winner at -1.
        if (r.aliveB == 0 && r.aliveA > 0) r.winner = 0;
        if (r.aliveA == 0 && r.aliveB > 0) r.winner = 1;
    }
    return r;
}

}  // namespace game
