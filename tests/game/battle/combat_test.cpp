/*
 * Stages small battles by hand and checks what damage, death and the end of a battle leave behind.
 * A test places units through the fixture, steps a frame, and in most cases starts the battle and
 * then kills chosen units with ReceiveDamage instead of waiting for them to fight. The results are
 * read from the manager, the pool, the scene objects and the GameManager singleton. Frames must
 * pass between a killing hit and its checks, because the clean-up and the end of battle come from
 * a later tick.
 */
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "battle_fixture.h"
#include "engine/core/resources.h"
#include "engine/services/pool.h"
#include "engine/storage/paths.h"
#include "game/battle/projectile_bullet.h"
#include "game/battle/rayshoot.h"
#include "game/session/save_data.h"

namespace battle_test {
namespace {

// The base SetUp must run before the manager is made. Tests that reset the engine assign manager
// again but leave pool as SetUp found it; only the hit effect test reads pool, and it does not
// reset.
class CombatTest : public BattleFixture {
protected:
    NPCManager* manager = nullptr;
    SpawnPool* pool = nullptr;
    void SetUp() override {
        BattleFixture::SetUp();
        manager = MakeManager();
        pool = PoolManager::Get("Projectiles");
    }
    // With the default health of 100, the hits of 1000 used below kill outright. Settings not
    // passed here keep the defaults of UnitSetup.
    NPCBehaviour* Unit(NPCTeams team, Vector3 pos, NPCEra era = NPCEra::Other, float health = 100) {
        UnitSetup s;
        s.team = team;
        s.pos = pos;
        s.era = era;
        s.health = health;
        return MakeUnit(s);
    }
};

// ---------------------------------------------------------------- damage

TEST_F(CombatTest, DamageLeavesRestOrKills) {
    struct Case {
        float health, hit;
        float left;
        bool dead;
    };
    // The cases cover an exact kill, a near miss (100 - 99.9 leaves 0.1), overkill that stops at 0
    // instead of -150, a unit that starts at 0 health, and a hit of 0, which kills nobody but
    // still plays the damage state.
    for (Case c : {Case{100, 100, 0, true}, Case{100, 99.9f, 0.1f, false}, Case{100, 250, 0, true},
                   Case{0, 5, 0, true}, Case{100, 0, 100, false}}) {
        SCOPED_TRACE(c.hit);
        // The reset clears the previous case's unit, so the manager has to be made again before
        // the next unit is placed.
        Engine::Get().Reset();
        manager = MakeManager();
        NPCBehaviour* u = Unit(NPCTeams::TeamA, {0, 0, 0}, NPCEra::Other, c.health);
        Step();
        u->ReceiveDamage(c.hit);
        // The tolerance is needed because 100 - 99.9f is not exactly 0.1f in float arithmetic.
        EXPECT_NEAR(u->Health, c.left, 1e-4f);
        EXPECT_EQ(u->NPC_State->State == NPCStates::Dead, c.dead);
        Step();  // the damage trigger is taken at the animator's next update
        auto* anim = u->GetComponent<Animator>();
        EXPECT_EQ(anim->GetCurrentStateName(0) == "Damage", !c.dead);
    }
}

TEST_F(CombatTest, HitEffectsComeFromThePoolAndReturn) {
    // The dragon is given raw pointers to these prefabs, so the shared pointers must stay in scope
    // for as long as hits can spawn effects.
    auto blood = std::make_shared<FunctionPrefab>(
        "Blood", [](Transform* parent) { return CreateGameObject("Blood", parent); });
    auto flare = std::make_shared<FunctionPrefab>(
        "Flare", [](Transform* parent) { return CreateGameObject("Flare", parent); });
    // 500 health lets the dragon survive both hits of 10, so no death clean-up disturbs the pool
    // counts.
    NPCBehaviour* dragon = Unit(NPCTeams::TeamB, {0, 0, 0}, NPCEra::Dragon, 500);
    GameObject* point = CreateGameObject("EffectPoint", dragon->transform());
    point->transform->SetLocalPosition({0, 3, 0});
    dragon->EffectPoint = point;
    dragon->BloodEffect = blood.get();
    dragon->ExplosionParticle = flare.get();
    Step();
    dragon->ReceiveDamage(10);
    // One hit takes two objects from the pool, one blood and one flare.
    ASSERT_EQ(pool->activeCount(), 2);
    Transform* p = dragon->particle.get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->position(), Vector3(0, 3, 0));
    // 0.55 s is just past the blood's lifetime, and the next 0.5 s brings the total to 1.05 s,
    // just past the flare's.
    Run(0.55f);
    EXPECT_EQ(pool->activeCount(), 1);  // blood back after 0.5 s
    Run(0.5f);
    EXPECT_EQ(pool->activeCount(), 0);  // the dragon's flare after 1 s
    // Reused, not rebuilt.
    dragon->ReceiveDamage(10);
    // Four effects have been shown by now, yet the count stays at 2, because the second hit took
    // the two returned objects.
    EXPECT_EQ(pool->builtCount(), 2);
}

// ---------------------------------------------------------------- death

TEST_F(CombatTest, DeathCleansUpAtOnceAndLater) {
    FakeLevelController();
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 2});
    // This third unit keeps team B from emptying when b dies, so the battle goes on and TeamBCount
    // ends at 1.
    Unit(NPCTeams::TeamB, {0, 0, 40});
    Step();
    manager->StartBattle();
    GameObject* body = b->gameObject;
    // These references are taken before the kill and read as null once their object is destroyed.
    // The raw pointer b must not be used after the death tick.
    Ref<GameObject> bodyRef(body);
    Ref<NPCBehaviour> behaviour(b);
    Ref<NPCMovement> mover(b->NPC_Mover.get());
    Ref<NPCWeapon> weapon(b->NPC_Weapon.get());
    Ref<NPCAnimator> animator(b->NPC_Anim.get());
    Ref<NPCStateManager> driver(b->NPC_State.get());
    b->TargetAI_B = a;  // b was fighting a: a's engagement list drops b
    a->AssignAttacker(b->transform(), b);
    b->ReceiveDamage(1000);
    Step(7);  // the next tick runs Dead
    // Removal comes in two stages: the behaviour, mover and weapon go on the death tick, while the
    // animator and state driver stay for about two more seconds.
    EXPECT_FALSE(behaviour.get());
    EXPECT_FALSE(mover.get());
    EXPECT_FALSE(weapon.get());
    EXPECT_TRUE(animator.get());
    EXPECT_TRUE(driver.get());
    ASSERT_TRUE(bodyRef.get());
    EXPECT_EQ(body->name, "Unit(DEAD)");
    EXPECT_EQ(manager->TeamBCount, 1);
    EXPECT_EQ(a->CurrentAttackers, 0);
    EXPECT_TRUE(a->NPCAttackers.empty());
    EXPECT_EQ(body->GetComponent<CapsuleCollider>(), nullptr);
    auto* rb = body->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FALSE(rb->useGravity);
    EXPECT_FLOAT_EQ(rb->mass, 1e-8f);
    ASSERT_NE(body->GetComponent<ConstantForce>(), nullptr);
    // Force over mass is 1e-8 / 1e-8, so the body accelerates downwards at 1 unit per second
    // squared, with gravity switched off.
    EXPECT_EQ(body->GetComponent<ConstantForce>()->force, Vector3(0, -1e-8f, 0));
    Run(1.8f);
    EXPECT_TRUE(driver.get());
    Run(0.3f);
    EXPECT_FALSE(animator.get());
    EXPECT_FALSE(driver.get());
    // The body stays and sinks slowly.
    ASSERT_TRUE(bodyRef.get());
    // Without drag, 2.1 s at that acceleration would sink the body about 2.2 units, so half a unit
    // is an easy bound.
    EXPECT_LT(body->transform->position().y, -0.5f);
}

TEST_F(CombatTest, TankTurretIsFlungAndDragonFalls) {
    NPCBehaviour* tank = Unit(NPCTeams::TeamA, {0, 0, 0}, NPCEra::Tanks);
    NPCBehaviour* dragon = Unit(NPCTeams::TeamA, {10, 4, 0}, NPCEra::Dragon);
    auto* box = dragon->gameObject->AddComponent<BoxCollider>();
    // StartBattle refuses to start with an empty team, so an enemy is needed even though it takes
    // no part.
    Unit(NPCTeams::TeamB, {0, 0, 60});
    Step();
    ASSERT_EQ(tank->Self.get(), tank->Turret->transform);
    manager->StartBattle();
    EXPECT_FALSE(box->enabled());  // off from the battle start
    // The turret and body are fetched before the kill, since a unit's behaviour is destroyed on
    // death and can't be asked for them afterwards.
    GameObject* turret = tank->Turret.get();
    GameObject* dragonBody = dragon->gameObject;
    tank->ReceiveDamage(1000);
    dragon->ReceiveDamage(1000);
    Step(7);
    EXPECT_EQ(turret->transform->parent(), nullptr);
    ASSERT_NE(turret->GetComponent<Rigidbody>(), nullptr);
    EXPECT_NE(turret->GetComponent<BoxCollider>(), nullptr);
    EXPECT_TRUE(box->enabled());
    auto* drb = dragonBody->GetComponent<Rigidbody>();
    ASSERT_NE(drb, nullptr);
    EXPECT_TRUE(drb->useGravity);
    Vector3 turretStart = turret->transform->position();
    float dragonStart = dragonBody->transform->position().y;
    Step(10);
    EXPECT_GT(turret->transform->position().y, turretStart.y);  // flung up and back
    EXPECT_LT(turret->transform->position().z, turretStart.z);
    EXPECT_LT(dragonBody->transform->position().y, dragonStart);
}

// ---------------------------------------------------------------- end of battle

TEST_F(CombatTest, TeamBWipedOutWinsWithActionCamAndPanelAfterOneSecond) {
    // The list gains an entry each time an end of battle is reported: 0 for a win here, 1 for the
    // loss in the next test.
    std::vector<int>& checks = FakeLevelController();
    GameObject* won = CreateGameObject("BattleCompleted");
    won->SetActive(false);
    manager->BattleCompleted = won;
    GameObject* rig = CreateGameObject("ActionCam");
    rig->SetActive(false);
    manager->camm = rig;
    // The order matters: labels, texts and the expected values in want are matched by index.
    std::vector<std::string> labels = {"TotA", "KilledA", "DeadA", "TotB", "KilledB", "DeadB"};
    std::vector<Text*> texts;
    for (auto& n : labels) texts.push_back(CreateGameObject(n)->AddComponent<Text>());
    manager->CompleteGameTotalTeamA = texts[0];
    manager->CompleteGameKilledTeamA = texts[1];
    manager->CompleteGameDeadTeamA = texts[2];
    manager->CompleteGameTotalTeamB = texts[3];
    manager->CompleteGameKilledTeamB = texts[4];
    manager->CompleteGameDeadTeamB = texts[5];
    // Starting from null means the later comparison also proves that the camera hook was called.
    Transform* shotAt = nullptr;
    CameraHooks().ActionCameraSetTarget = [&](GameObject*, Transform* t) { shotAt = t; };
    GameManager::Instance().Objectives = 1;

    NPCBehaviour* a1 = Unit(NPCTeams::TeamA, {0, 0, 0});
    Unit(NPCTeams::TeamA, {3, 0, 0});
    Unit(NPCTeams::TeamA, {6, 0, 0});
    NPCBehaviour* b1 = Unit(NPCTeams::TeamB, {0, 0, 50});
    NPCBehaviour* b2 = Unit(NPCTeams::TeamB, {5, 0, 50});
    Step();
    manager->StartBattle();
    a1->ReceiveDamage(1000);
    b1->ReceiveDamage(1000);
    Step(7);
    // Each team has lost one unit but still has survivors, two against one, so no end may be
    // reported yet.
    EXPECT_TRUE(checks.empty());
    // The transform is kept because the body outlasts the behaviour that b2 points to.
    Transform* last = b2->transform();
    b2->ReceiveDamage(1000);
    Step(7);
    EXPECT_EQ(checks, std::vector<int>{0});
    EXPECT_EQ(GameManager::Instance().Objectives, 0);
    EXPECT_EQ(shotAt, last);
    EXPECT_TRUE(rig->activeSelf());
    // Where the unit fell (its body has begun to sink since).
    EXPECT_NEAR((rig->transform->position() - last->position()).magnitude(), 0, 0.01f);
    EXPECT_FALSE(won->activeSelf());
    // The two runs bracket the one-second delay: the panel is still hidden after 0.9 s and visible
    // after 1.05 s.
    Run(0.9f);
    EXPECT_FALSE(won->activeSelf());
    Run(0.15f);
    EXPECT_TRUE(won->activeSelf());
    // Each side's kills are the other side's deaths: team A has 3 units, 2 kills and 1 dead, team
    // B has 2 units, 1 kill and 2 dead.
    std::vector<std::string> want = {"3", "2", "1", "2", "1", "2"};
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i]->text, want[i]) << labels[i];
    EXPECT_EQ(GameManager::Instance().Prefab_to_Instantiate, nullptr);
}

TEST_F(CombatTest, TeamAWipedOutLosesOnceHoweverManyReport) {
    std::vector<int>& checks = FakeLevelController();
    GameManager::Instance().Objectives = 1;
    NPCBehaviour* a1 = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* a2 = Unit(NPCTeams::TeamA, {4, 0, 0});
    Unit(NPCTeams::TeamB, {0, 0, 50});
    Step();
    manager->StartBattle();
    a1->ReceiveDamage(1000);
    a2->ReceiveDamage(1000);
    Step(7);
    EXPECT_EQ(checks, std::vector<int>{1});
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
    // Another loser reporting: refused with the warning.
    manager->EndBattle(nullptr);
    EXPECT_EQ(checks, std::vector<int>{1});
    // A count of exactly one shows that the two deaths in the same tick raised no warning; only
    // the direct call did.
    EXPECT_EQ(Debug::Count("Game loose being called multiple times !"), 1);
}

TEST_F(CombatTest, TeamADeathAfterTeamBIsEmptyRunsTheWonPathAgain) {
    std::vector<int>& checks = FakeLevelController();
    GameManager::Instance().Objectives = 1;
    NPCBehaviour* a1 = Unit(NPCTeams::TeamA, {0, 0, 0});
    Unit(NPCTeams::TeamA, {4, 0, 0});
    NPCBehaviour* b1 = Unit(NPCTeams::TeamB, {0, 0, 50});
    Step();
    manager->StartBattle();
    b1->ReceiveDamage(1000);
    Step(7);
    a1->ReceiveDamage(1000);
    Step(7);
    // Team B is still empty when a1 dies, so a second win is reported although team A has a unit
    // left. Objectives stays at 0 and does not drop to -1.
    EXPECT_EQ(checks, (std::vector<int>{0, 0}));
    EXPECT_EQ(GameManager::Instance().Objectives, 0);
}

TEST_F(CombatTest, SandboxEndAddsTenGemsAndSavesWhoeverWins) {
    for (NPCTeams loser : {NPCTeams::TeamA, NPCTeams::TeamB}) {
        Engine::Get().Reset();
        // The singleton outlives an engine reset, so it is reset separately, and Sandbox must be
        // set after that.
        GameManager::ResetInstance();
        manager = MakeManager();
        GameManager::Instance().Sandbox = true;
        // The reward lands in the save record and the save file, never the player's own.
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("armybattle-sandbox-gems-" + std::to_string(::getpid()));
        // Emptying the folder first keeps a save from the previous pass from satisfying the check.
        // The process id in its name keeps test processes running side by side apart.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Storage::SetDataDir(dir.string());
        // A fresh record on each pass makes the sum 5 + 10 = 15 both times.
        SaveData::Instance() = std::make_shared<SaveData>();
        SaveData::Current().Gems = 5;
        GameObject* won = CreateGameObject("BattleCompleted");
        won->SetActive(false);
        manager->BattleCompleted = won;
        GameObject* lost = CreateGameObject("BattleLoose");
        lost->SetActive(false);
        manager->BattleLoose = lost;
        NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
        NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 50});
        Step();
        manager->StartBattle();
        (loser == NPCTeams::TeamA ? a : b)->ReceiveDamage(1000);
        Run(1.5f);
        EXPECT_EQ(SaveData::Current().Gems, 15);
        const auto text = Storage::ReadFile(ZUV_SaveLoad::GetSavePath());
        ASSERT_TRUE(text.has_value());
        Json saved;
        ASSERT_TRUE(ParseJson(*text, saved));
        // The fallback of -1 makes a missing field fail the check.
        EXPECT_EQ(saved.value("Gems", -1), 15) << "saved after the gems were added";
        SaveData::Instance().reset();
        std::filesystem::remove_all(dir);
        // In sandbox mode the completed panel is shown even when team A is the one wiped out.
        EXPECT_TRUE(won->activeSelf());
        EXPECT_FALSE(lost->activeSelf());
    }
}

TEST_F(CombatTest, StartWithAnEmptyTeamShowsThePopUpAndStartsNothing) {
    GameObject* popUp = CreateGameObject("PopUp");
    // The label must be the pop-up's first child, since the message is read back from child 0.
    CreateGameObject("Label", popUp->transform)->AddComponent<Text>();
    popUp->SetActive(false);
    manager->info.PopUp = popUp;
    manager->info.Text = "need both teams";
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    Unit(NPCTeams::TeamA, {3, 0, 0});
    Step();
    // A wrong total is planted to show that StartBattle counts the teams afresh, giving 2 and 0,
    // even when it then refuses to start.
    manager->TeamATotal = 99;
    manager->StartBattle();
    EXPECT_TRUE(popUp->activeSelf());
    EXPECT_EQ(popUp->transform->GetChild(0)->gameObject->GetComponent<Text>()->text, "need both teams");
    EXPECT_FALSE(GameManager::Instance().BattleStarted);
    EXPECT_FALSE(a->NPC_State->ticking());
    EXPECT_EQ(manager->TeamATotal, 2);
    EXPECT_EQ(manager->TeamBTotal, 0);
    Run(1.2f);
    EXPECT_EQ(popUp->transform->localScale(), Vector3::one());
    Run(2.0f);  // shrinks again after 2 s
    EXPECT_EQ(popUp->transform->localScale(), Vector3::zero());
}

TEST_F(CombatTest, MainMenuFightEndsWithoutLevelControllerQuietly) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 2});
    Step();
    manager->StartBattleForMainMenu();
    // The menu fight sets the units ticking without marking a battle as started, unlike
    // StartBattle.
    EXPECT_FALSE(GameManager::Instance().BattleStarted);
    EXPECT_TRUE(a->NPC_State->ticking());
    b->ReceiveDamage(1000);
    Step(7);
    a->ReceiveDamage(1000);
    Step(7);
    // Both deaths empty a team, so two ends are counted, yet the game status stays blank and no
    // error is logged.
    EXPECT_EQ(manager->EndsReported, 2);
    EXPECT_TRUE(GameManager::Instance().GameStatus.empty());
    for (const LogEntry& e : Debug::Entries()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
}

TEST_F(CombatTest, RemovingAPlacedUnitLowersCountAndLabel) {
    GameObject* label = CreateGameObject("TeamACountText");
    manager->TeamACountText = label->AddComponent<Text>();
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    Unit(NPCTeams::TeamA, {3, 0, 0});
    Step();
    EXPECT_EQ(manager->TeamACountText->text, "2");
    // No frame is stepped after this call, so the count, both lists and the label must be updated
    // within it.
    a->RemoveNPC();
    EXPECT_EQ(manager->TeamACount, 1);
    EXPECT_EQ(manager->TeamA_NPC.size(), 1u);
    EXPECT_EQ(manager->TeamA_NPCManager.size(), 1u);
    EXPECT_EQ(manager->TeamACountText->text, "1");
}

}  // namespace
}  // namespace battle_test
