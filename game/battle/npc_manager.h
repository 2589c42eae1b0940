// The battle manager of a battle scene: the registries of the living units of
// both teams, their target search, the start of the battle and its end.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"
#include "game/battle/npc_enums.h"
#include "game/battle/npcs.h"

namespace engine {
struct AudioClip;
class Text;
}  // namespace engine

namespace game {

class NPCBehaviour;
class NPCStateManager;
class ActiveDeactiveBattleStarted;

class NPCManager : public engine::Behaviour {
public:
    struct NPCMaterials {
        NPCTypes Type = NPCTypes::Orcs;
        engine::Material NPCMaterial;
    };

    struct PopUpInfo {
        engine::Ref<engine::GameObject> PopUp;
        std::string Text;
        engine::Ref<engine::GameObject> Out;
        engine::Ref<engine::GameObject> In;
        engine::Ref<engine::GameObject> MovingPanel;

        void ScaleUp(float time);
        void DeScale(float time);
        void MoveOut();
        void MoveIn();
    };

    // The registered manager; null when none is live.
    static NPCManager* Instance();

    std::vector<NPCs> TeamA_NPC, TeamB_NPC;
    std::vector<engine::Ref<NPCStateManager>> TeamA_NPCManager, TeamB_NPCManager;
    std::vector<NPCMaterials> TeamAMaterials, TeamBMaterials;
    int TeamACount = 0, TeamBCount = 0;
    // What happened to the two unit lists, for the planned searches: units
    // added ever, and the instance IDs of the units taken out, in order.
    uint64_t ListAdds = 0;
    std::vector<int> TeamARemoved, TeamBRemoved;
    engine::Ref<ActiveDeactiveBattleStarted> Reference;
    engine::Ref<engine::GameObject> GridA, GridB;
    engine::Ref<engine::GameObject> BattleCompleted, BattleLoose;
    engine::Ref<engine::GameObject> camm;
    engine::Ref<engine::GameObject> Pause;
    int TeamATotal = 0, TeamBTotal = 0;
    engine::Ref<engine::Text> TeamACountText, TeamBCountText;
    engine::Ref<engine::Text> CompleteGameTotalTeamA, CompleteGameKilledTeamA, CompleteGameDeadTeamA;
    engine::Ref<engine::Text> CompleteGameTotalTeamB, CompleteGameKilledTeamB, CompleteGameDeadTeamB;
    engine::Ref<engine::Text> FailGameTotalTeamA, FailGameKilledTeamA, FailGameDeadTeamA;
    engine::Ref<engine::Text> FailGameTotalTeamB, FailGameKilledTeamB, FailGameDeadTeamB;
    std::vector<engine::AudioClip*> PlacingSound;
    PopUpInfo info;
    engine::Material TempMaterial;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void AddToNPCList(NPCTeams Team, NPCBehaviour* AI, engine::Transform* Self);
    void RemoveFromNPCList(NPCTeams Team, NPCBehaviour* AI, engine::Transform* Self);
    static bool IsPlayerNPC(NPCTeams Team) { return Team == NPCTeams::TeamA; }
    engine::Transform* FindNearestNPC(NPCTeams Team, engine::Transform* Attacker_T,
                                      NPCBehaviour* Attacker_NPC, bool GetFromCurrentAttackers);
    engine::Transform* SearchForTargetNPC(const std::vector<NPCs>& Attackers,
                                          const std::vector<NPCs>& Targets_POI, engine::Vector3 CurrentPos,
                                          NPCBehaviour* Attacker_NPC);
    int GetAttackersCount(NPCBehaviour* TargetAI) const;
    engine::Material ChangeTeamColor(NPCTeams Team, NPCTypes type);

    void StartBattle();
    void StartBattleForMainMenu();
    void EndBattle(NPCBehaviour* trans);
    void ActivateActionCam(engine::Transform* Target);
    void FadeActive(engine::GameObject* obj, float time);
    void MoveOut() { info.MoveOut(); }
    void MoveIn() { info.MoveIn(); }

    // Ends counted by EndBattle that found a team empty (for dumps and tests).
    int EndsReported = 0;

    // The last guard against a battle that cannot end: with both teams
    // standing, no hit on a living unit and no unit closer to its target
    // than it has been for this long, the battle is drawn.
    static constexpr double kDrawAfterSeconds = 60.0;
    static constexpr double kClosingCheckSeconds = 1.0;  // how often the approach is measured
    static constexpr float kClosingStep = 0.5f;          // metres closer that count as closing
    static constexpr const char* kDrawText = "Battle drawn: no damage for 60 s with both teams standing";
    bool BattleDrawn = false;
    // The random source as it stood when the battle started, before the start
    // order was drawn: a replay restores this and starts the battle again.
    std::string RandomStateAtStart;
    // A living unit took a hit (called by the unit).
    void NoteDamage();
    void Update() override;

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

private:
    void FillStatistics(bool won);
    void EndInDraw();
    // Both teams' drivers in the order their tick loops start.
    std::vector<NPCStateManager*> FairStartOrder();
    // True when some living unit stands closer to its target than ever before.
    bool AnyUnitClosing();
    bool fighting_ = false;  // started by StartBattle, not yet ended or drawn
    double lastDamage_ = 0;
    double lastClosing_ = 0, nextClosingCheck_ = 0;
    // The closest each unit has come to each of its targets, by instance IDs.
    std::map<std::pair<int, int>, float> closest_;
};

}  // namespace game
