/*
 * Builds the whole battle scene in one pass and wires its parts together by pointer. The level set
 * and all level contents are read first, then the battle manager and spawner, the field, the
 * cameras and the level controller with its tables are created. The screen comes late because it
 * takes the manager, spawner, controller and graphics settings; the groups it returns are then
 * handed back to the objects made earlier. The session decides which level gets its army and
 * whether this is a sandbox battle. Navigation is tuned and built last, when the scene's objects
 * are in place.
 */
#include "game/scenes/gameplay_scene.h"

#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/core/scene.h"
#include "engine/nav/nav.h"
#include "engine/services/pool.h"
#include "game/army/npc_spawner.h"
#include "game/battle/active_deactive_battle_started.h"
#include "game/battle/npc_enums.h"
#include "game/battle/npc_manager.h"
#include "game/cameras/camera_movement.h"
#include "game/cameras/placement_camera.h"
#include "game/scenes/battle_desktop_controls.h"
#include "game/scenes/gameplay_parts.h"
#include "game/session/game_manager.h"
#include "game/session/graphics_settings.h"
#include "game/session/scenes.h"
#include "game/session/sound_mix.h"
#include "game/session/zuv_game_controller.h"

namespace game {

using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Debug::LogError;
using engine::Debug::LogWarning;

// ------------------------------------------------------------ the builder

void BuildGamePlayScene() {
    ApplyStoredVolumes();
    using namespace gameplay;
    GameManager& session = GameManager::Instance();
    const LevelSetContent set = LoadLevelSetContent();
    std::vector<LevelContent> levels;
    // Level n ends up at index n - 1. Every level is loaded, not just the current one, because the
    // spawner and the controller both receive full tables.
    for (int n = 1; n <= set.PlayableLevels; ++n) levels.push_back(LoadLevelContent(n));

    GameObject* pool = engine::CreateGameObject("Projectiles");
    pool->AddComponent<engine::SpawnPool>()->poolName = "Projectiles";

    GameObject* managerObj = engine::CreateGameObject("BattleManager");
    auto* manager = managerObj->AddComponent<NPCManager>();
    auto* spawner = managerObj->AddComponent<NPCSpawner>();
    auto* layout = managerObj->AddComponent<ActiveDeactiveBattleStarted>();
    manager->Reference = layout;
    const engine::Color blue{0.2f, 0.4f, 0.95f, 1}, red{0.9f, 0.2f, 0.2f, 1};
    // Values 0 to 2 are cast straight to unit types, so a type with a higher value would get no
    // team material from this loop.
    for (int t = 0; t < 3; ++t) {
        auto type = static_cast<NPCTypes>(t);
        manager->TeamAMaterials.push_back({type, Mat(std::string("TeamA_") + ToString(type), blue)});
        manager->TeamBMaterials.push_back({type, Mat(std::string("TeamB_") + ToString(type), red)});
    }
    manager->PlacingSound = {engine::AudioClips::Get("place_unit_1"),
                             engine::AudioClips::Get("place_unit_2")};
    // Needs the manager, since the field also puts unit materials on it.
    BuildField(manager);

    // Combines three layers into one mask: layer 0 and the layers of both teams.
    spawner->Mask =
        engine::LayerMask::Of(0) | engine::LayerMask::Of(kTeamALayer) | engine::LayerMask::Of(kTeamBLayer);
    spawner->sandboxNumberTeamA = set.sandboxNumberTeamA;
    spawner->sandboxNumberTeamB = set.sandboxNumberTeamB;
    // The two lists run in parallel, with level n at index n - 1 in both. A level whose asset was
    // not found adds its entries too, so the ones after it do not shift.
    for (const LevelContent& l : levels) {
        spawner->LevelCash.push_back(l.cash);
        spawner->LevelSpawnNumber.push_back(l.unitCap);
    }
    spawner->TeamAObjects = engine::CreateGameObject("TeamAObjects")->transform;
    spawner->TeamBObjects = engine::CreateGameObject("TeamBObjects")->transform;

    Cameras cams = BuildCameras();
    manager->camm = cams.rig;
    // Both components are looked up on the main camera, so BuildCameras has to run first and must
    // have added them there.
    layout->cam = cams.main->GetComponent<PlacementCamera>();
    layout->control = cams.main->GetComponent<CameraMovement>();

    // The level controller and its level table.
    GameObject* gcObj = engine::CreateGameObject("ZUV_GameController");
    gcObj->tag = "GameController";
    auto* graphics = gcObj->AddComponent<GraphicsSettings>();
    auto* gc = gcObj->AddComponent<ZUV_GameController>();
    gc->PreviousScene = Scenes::MainMenu;
    // All levels share this scene, so the next scene is this one again; the session's CurrentLevel
    // picks the level while it is being built.
    gc->NextScene = Scenes::GamePlay;
    gc->PlayableLevels = set.PlayableLevels;
    gc->ReasonBased = set.ReasonBased;
    gc->States = set.States;
    gc->GameWinDelay = set.GameWinDelay;
    gc->GameLooseDelay = set.GameLooseDelay;
    gc->GraphicsSettings = graphics;
    gc->effectMainCamera = cams.mainEffect;
    gc->effectActionCamera = cams.actionEffect;

    // Player slots: a commander's banner each, shown at the level's spawn point.
    GameObject* players = engine::CreateGameObject("Players");
    // Sized before the loop because the slots are filled by index, not appended.
    gc->Players.resize(kPlayerSlots);
    for (int i = 0; i < kPlayerSlots; ++i) {
        GameObject* banner = engine::CreateGameObject("Player_" + std::to_string(i + 1), players->transform);
        auto* pole = banner->AddComponent<engine::MeshRenderer>();
        pole->mesh = "cylinder";
        pole->size = {0.3f, 6, 0.3f};
        // Half the pole's height of 6, so a mesh centred on its origin stands from 0 to 6 instead
        // of sinking halfway into the ground.
        pole->offset = {0, 3, 0};
        pole->material = Mat("Pole", {0.45f, 0.33f, 0.2f, 1});
        GameObject* flag = engine::CreateGameObject("Flag", banner->transform);
        flag->transform->SetLocalPosition({0, 5.2f, 1.1f});
        auto* cloth = flag->AddComponent<engine::MeshRenderer>();
        cloth->size = {0.1f, 1.4f, 2.0f};
        // Red rises by 0.12 per slot, from 0.2 for the first banner to 0.8 for the sixth, so each
        // slot has its own shade. More slots would have to keep it at 1 or below.
        cloth->material = Mat("Banner", {0.2f + 0.12f * static_cast<float>(i), 0.35f, 0.9f, 1});
        banner->SetActive(false);
        gc->Players[static_cast<size_t>(i)].PlayerObject = banner;
    }

    // The level table. The current level's object comes first under
    // "GameLevels" (extra cash reads the level number from it); every level's
    // object starts hidden and the controller shows the current one.
    GameObject* gameLevels = engine::CreateGameObject("GameLevels");
    GameObject* spawnPoints = engine::CreateGameObject("SpawnPoints");
    const int current = session.CurrentLevel;
    // False for a current level of 0 or one past the table. No level object is made up front then,
    // and the table loop creates them all itself.
    const bool inTable = current >= 1 && current <= static_cast<int>(levels.size());
    if (inTable) {
        GameObject* obj = engine::CreateGameObject("Level_" + std::to_string(current), gameLevels->transform);
        // Hidden before the army is added, so the units are created under an inactive parent.
        obj->SetActive(false);
        // A sandbox battle keeps the level object but leaves it without the level's army.
        if (!session.Sandbox) BuildLevelArmy(levels[static_cast<size_t>(current - 1)], obj->transform);
    }
    gc->Levels.resize(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelContent& l = levels[i];
        Level_Data& d = gc->Levels[i];
        const int number = static_cast<int>(i) + 1;
        // The current level reuses the object made above instead of getting a second one. With
        // level 3 current, the children run Level_3, Level_1, Level_2, Level_4 and so on.
        // GetChild(0) is reached only when the current level is in the table, so that child
        // exists.
        GameObject* obj = number == current ? gameLevels->transform->GetChild(0)->gameObject
                                            : engine::CreateGameObject("Level_" + std::to_string(number),
                                                                       gameLevels->transform);
        obj->SetActive(false);
        d.LevelObject = obj;
        // Works out to x = 24 + 14 + 3 = 41 and z = 18 - 2 = 16, just behind team A's grid near
        // one corner and facing the middle of the field. It is the same place for every level.
        GameObject* spawn = Marker("SpawnPoint_" + std::to_string(number), spawnPoints->transform,
                                   kGridACenter + Vector3{kGridSize.x * 0.5f + 3, 0, kGridSize.z * 0.5f - 2},
                                   Vector3{0, 0, 0});
        d.PrimaryPlayer.PlayerIndex = l.primaryPlayer;
        d.PrimaryPlayer.SpawnPoint = spawn->transform;
        d.EnableSecondarySpawns = l.enableSecondarySpawns;
        for (size_t k = 0; k < l.secondaryPlayers.size(); ++k) {
            // Secondary spawns share x = 41 but start at the opposite corner and step 4 units
            // towards the primary one: z is -16, -12, -8 and so on.
            GameObject* s2 =
                Marker("SecondarySpawn_" + std::to_string(number) + "_" + std::to_string(k + 1),
                       spawnPoints->transform,
                       kGridACenter + Vector3{kGridSize.x * 0.5f + 3, 0, -kGridSize.z * 0.5f + 2 + 4.0f * k},
                       Vector3{0, 0, 0});
            d.SecondaryPlayers.push_back({l.secondaryPlayers[k], s2->transform});
        }
        for (const std::string& text : l.instructions) d.Objectives.push_back({nullptr, text});
        d.isTimeBased = l.isTimeBased;
        d.Minutes = l.minutes;
        d.Seconds = l.seconds;
        d.GiveReward = l.giveReward;
        d.RewardLevels = l.rewardLevels;
    }

    // Sound: the effect player's parent, the music and the countdown warning.
    GameObject* sfx = engine::CreateGameObject("SFXController");
    sfx->transform->SetPosition({0, 10, 30});
    GameObject* music = engine::CreateGameObject("BGMusic", sfx->transform);
    auto* musicSource = music->AddComponent<engine::AudioSource>();
    musicSource->clip = engine::AudioClips::Get("bg_battle");
    musicSource->loop = true;
    musicSource->volume = 0.6f;
    gc->SFX_Elements.BGMusicLoops.push_back(music);
    GameObject* countDown = engine::CreateGameObject("CountDown", sfx->transform);
    auto* beep = countDown->AddComponent<engine::AudioSource>();
    beep->clip = engine::AudioClips::Get("countdown_beep");
    beep->loop = true;
    // Left inactive so the looping beep does not sound from the start; the controller gets the
    // object, not the audio source.
    countDown->SetActive(false);
    gc->SFX_Elements.CountDown = countDown;
    gc->SFX_Elements.LevelCompleteSFX = engine::AudioClips::Get("level_complete");
    gc->SFX_Elements.LevelFailedSFX = engine::AudioClips::Get("level_failed");

    ScreenLayout screen = BuildScreen(manager, spawner, gc, graphics);
    // The field names mislead: BattlePanel receives the placement group and OtherPanel the battle
    // group.
    layout->BattlePanel = screen.placementGroup;
    layout->OtherPanel = screen.battleGroup;
    manager->Pause = screen.pause;
    cams.action->PlayerControls = screen.controls;
    // Has to follow the screen and the cameras, as it is given the canvas, the controls group and
    // the main camera.
    BuildBattleDesktopControls(
        {screen.canvas->transform, screen.controls->gameObject->transform, cams.main, manager, gc});

    // The crowd is tuned to the battle's size: the level's army (or the sandbox
    // armies) and at most as many placed units as the level allows.
    int expectedUnits = set.sandboxNumberTeamA + set.sandboxNumberTeamB;
    // A level with 30 enemy units and a cap of 25 gives 55. In a sandbox battle, or when the
    // current level is not in the table, the sum of the two sandbox numbers stands.
    if (!session.Sandbox && inTable) {
        const LevelContent& l = levels[static_cast<size_t>(current - 1)];
        expectedUnits = static_cast<int>(l.teamB.size()) + l.unitCap;
    }
    engine::Navigation::SetCrowdSettings(engine::NavCrowdSettings::ForUnitCount(expectedUnits));
    // The path finder would rebuild at the end of the frame; building now lets
    // the level's army find its way from the first frame.
    engine::Navigation::Build();
}

}  // namespace game
