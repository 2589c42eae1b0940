#include "game/battle/npc_manager.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/nav/navigation.h"
#include "engine/physics/physics.h"
#include "engine/services/tween.h"
#include "engine/ui/ui.h"
#include "game/battle/active_deactive_battle_started.h"
#include "game/battle/battle_events.h"
#include "game/battle/battle_hooks.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_movement.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/target_search.h"
#include "game/session/game_manager.h"
#include "game/session/save_data.h"

namespace game {

namespace {
engine::Ref<NPCManager>& InstanceRef() {
    struct InstanceRefPart {
        engine::Ref<NPCManager> instance{};
    };
    return engine::Context::Current().Part<InstanceRefPart>().instance;
}

void ShowCount(const engine::Ref<engine::Text>& label, int count) {
    if (auto* t = label.get()) t->text = std::to_string(count);
}

engine::Coroutine FadeActiveRoutine(engine::Ref<engine::GameObject> obj, float time) {
    co_await engine::WaitForSeconds(time);
    if (auto* g = obj.get()) g->SetActive(true);
}
}  // namespace

NPCManager* NPCManager::Instance() {
    return InstanceRef().get();
}

void NPCManager::Awake() {
    if (!InstanceRef().get()) InstanceRef() = this;
    // Unit bodies are triggers moved by the path follower; pairs among them
    // would only cost time. Projectiles still reach them (other layer).
    engine::Physics::IgnoreLayerCollision(kTeamALayer, kTeamALayer, true);
    engine::Physics::IgnoreLayerCollision(kTeamALayer, kTeamBLayer, true);
    engine::Physics::IgnoreLayerCollision(kTeamBLayer, kTeamBLayer, true);
    engine::Physics::IgnoreLayerCollision(kProjectileLayer, kProjectileLayer, true);
}

void NPCManager::Start() {
    GameManager& session = GameManager::Instance();
    session.BattleStarted = false;
    // In a level the player places team A only.
    if (!session.Sandbox)
        if (auto* g = GridB.get()) engine::Object::Destroy(g);
}

void NPCManager::OnDestroy() {
    if (InstanceRef().get() == this) InstanceRef() = nullptr;
}

// ---------------------------------------------------------------- registry

void NPCManager::AddToNPCList(NPCTeams Team, NPCBehaviour* AI, engine::Transform* Self) {
    if (!AI || !Self) {
        engine::Debug::LogWarning("NPCManager: a unit without behaviour or transform cannot register");
        return;
    }
    bool a = IsPlayerNPC(Team);
    auto& drivers = a ? TeamA_NPCManager : TeamB_NPCManager;
    auto& units = a ? TeamA_NPC : TeamB_NPC;
    int& count = a ? TeamACount : TeamBCount;
    // A missing driver still takes its slot: the two lists stay parallel.
    drivers.emplace_back(Self->gameObject->GetComponent<NPCStateManager>());
    units.emplace_back(AI, Self);
    ++ListAdds;
    count += 1;
    ShowCount(a ? TeamACountText : TeamBCountText, count);
}

void NPCManager::RemoveFromNPCList(NPCTeams Team, NPCBehaviour* AI, engine::Transform* /*Self*/) {
    if (!AI) return;
    bool a = IsPlayerNPC(Team);
    auto& drivers = a ? TeamA_NPCManager : TeamB_NPCManager;
    auto& units = a ? TeamA_NPC : TeamB_NPC;
    int& count = a ? TeamACount : TeamBCount;
    // The entry's Ref keeps the instance id, so even an entry whose unit is
    // already gone is found by it.
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i].AI.id() != AI->GetInstanceID()) continue;
        if (i < drivers.size()) drivers.erase(drivers.begin() + static_cast<std::ptrdiff_t>(i));
        units.erase(units.begin() + static_cast<std::ptrdiff_t>(i));
        (a ? TeamARemoved : TeamBRemoved).push_back(AI->GetInstanceID());
        count -= 1;
        ShowCount(a ? TeamACountText : TeamBCountText, count);
        return;
    }
}

// ---------------------------------------------------------------- search

engine::Transform* NPCManager::FindNearestNPC(NPCTeams Team, engine::Transform* Attacker_T,
                                              NPCBehaviour* Attacker_NPC, bool GetFromCurrentAttackers) {
    if (!Attacker_T || !Attacker_NPC) return nullptr;
    engine::Vector3 pos = Attacker_T->position();
    const std::vector<NPCs>& own = IsPlayerNPC(Team) ? TeamA_NPC : TeamB_NPC;
    const std::vector<NPCs>& others = IsPlayerNPC(Team) ? TeamB_NPC : TeamA_NPC;
    const std::vector<NPCs>& candidates = GetFromCurrentAttackers ? Attacker_NPC->NPCAttackers : others;
    if (engine::Transform* t = SearchForTargetNPC(own, candidates, pos, Attacker_NPC)) return t;
    // The cap (a candidate's CurrentAttackers at most the searcher's team
    // size) can hide every enemy: counts only grow, teams shrink, and a unit
    // that nobody may pick chases for ever behind enemies that stand idle. A
    // search that finds nothing under the cap looks once more without it;
    // every other rule of the search, the one on dragons included, holds.
    return SearchForTargetUncapped(candidates, pos, Attacker_NPC);
}

engine::Transform* NPCManager::SearchForTargetNPC(const std::vector<NPCs>& Attackers,
                                                  const std::vector<NPCs>& Targets_POI,
                                                  engine::Vector3 CurrentPos, NPCBehaviour* Attacker_NPC) {
    return SearchForTargetFast(Attackers, Targets_POI, CurrentPos, Attacker_NPC);
}

int NPCManager::GetAttackersCount(NPCBehaviour* TargetAI) const {
    return TargetAI ? static_cast<int>(TargetAI->CurrentAttackers) : 0;
}

engine::Material NPCManager::ChangeTeamColor(NPCTeams Team, NPCTypes type) {
    for (const NPCMaterials& m : IsPlayerNPC(Team) ? TeamAMaterials : TeamBMaterials)
        if (m.Type == type) TempMaterial = m.NPCMaterial;
    return TempMaterial;
}

// ---------------------------------------------------------------- battle

void NPCManager::StartBattle() {
    if (!TeamA_NPCManager.empty() && !TeamB_NPCManager.empty()) {
        // The battle starts from the units as they stand, not from how long
        // the player took to place them: physics forgets its earlier steps.
        if (!engine::Physics::Resettle())
            engine::Debug::LogWarning(
                "NPCManager: joints in the scene; physics keeps its history into the battle");
        engine::Navigation::Resettle();
        RandomStateAtStart = engine::Random::SaveState();
        for (NPCStateManager* s : FairStartOrder()) s->StartBattle();
        GameManager::Instance().BattleStarted = true;
        fighting_ = true;
        BattleDrawn = false;
        lastDamage_ = engine::Time::time();
        lastClosing_ = nextClosingCheck_ = lastDamage_;
        closest_.clear();
        if (auto* r = Reference.get()) r->HideBattlePanel(true);
        if (auto* g = GridA.get()) g->SetActive(false);
        if (auto* g = GridB.get()) g->SetActive(false);
        if (auto* g = Pause.get()) g->SetActive(true);
        if (auto& ad = GameManager::Hooks().ShowAd) ad("pau");
    } else {
        info.ScaleUp(2);
    }
    TeamATotal = TeamACount;
    TeamBTotal = TeamBCount;
    if (GameManager::Instance().BattleStarted) NotifyBattleStarted();
}

std::vector<NPCStateManager*> NPCManager::FairStartOrder() {
    std::vector<NPCStateManager*> order;
    for (auto* drivers : {&TeamA_NPCManager, &TeamB_NPCManager})
        for (auto& d : *drivers)
            if (auto* s = d.get()) order.push_back(s);
    // Units act within a frame in the order their tick loops started. With
    // team A started first, team B won every mirror battle (and the other way
    // round): the first searchers of a frame meet enemies with empty
    // engagement lists, accept a long chain of candidates, and their later
    // searches stay confined to those lists. One seeded shuffle of both teams
    // gives neither team the first place; the same seed gives the same order.
    uint64_t state = static_cast<uint64_t>(engine::Random::Range(0, 0x7fffffff)) * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&state] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    };
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[next() % i]);
    return order;
}

void NPCManager::StartBattleForMainMenu() {
    for (auto& d : TeamA_NPCManager)
        if (auto* s = d.get()) s->StartBattle();
    for (auto& d : TeamB_NPCManager)
        if (auto* s = d.get()) s->StartBattle();
}

void NPCManager::EndBattle(NPCBehaviour* trans) {
    // Every death asks; only the last of a side ends the battle. Return before
    // the controller lookup, which walks every object of the scene.
    if (TeamACount != 0 && TeamBCount != 0) return;
    GameManager& session = GameManager::Instance();
    // The main menu's fight has no level controller: its end reports nothing.
    const bool report = GameManager::LevelControllerPresent();
    if (session.Sandbox) {
        ++EndsReported;
        session.Prefab_to_Instantiate = nullptr;
        if (report) session.TaskComplete();
        AddGems(10);
        if (trans) ActivateActionCam(trans->transform());
        FadeActive(BattleCompleted.get(), 1);
        FillStatistics(true);
        ZUV_SaveLoad::SaveProgress();
        NotifyBattleEnded();
        return;
    }
    if (TeamBCount != 0) {
        ++EndsReported;
        session.Prefab_to_Instantiate = nullptr;
        if (report) session.GameLoose(1);
        if (trans && trans->Team == NPCTeams::TeamA) ActivateActionCam(trans->transform());
        FadeActive(BattleLoose.get(), 1);
        FillStatistics(false);
        NotifyBattleEnded();
        return;
    }
    ++EndsReported;
    session.Prefab_to_Instantiate = nullptr;
    if (report) session.TaskComplete();
    if (trans && trans->Team == NPCTeams::TeamB) ActivateActionCam(trans->transform());
    FadeActive(BattleCompleted.get(), 1);
    FillStatistics(true);
    NotifyBattleEnded();
}

void NPCManager::NoteDamage() {
    lastDamage_ = engine::Time::time();
}

void NPCManager::Update() {
    if (!fighting_) return;
    if (TeamACount == 0 || TeamBCount == 0) {
        fighting_ = false;
        return;
    }
    const double now = engine::Time::time();
    // Armies still walking towards each other across a long field are not
    // stalled: a slow army may need more than the guard's time to get there.
    if (now >= nextClosingCheck_) {
        nextClosingCheck_ = now + kClosingCheckSeconds;
        if (AnyUnitClosing()) lastClosing_ = now;
    }
    if (now - std::max(lastDamage_, lastClosing_) >= kDrawAfterSeconds) EndInDraw();
}

bool NPCManager::AnyUnitClosing() {
    bool closing = false;
    for (auto* units : {&TeamA_NPC, &TeamB_NPC})
        for (NPCs& e : *units) {
            NPCBehaviour* u = e.AI.get();
            engine::Transform* target = u ? u->TargetAI_T.get() : nullptr;
            if (!target) continue;
            engine::Transform* self = u->Self.get() ? u->Self.get() : u->transform();
            const float d = (target->position() - self->position()).magnitude();
            const std::pair<int, int> key{u->GetInstanceID(), target->GetInstanceID()};
            auto [it, fresh] = closest_.try_emplace(key, d);
            // Only a new closest distance counts, by a clear step: a unit
            // pushed to and fro in a crowd, or circling a flyer it cannot
            // reach, runs out of new closest distances.
            if (!fresh && d < it->second - kClosingStep) {
                it->second = d;
                closing = true;
            }
        }
    return closing;
}

void NPCManager::EndInDraw() {
    fighting_ = false;
    BattleDrawn = true;
    engine::Debug::Log(kDrawText);
    // The units stand where they are: the result holds.
    for (auto* drivers : {&TeamA_NPCManager, &TeamB_NPCManager})
        for (auto& d : *drivers)
            if (auto* s = d.get()) s->StopAllCoroutines();
    for (auto* units : {&TeamA_NPC, &TeamB_NPC})
        for (NPCs& e : *units)
            if (NPCBehaviour* u = e.AI.get())
                if (NPCMovement* mover = u->NPC_Mover.get()) mover->StopMovement();
    ++EndsReported;
    GameManager& session = GameManager::Instance();
    session.Prefab_to_Instantiate = nullptr;
    const bool report = GameManager::LevelControllerPresent();
    if (session.Sandbox) {
        // Every end of a sandbox battle counts as won.
        if (report) session.TaskComplete();
        AddGems(10);
        FadeActive(BattleCompleted.get(), 1);
        FillStatistics(true);
        ZUV_SaveLoad::SaveProgress();
        NotifyBattleEnded();
        return;
    }
    // A level not won is lost: the player gets the result screen and can retry.
    if (report) session.GameLoose(1);
    FadeActive(BattleLoose.get(), 1);
    FillStatistics(false);
    NotifyBattleEnded();
}

void NPCManager::FillStatistics(bool won) {
    auto set = [](const engine::Ref<engine::Text>& label, int v) {
        if (auto* t = label.get()) t->text = std::to_string(v);
    };
    if (won) {
        set(CompleteGameTotalTeamA, TeamATotal);
        set(CompleteGameKilledTeamA, TeamBTotal - TeamBCount);
        set(CompleteGameDeadTeamA, TeamATotal - TeamACount);
        set(CompleteGameTotalTeamB, TeamBTotal);
        set(CompleteGameKilledTeamB, TeamATotal - TeamACount);
        set(CompleteGameDeadTeamB, TeamBTotal - TeamBCount);
    } else {
        set(FailGameTotalTeamA, TeamATotal);
        set(FailGameKilledTeamA, TeamBTotal - TeamBCount);
        set(FailGameDeadTeamA, TeamATotal - TeamACount);
        set(FailGameTotalTeamB, TeamBTotal);
        set(FailGameKilledTeamB, TeamATotal - TeamACount);
        set(FailGameDeadTeamB, TeamBTotal - TeamBCount);
    }
}

void NPCManager::ActivateActionCam(engine::Transform* Target) {
    engine::GameObject* rig = camm.get();
    if (!rig || !Target) return;
    rig->SetActive(true);
    rig->transform->SetPosition(Target->position());
    if (auto& fn = CameraHooks().ActionCameraSetTarget) fn(rig, Target);
}

void NPCManager::FadeActive(engine::GameObject* obj, float time) {
    if (!obj) return;
    engine::StartCoroutine(this, FadeActiveRoutine(engine::Ref<engine::GameObject>(obj), time));
}

// ---------------------------------------------------------------- pop-up

void NPCManager::PopUpInfo::ScaleUp(float time) {
    engine::GameObject* p = PopUp.get();
    if (!p) return;
    p->SetActive(true);
    engine::Tween::Scale(p->transform, engine::Vector3::one(), 1).SetEase(engine::Ease::OutBounce);
    if (engine::Transform* first = p->transform->GetChild(0))
        if (auto* label = first->gameObject->GetComponent<engine::Text>()) label->text = Text;
    DeScale(time);
}

void NPCManager::PopUpInfo::DeScale(float time) {
    if (engine::GameObject* p = PopUp.get())
        engine::Tween::Scale(p->transform, engine::Vector3::zero(), 1).SetDelay(time);
}

void NPCManager::PopUpInfo::MoveOut() {
    engine::GameObject* panel = MovingPanel.get();
    engine::GameObject* to = Out.get();
    if (panel && to) engine::Tween::Move(panel->transform, to->transform->position(), 1);
}

void NPCManager::PopUpInfo::MoveIn() {
    engine::GameObject* panel = MovingPanel.get();
    engine::GameObject* to = In.get();
    if (panel && to) engine::Tween::Move(panel->transform, to->transform->position(), 1);
}

// ---------------------------------------------------------------- template

void NPCManager::FromJson(const engine::Json& j, const engine::PrefabContext& /*ctx*/) {
    auto readMaterials = [&](const char* key, std::vector<NPCMaterials>& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_array()) return;
        for (const engine::Json& m : *it) {
            if (!m.is_object()) continue;
            NPCMaterials e;
            engine::ReadEnum(m, "Type", e.Type);
            auto mit = m.find("NPCMaterial");
            if (mit != m.end()) e.NPCMaterial = engine::Material::FromJson(*mit);
            out.push_back(e);
        }
    };
    readMaterials("TeamAMaterials", TeamAMaterials);
    readMaterials("TeamBMaterials", TeamBMaterials);
    std::vector<std::string> clips;
    if (engine::Read(j, "PlacingSound", clips))
        for (const std::string& c : clips)
            if (!c.empty()) PlacingSound.push_back(engine::AudioClips::Get(c));
    engine::Read(j, "PopUpText", info.Text);
}

}  // namespace game
