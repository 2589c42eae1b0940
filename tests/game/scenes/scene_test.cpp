// The battle scene as a player meets it: its layout, a level played from the
// pick to the result screen, won and lost, the finishing shot and the cameras.
#include "engine/core/renderer.h"
#include "engine/nav/nav.h"
#include "engine/ui/canvas.h"
#include "game/battle/npc_behaviour.h"
#include "game/cameras/camera_movement.h"
#include "game/cameras/placement_camera.h"
#include "level_fixture.h"

namespace level_test {
namespace {

// Adds the player's steps to the level fixture: picking and placing units, expected prices and
// member texts taken from the game's content, and a bounded wait for a battle to reach some state.
class SceneTest : public LevelTest {
protected:
    // Looked up anew on each call, because a scene load replaces the manager and its spawner; a
    // pointer kept across a load would be stale. Null when there is no manager.
    static NPCSpawner* Spawner() {
        NPCManager* m = NPCManager::Instance();
        return m ? m->GetComponent<NPCSpawner>() : nullptr;
    }
    // Picks a unit through its picker button and touches `count` free places.
    void PickAndPlace(int characterId, const char* tab, int count) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller runs
        // on with nothing placed.
        ASSERT_TRUE(TapUnitButton(characterId, tab));
        ASSERT_NE(GameManager::Instance().Prefab_to_Instantiate, nullptr);
        // nextSlot moves on with every touch, refused ones too, and carries over between calls:
        // after three touches for one type, the next type starts at slot 3. Each test begins at 0
        // with a new fixture object.
        for (int k = 0; k < count; ++k) TouchWorld(FrontSlot(nextSlot++));
    }
    int nextSlot = 0;
    // The level's and the catalogue's own figures, so a content change does
    // not turn these tests red.
    static int Price(int characterId) {
        // 0 means the catalogue has no entry or no attributes for this type.
        auto meta = GameMeta::GetCharacterMeta(characterId, 0);
        return meta && meta->CharacterAttributes ? meta->CharacterAttributes->CoinsPrice : 0;
    }
    // Builds the "placed/cap" text of the spawner's label; extra is the number of places granted
    // on top of the level's own cap, as with reinforcements.
    static std::string Members(int placed, int level, int extra = 0) {
        return std::to_string(placed) + "/" + std::to_string(LoadLevelContent(level).unitCap + extra);
    }
    // Runs frames until `done` or `seconds` of real time passed.
    template <class F>
    static bool RunUntil(F done, float seconds) {
        // The limit is counted in simulated frames, not wall-clock time: 120 seconds are about
        // 7200 steps, however fast the machine runs. Slow motion does not stretch it, since each
        // step is one unscaled frame.
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            // Checked before stepping, so a condition that already holds costs no frame and the
            // clocks can be read at the very frame it came true.
            if (done()) return true;
            Step();
        }
        // One more look, since the last step of the loop may have fulfilled the condition.
        return done();
    }
};

TEST_F(SceneTest, LaysOutWhatTheGameLooksUp) {
    ZUV_GameController* gc = OpenLevel(1);
    ASSERT_NE(gc, nullptr);
    GameObject* controller = GameObject::FindWithTag("GameController");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->name, "ZUV_GameController");
    EXPECT_EQ(controller->GetComponent<ZUV_GameController>(), gc);
    for (const char* name :
         {"BattleManager", "Army", "GameLevels", "addLevelCrash", "SFXController", "FX_AudioSource",
          "Projectiles", "EventSystem", "StartButton", "AddRemoveButton", "SDKManager1"})
        EXPECT_NE(GameObject::Find(name), nullptr) << name;
    GameObject* cam = GameObject::FindWithTag("MainCamera");
    ASSERT_NE(cam, nullptr);
    // Both camera scripts sit on the same object and exactly one is on: placement now, the free
    // camera once the battle starts.
    EXPECT_TRUE(cam->GetComponent<PlacementCamera>()->enabled());
    EXPECT_FALSE(cam->GetComponent<CameraMovement>()->enabled());
    EXPECT_NE(cam->GetComponent<PostProcessVolume>(), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("TeamA")->name, "GridA");
    Step();
    EXPECT_EQ(GameObject::FindWithTag("TeamB"), nullptr);  // placing team B is for sandbox only
    EXPECT_EQ(GameObject::Find("GameLevels")->transform->GetChild(0)->gameObject->name, "Level_1");
    EXPECT_EQ(GameObject::Find("GameLevels")->transform->childCount(), 1);
    // Army layout: tabs with locks on a fresh install, then panels.
    Transform* army = GameObject::Find("Army")->transform;
    // These names are lookup keys and must match the scene letter for letter; the tab "Cavlary"
    // and the panel "Cavalary" are spelled differently, as are "Tank" and "Tanks".
    for (const char* tab : {"Cavlary", "Tank", "Special"}) {
        Transform* lock = army->GetChild(0)->Find(std::string(tab) + "/lock");
        ASSERT_NE(lock, nullptr) << tab;
        EXPECT_TRUE(lock->gameObject->activeSelf()) << tab;
    }
    for (const char* panel : {"Cavalary", "Tanks", "Special"})
        EXPECT_NE(army->GetChild(1)->Find(panel), nullptr);
    // The level's texts and army.
    const LevelContent level = LoadLevelContent(1);
    EXPECT_EQ(Spawner()->TeamA_Price->text, std::to_string(level.cash));
    EXPECT_EQ(Spawner()->TeamA_Members->text, Members(0, 1));
    EXPECT_EQ(TextOf(gc->Game_Elements.InstructionText), "关卡 1：消灭所有敌军");
    ASSERT_FALSE(level.teamB.empty());
    EXPECT_EQ(NPCManager::Instance()->TeamBCount, static_cast<int>(level.teamB.size()));
    // The enemy army stands on the field before the battle starts, in the order of the level's
    // list, so entry 0 here is entry 0 there.
    EXPECT_EQ(NPCManager::Instance()->TeamB_NPC[0].AI->gameObject->name,
              GameMeta::GetCharacterMeta(level.teamB[0].id, 0)->CharacterName);
    EXPECT_FALSE(Shown(gc->Game_Elements.Timer));
    EXPECT_TRUE(Navigation::IsBuilt());
}

TEST_F(SceneTest, WonLevelPaysSavesUnlocksAndShowsTheResult) {
    ZUV_GameController* gc = OpenLevel(1);
    ASSERT_NE(gc, nullptr);
    // Riflemen, one more than the cash buys: the touch beyond it is refused.
    const LevelContent level = LoadLevelContent(1);
    // Limited by cash and by one less than the cap. With 250 cash, a price of 100 and a cap of 10
    // this would be min(2, 9) = 2, leaving 50.
    const int riflemen = std::min(level.cash / Price(4), level.unitCap - 1);
    ASSERT_GE(riflemen, 1) << "level 1 no longer affords a rifleman";
    PickAndPlace(4, "Ranged", riflemen + 1);
    EXPECT_EQ(Spawner()->countA, riflemen);
    const int left = level.cash - riflemen * Price(4);
    EXPECT_EQ(Spawner()->TeamA_Price->text, std::to_string(left));
    // Below that bound it was the cash that set the number, so the refused touch must also have
    // brought up the hint.
    if (riflemen < level.unitCap - 1) {
        EXPECT_TRUE(Shown(Spawner()->hintText));
    }
    // And the archers what is left buys.
    const int archers = std::min(left / Price(0), level.unitCap - riflemen);
    PickAndPlace(0, "Ranged", archers);
    const int placed = riflemen + archers;
    EXPECT_EQ(Spawner()->TeamA_Members->text, Members(placed, 1));
    ASSERT_TRUE(UI::Click("StartButton"));
    ASSERT_TRUE(GameManager::Instance().BattleStarted);
    NPCManager* m = NPCManager::Instance();
    // Waiting for either side to fall ends a lost battle at once, and the next line then tells a
    // defeat apart from a timeout.
    ASSERT_TRUE(RunUntil([&] { return m->TeamBCount == 0 || m->TeamACount == 0; }, 120));
    ASSERT_EQ(m->TeamBCount, 0);
    // The result panel does not come with the last death: the finishing shot plays first, so more
    // frames have to run.
    ASSERT_TRUE(RunUntil([&] { return Shown(gc->Game_Elements.LevelComplete); }, 15));

    EXPECT_EQ(SaveData::Current().Gems, 100);
    EXPECT_EQ(SaveData::Current().Level, 2);
    // The file is read as well as the memory, which proves that the win was saved without any
    // further action.
    Json file = SavedFile();
    EXPECT_EQ(file.value("Gems", -1), 100);
    EXPECT_EQ(file.value("Level", -1), 2);
    EXPECT_EQ(TextOf(gc->RewardText_win), "+100");
    EXPECT_TRUE(Shown(m->BattleCompleted));
    const std::string enemies = std::to_string(level.teamB.size());
    EXPECT_EQ(m->CompleteGameTotalTeamA->text, std::to_string(placed));
    EXPECT_EQ(m->CompleteGameKilledTeamA->text, enemies);
    EXPECT_EQ(m->CompleteGameTotalTeamB->text, enemies);
    EXPECT_EQ(m->CompleteGameDeadTeamB->text, enemies);
    // Losses are worked out from the survivors, because how many of the player's units fall is not
    // fixed.
    EXPECT_EQ(m->CompleteGameDeadTeamA->text, std::to_string(placed - m->TeamACount));
    EXPECT_EQ(GameManager::Instance().Prefab_to_Instantiate, nullptr);
    EXPECT_EQ(Time::timeScale(), 1.0f);

    // On to level 2 through the result screen's button.
    ASSERT_TRUE(UI::Click("NextLevelButton"));
    // The load asked for by the button needs frames to happen. From here on gc and m belong to the
    // old scene and must not be used; everything is looked up again.
    Step(2);
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 2);
    EXPECT_EQ(GameObject::Find("GameLevels")->transform->GetChild(0)->gameObject->name, "Level_2");
    EXPECT_EQ(Spawner()->TeamA_Price->text, std::to_string(LoadLevelContent(2).cash));
}

TEST_F(SceneTest, LostLevelPaysHalfSavesAndShowsTheReason) {
    ZUV_GameController* gc = OpenLevel(1);
    ASSERT_NE(gc, nullptr);
    PickAndPlace(6, "Melee", 1);  // one peasant against two swordsmen
    ASSERT_TRUE(UI::Click("StartButton"));
    NPCManager* m = NPCManager::Instance();
    ASSERT_TRUE(RunUntil([&] { return m->TeamBCount == 0 || m->TeamACount == 0; }, 120));
    ASSERT_EQ(m->TeamACount, 0);
    ASSERT_TRUE(RunUntil([&] { return Shown(gc->Game_Elements.LevelFailed); }, 15));
    // The status is compared as a string, so the spelling "Loose" is part of what the game relies
    // on.
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
    EXPECT_EQ(SaveData::Current().Gems, 50);
    EXPECT_EQ(SavedFile().value("Gems", -1), 50);  // saved at once, not at some later save
    // Losing pays half of the 100 gems for a win but must not unlock the next level.
    EXPECT_EQ(SaveData::Current().Level, 1);
    EXPECT_EQ(TextOf(gc->RewardText_fail), "+50");
    EXPECT_EQ(TextOf(gc->Game_Elements.GameOverText), "你的军队全军覆没！");
    EXPECT_TRUE(Shown(m->BattleLoose));
    EXPECT_EQ(m->FailGameTotalTeamA->text, "1");
    EXPECT_EQ(m->FailGameDeadTeamA->text, "1");
    EXPECT_EQ(m->FailGameTotalTeamB->text, std::to_string(LoadLevelContent(1).teamB.size()));

    // Reinforcements: the level comes back with five more places.
    ASSERT_TRUE(UI::Click("Reinforcements"));
    Step(2);
    ASSERT_NE(Spawner(), nullptr);
    EXPECT_EQ(Spawner()->TeamA_Members->text, Members(0, 1, 5));
    EXPECT_EQ(Spawner()->TeamA_Price->text, std::to_string(LoadLevelContent(1).cash));
    // The request for reinforcements is used up by the reopened level, and the old defeat is
    // cleared with it, so neither carries over into the new attempt.
    EXPECT_FALSE(SDKManager::GetInstance()->Zhiyuan);
    EXPECT_TRUE(GameManager::Instance().GameStatus.empty());
}

TEST_F(SceneTest, FinishingShotSlowsTimeLocksControlsAndDelaysThePanel) {
    ZUV_GameController* gc = OpenLevel(1);
    ASSERT_NE(gc, nullptr);
    PickAndPlace(4, "Ranged", 1);
    PickAndPlace(0, "Ranged", 2);
    ASSERT_TRUE(UI::Click("StartButton"));
    NPCManager* m = NPCManager::Instance();
    // Taken before the battle ends, because the finishing shot switches this camera off and a
    // lookup by tag could then miss it.
    GameObject* mainCam = GameObject::FindWithTag("MainCamera");
    ASSERT_TRUE(RunUntil([&] { return m->TeamBCount == 0 || m->TeamACount == 0; }, 120));
    ASSERT_EQ(m->TeamBCount, 0);
    // Both clocks are read on the frame the last enemy fell; the durations below are measured from
    // here.
    const double deathReal = Time::unscaledTime();
    const double deathScaled = Time::time();
    auto* controls = GameObject::Find("Controls")->GetComponent<CanvasGroup>();
    EXPECT_EQ(Time::timeScale(), 0.2f);
    EXPECT_FALSE(mainCam->activeSelf());
    EXPECT_FALSE(controls->interactable);
    EXPECT_FALSE(controls->blocksRaycasts);
    EXPECT_TRUE(GameObject::Find("ActionCam") != nullptr);

    ASSERT_TRUE(RunUntil([&] { return Time::timeScale() == 1.0f; }, 10));
    // The shot lasts 4 seconds of unscaled time, which at a scale of 0.2 is 4.0 * 0.2 = 0.8
    // seconds of game time. The 0.05 allowed on the unscaled clock is three frames.
    EXPECT_NEAR(Time::time() - deathScaled, 0.8, 0.02);
    EXPECT_NEAR(Time::unscaledTime() - deathReal, 4.0, 0.05);
    EXPECT_TRUE(mainCam->activeSelf());
    EXPECT_TRUE(controls->interactable);
    EXPECT_EQ(GameObject::Find("ActionCam"), nullptr);  // the rig is off again

    ASSERT_TRUE(RunUntil([&] { return Shown(m->BattleCompleted); }, 5));
    // The panel follows 0.2 seconds after time is back to normal, 4.0 + 0.2 from the death.
    EXPECT_NEAR(Time::unscaledTime() - deathReal, 4.2, 0.05);
}

TEST_F(SceneTest, PlacementCameraWaitsGlidesThenPansInsideItsBox) {
    OpenLevel(1);
    GameObject* cam = GameObject::FindWithTag("MainCamera");
    auto* placement = cam->GetComponent<PlacementCamera>();
    const Vector3 start = cam->transform->position();
    Input::SetAxis("Horizontal", 1);  // ignored until the glide is over
    // After 1.9 seconds the camera must not have moved; at 2.4 it is gliding, with
    // startTransformation still false; at 4.4 the flag is true, which means the glide is over and
    // input counts.
    RunSeconds(1.9f);
    EXPECT_EQ(cam->transform->position(), start);
    RunSeconds(0.5f);
    EXPECT_NE(cam->transform->position(), start);
    EXPECT_FALSE(placement->startTransformation);
    RunSeconds(2.0f);
    EXPECT_TRUE(placement->startTransformation);
    RunSeconds(120);  // far past the box's edge towards -X
    EXPECT_NEAR(cam->transform->position().x, placement->xMinLimit, 1e-3);
    Input::SetAxis("Horizontal", 0);
    Input::SetAxis("Vertical 3", 1);  // the dolly is not held by the box
    RunSeconds(100);
    Vector3 p = cam->transform->position();
    // Either axis may be the one that leaves the box first, depending on the camera's angle, so
    // one of the two is enough.
    EXPECT_TRUE(p.y < placement->yMinLimit || p.z < placement->zMinLimit) << ToString(p);
    Input::SetAxis("Vertical 3", 0);
}

TEST_F(SceneTest, BattleStartSwapsToTheFreeCameraWhichStaysInItsBox) {
    OpenLevel(1);
    PickAndPlace(0, "Ranged", 1);
    ASSERT_TRUE(UI::Click("StartButton"));
    GameObject* cam = GameObject::FindWithTag("MainCamera");
    auto* free = cam->GetComponent<CameraMovement>();
    // No frame is stepped after the click: the swap of the two camera scripts has to happen inside
    // the button's handler.
    EXPECT_TRUE(free->enabled());
    EXPECT_FALSE(cam->GetComponent<PlacementCamera>()->enabled());
    EXPECT_TRUE(GameObject::Find("PauseButton") != nullptr);
    Input::SetAxis("Vertical 1", 1);
    Input::SetAxis("Mouse X", 1);
    // Moving while turning pushes the camera in changing directions, so more than one side of the
    // box can come into play.
    RunSeconds(3);
    Input::SetAxis("Vertical 1", 0);
    Input::SetAxis("Mouse X", 0);
    Vector3 p = cam->transform->position();
    EXPECT_GE(p.x, free->xMinLimit);
    EXPECT_LE(p.x, free->xMaxLimit);
    EXPECT_GE(p.z, free->zMinLimit);
    EXPECT_LE(p.z, free->zMaxLimit);
}

TEST_F(SceneTest, ExtraCashAddsTheLevelBonus) {
    OpenLevel(3);
    ASSERT_TRUE(UI::Click("addLevelCrash"));
    // The fixture has no ad channel, so the reward is paid during the click and the new sum of
    // level cash plus 100 shows without another frame.
    EXPECT_EQ(Spawner()->TeamA_Price->text, std::to_string(LoadLevelContent(3).cash + 100));
    EXPECT_TRUE(Debug::Contains("addcoin"));
}

TEST_F(SceneTest, SandboxOpensWithoutTheLevelsArmy) {
    ZUV_GameController* gc = OpenLevel(1, true);
    ASSERT_NE(gc, nullptr);
    Step();
    EXPECT_EQ(NPCManager::Instance()->TeamBCount, 0);
    // The opposite of a normal level: here the player places team B too, so its grid must stay.
    EXPECT_NE(GameObject::FindWithTag("TeamB"), nullptr);
    EXPECT_EQ(TextOf(gc->Game_Elements.InstructionText), "沙盒模式");
    EXPECT_EQ(GameObject::Find("addLevelCrash"), nullptr);
    EXPECT_TRUE(Shown(gc->Sandbox));
    EXPECT_FALSE(Shown(gc->LevelEnd));
}

TEST_F(SceneTest, LevelOutsideTheTableReturnsToLevelSelection) {
    // The numbers just below and just above the table. The controller OpenLevel returns is not
    // used, because the scene is left again.
    for (int level : {0, 21}) {
        OpenLevel(level);
        Step();
        // LevelSelection is an empty scene registered by the fixture, so its name is all there is
        // to check.
        EXPECT_EQ(SceneManager::GetActiveScene().name, "LevelSelection") << level;
        EXPECT_TRUE(Debug::Contains("is not in the level table")) << level;
    }
}

TEST_F(SceneTest, PauseMenuKeepsTheGraphicsSettings) {
    OpenLevel(1);
    PickAndPlace(0, "Ranged", 1);
    ASSERT_TRUE(UI::Click("StartButton"));
    Step();
    ASSERT_TRUE(UI::Click("PauseButton"));
    EXPECT_EQ(Time::timeScale(), 0.0f);
    auto* slider = GameObject::Find("QualitySlider")->GetComponent<Slider>();
    EXPECT_EQ(slider->value(), 1.0f);  // the saved step
    slider->SetValue(2);
    // The slider's steps are not the engine's levels: step 2 selects quality level 4, while the
    // save file keeps the step itself.
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 4);
    EXPECT_EQ(SavedFile().value("qualitysetting", -1), 2);
    ASSERT_TRUE(UI::Click("PostprocessingToggle"));
    // The toggle has to end up true; the fallback of false makes a missing key fail as well.
    EXPECT_EQ(SavedFile().value("Postprocessing", false), !false);
    ASSERT_TRUE(UI::Click("ResumeButton"));
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(GameObject::Find("PauseMenu"), nullptr);
}

}  // namespace
}  // namespace level_test
