#include "game/scenes/battle_test_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/launch_options.h"
#include "engine/host/script_hooks.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/pool.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/battle/active_deactive_battle_started.h"
#include "game/battle/battle_trial.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_movement.h"
#include "game/battle/register_battle.h"
#include "game/battle/spawn_unit.h"
#include "game/cameras/placement_camera.h"
#include "game/scenes/gameplay_parts.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/front_end_session.h"
#include "game/session/game_constants.h"
#include "game/session/game_meta.h"
#include "game/session/graphics_settings.h"
#include "game/session/save_data.h"

namespace game {

namespace {
int& UnitsOverride() {
    struct UnitsOverridePart {
        int n = 0;
    };
    return engine::Context::Current().Part<UnitsOverridePart>().n;
}

bool& ArmiesOn() {
    struct ArmiesOnPart {
        bool on = true;
    };
    return engine::Context::Current().Part<ArmiesOnPart>().on;
}

constexpr float kSpacing = 2.5f;
constexpr float kGap = 12.0f;  // half the distance between the two fronts

engine::Material Mat(const std::string& name, engine::Color c) {
    engine::Material m;
    m.name = name;
    m.color = c;
    return m;
}

}  // namespace

std::vector<int>& KindsOverride() {
    struct KindsOverridePart {
        std::vector<int> kinds{};
    };
    return engine::Context::Current().Part<KindsOverridePart>().kinds;
}

const std::vector<int>& BattleTestKinds() {
    // Every row of the catalogue, the first fourteen a mix of every era and
    // weapon (Swordsman, Archer, Rifleman, Mage, Catapult, Light Tank, Heavy
    // Tank, Kamikaze, Mage Tower, Phoenix, Giant, Knight, Dark Knight, Archmage)
    // so that a small demo still shows them all.
    static const std::vector<int> kinds = {7, 0, 4, 22, 17, 18, 19, 23, 24, 34, 25, 10, 30, 32, 29, 1,  2, 3,
                                           5, 6, 8, 9,  11, 12, 13, 14, 15, 16, 20, 21, 26, 27, 28, 31, 33};
    // An empty override means the whole catalogue, so the result is never empty and callers may
    // take an index modulo its size. The reference follows later calls to SetBattleTestKinds; do
    // not hold it across one.
    return KindsOverride().empty() ? kinds : KindsOverride();
}

void SetBattleTestKinds(std::vector<int> kinds) {
    // Takes effect at the next build of the scene; units already placed stay as they are.
    KindsOverride() = std::move(kinds);
}

void SetBattleTestArmies(bool on) {
    ArmiesOn() = on;
}

void SetBattleTestUnits(int perTeam) {
    // Zero or a negative number clears the override and brings back the launch option or the
    // default.
    UnitsOverride() = std::max(0, perTeam);
}

int BattleTestUnits() {
    // The first positive value wins: the override, then the launch option, then the default.
    if (UnitsOverride() > 0) return UnitsOverride();
    if (engine::Launch().units > 0) return engine::Launch().units;
    return kBattleTestDefaultUnits;
}

void BuildBattleTestScene() {
    const int perTeam = BattleTestUnits();
    const int cols = std::max(4, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(perTeam)) * 1.6f)));
    const int rows = (perTeam + cols - 1) / cols;
    const float half = std::max(cols * kSpacing * 0.5f, kGap + rows * kSpacing) + 15.0f;

    // The field: walkable, the surface turrets are buried in.
    engine::GameObject* ground = BuildTrialGround(half);
    auto* floor = ground->AddComponent<engine::MeshRenderer>();
    floor->mesh = "plane";
    floor->size = {half * 2, 1, half * 2};
    // The green of the open ground around it, so the floor shows no edge.
    floor->material = Mat("Grass", {0.37f, 0.52f, 0.3f, 1});

    engine::GameObject* poolObj = engine::CreateGameObject("Projectiles");
    poolObj->AddComponent<engine::SpawnPool>()->poolName = "Projectiles";

    engine::GameObject* camObj = engine::CreateGameObject("Main Camera");
    camObj->tag = "MainCamera";
    camObj->AddComponent<engine::Camera>();
    camObj->AddComponent<engine::AudioListener>();
    camObj->transform->SetPosition({0, half * 0.8f, -half * 1.1f});
    camObj->transform->LookAt(engine::Vector3::zero());
    // Camera input: the placement camera's pan (WASD, arrows) and dolly (Q/E,
    // the wheel), from this view. Not the battle's free camera: its shake draws
    // on the battle's random stream, and a camera must not change the battle.
    engine::GameObject* view = engine::CreateGameObject("BattleStart");
    view->transform->SetPosition(camObj->transform->position());
    view->transform->SetRotation(camObj->transform->rotation());
    auto* fly = camObj->AddComponent<PlacementCamera>();
    fly->StartPos = view->transform;
    fly->DelayMovement = 0;
    fly->totaltime = 0.1f;
    fly->MoveSpeed = 20;
    fly->DampTime = 6;
    fly->FastFactor = 2.5f;
    fly->xMinLimit = fly->zMinLimit = -half * 1.5f;
    fly->xMaxLimit = fly->zMaxLimit = half * 1.5f;
    fly->yMinLimit = 3;
    fly->yMaxLimit = std::max(60.0f, half * 1.5f);
    // The saved quality, as every other scene applies it; only in a window,
    // so headless runs never create a save file.
    if (!engine::Launch().headless) {
        InitializeFrontEndSessionIfNeeded();
        engine::CreateGameObject("GraphicsSettings")
            ->AddComponent<GraphicsSettings>()
            ->value(SaveData::Current().qualitysetting);
    }

    engine::GameObject* rig = engine::CreateGameObject("ActionCam");
    engine::GameObject* actionCam = engine::CreateGameObject("ActionCamera", rig->transform);
    actionCam->transform->SetLocalPosition({0, 4, -8});
    actionCam->AddComponent<engine::Camera>()->depth = 1;
    rig->SetActive(false);

    engine::GameObject* canvasObj = widgets::FittedCanvas();
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    engine::GameObject* placementPanel = widgets::Stretched("PlacementPanel", canvasObj->transform);
    auto* placementGroup = placementPanel->AddComponent<engine::CanvasGroup>();
    engine::GameObject* battlePanel = widgets::Stretched("BattlePanel", canvasObj->transform);
    auto* battleGroup = battlePanel->AddComponent<engine::CanvasGroup>();
    battleGroup->alpha = 0;
    battleGroup->interactable = false;
    battleGroup->blocksRaycasts = false;
    engine::GameObject* pause = widgets::Stretched("Pause", battlePanel->transform);
    pause->SetActive(false);
    // A window's player starts the demo with its own button (a headless run
    // starts it by itself).
    widgets::ButtonAt("StartButton", placementPanel->transform, {1, 0}, {-140, 70}, {220, 80}, "开战", [] {
        if (NPCManager* m = NPCManager::Instance()) m->StartBattle();
    });

    engine::GameObject* managerObj = engine::CreateGameObject("BattleManager");
    auto* manager = managerObj->AddComponent<NPCManager>();
    auto* layout = managerObj->AddComponent<ActiveDeactiveBattleStarted>();
    // The placement layout is the one hidden at the start.
    layout->BattlePanel = placementGroup;
    layout->OtherPanel = battleGroup;
    manager->Reference = layout;
    manager->camm = rig;
    manager->Pause = pause;
    // Each side's count under its name, on a plate of its colour.
    for (int team = 0; team < 2; ++team) {
        const float x = team == 0 ? 125.0f : -125.0f;
        const engine::Vector2 corner{team == 0 ? 0.0f : 1.0f, 1};
        widgets::Frame(
            team == 0 ? "TeamAPlate" : "TeamBPlate", canvasObj->transform, corner, {x, -57}, {250, 100},
            team == 0 ? engine::Color{0.08f, 0.14f, 0.36f, 0.7f} : engine::Color{0.36f, 0.08f, 0.08f, 0.7f});
        widgets::LabelAt(team == 0 ? "TeamACaption" : "TeamBCaption", canvasObj->transform, corner, {x, -36},
                         {200, 36}, team == 0 ? "我方" : "敌方", widgets::kSmallText);
        engine::Text* count =
            widgets::LabelAt(team == 0 ? "TeamACountText" : "TeamBCountText", canvasObj->transform, corner,
                             {x, -78}, {200, 50}, "0", widgets::kBodyText);
        (team == 0 ? manager->TeamACountText : manager->TeamBCountText) = count;
    }
    gameplay::BuildStatistics(manager, canvasObj->transform);
    engine::GameObject* popUp = widgets::UIObject("PopUp", canvasObj->transform);
    widgets::Label("PopUpText", popUp->transform, {0, 0}, {700, 60}, "", widgets::kBodyText);
    popUp->transform->SetLocalScale(engine::Vector3::zero());
    popUp->SetActive(false);
    manager->info.PopUp = popUp;
    manager->info.Text = "两队都需要至少一个单位";
    manager->PlacingSound = {engine::AudioClips::Get("place_unit_1"),
                             engine::AudioClips::Get("place_unit_2")};
    const engine::Color blue{0.2f, 0.4f, 0.95f, 1}, red{0.9f, 0.2f, 0.2f, 1};
    for (int t = 0; t < 3; ++t) {
        auto type = static_cast<NPCTypes>(t);
        manager->TeamAMaterials.push_back({type, Mat(std::string("TeamA_") + ToString(type), blue)});
        manager->TeamBMaterials.push_back({type, Mat(std::string("TeamB_") + ToString(type), red)});
    }

    // Placement grids: kept for the layout switch; GridB is dropped outside sandbox.
    for (int team = 0; team < 2; ++team) {
        engine::GameObject* grid = engine::CreateGameObject(team == 0 ? "GridA" : "GridB");
        grid->tag = team == 0 ? "TeamA" : "TeamB";
        grid->transform->SetPosition(
            {0, 0.01f, team == 0 ? -(kGap + rows * kSpacing * 0.5f) : kGap + rows * kSpacing * 0.5f});
        auto* gb = grid->AddComponent<engine::BoxCollider>();
        gb->SetTrigger(true);
        gb->SetSize({cols * kSpacing, 0.02f, rows * kSpacing});
        (team == 0 ? manager->GridA : manager->GridB) = grid;
    }

    // The two armies, facing each other across the gap.
    const auto& kinds = BattleTestKinds();
    for (int team = 0; team < 2; ++team) {
        engine::GameObject* parent = engine::CreateGameObject(team == 0 ? "TeamAObjects" : "TeamBObjects");
        float dir = team == 0 ? -1.0f : 1.0f;
        engine::Quaternion facing = engine::Quaternion::Euler(0, team == 0 ? 0.0f : 180.0f, 0);
        for (int i = 0; i < perTeam && ArmiesOn(); ++i) {
            int row = i / cols, col = i % cols;
            engine::Vector3 p{(col - (cols - 1) * 0.5f) * kSpacing, 0, dir * (kGap + row * kSpacing)};
            // Mirror armies: the same kinds in the same places on both sides.
            int kind = kinds[static_cast<size_t>(i) % kinds.size()];
            SpawnCatalogueUnit({kind, 0, team == 0 ? NPCTeams::TeamA : NPCTeams::TeamB, p, facing},
                               parent->transform, "BattleTest");
        }
    }
    // Big armies trade some steering finesse for frame time (see the crowd
    // benchmark of the path finder for what each knob costs).
    engine::Navigation::SetCrowdSettings(engine::NavCrowdSettings::ForUnitCount(perTeam * 2));
    // The path finder's scene-load rebuild would do it at the end of the frame;
    // building now lets a test or a command start the battle at once.
    engine::Navigation::Build();
}

namespace {

bool ParseCount(const std::string& s, int& out) {
    std::optional<int> v = engine::ParseInt(s);
    // Text that is not a number and a number out of range fail alike, and `out` keeps its old
    // value.
    if (!v || *v < 1 || *v > 10000) return false;
    out = *v;
    return true;
}

bool CommandSpawn(const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
    int n = 0;
    if (args.size() != 1 || !ParseCount(args[0], n)) {
        error = "battle-spawn: expected a unit count per team from 1 to 10000";
        return false;
    }
    // Must come before the load, which reads the count. The override stays set afterwards, also
    // for later loads and even if this one fails.
    SetBattleTestUnits(n);
    // Loads within the call, so the scene's units exist when the frame below is stepped and can be
    // counted in the answer.
    if (!engine::SceneManager::LoadSceneNow(kBattleTestScene)) {
        error = "battle-spawn: could not build the battle test scene";
        return false;
    }
    // One frame so every unit initialises and registers.
    engine::ScriptHooks::StepFrame();
    NPCManager* m = NPCManager::Instance();
    // With no manager both counts are reported as 0 and the command still succeeds.
    answer = {{"TeamACount", m ? m->TeamACount : 0}, {"TeamBCount", m ? m->TeamBCount : 0}};
    return true;
}

}  // namespace

void RegisterBattleTestScene() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    engine::SceneManager::Register(kBattleTestScene, [] { BuildBattleTestScene(); });
    engine::ScriptHooks::RegisterCommand("battle-spawn", CommandSpawn);

    engine::ScriptHooks::HeadlessRun run;
    struct RunClock {
        double startedAt = 0;
    };
    run.begin = [] {
        double& startedAt = engine::Context::Current().Part<RunClock>().startedAt;
        startedAt = engine::Time::time();
        if (NPCManager* m = NPCManager::Instance()) m->StartBattle();
    };
    run.done = [] { return BattleOver(); };
    run.summary = [] {
        std::vector<std::string> lines;
        NPCManager* m = NPCManager::Instance();
        if (!m) return lines;
        const double startedAt = engine::Context::Current().Part<RunClock>().startedAt;
        lines.push_back("BattleTest: team A " + std::to_string(m->TeamACount) + "/" +
                        std::to_string(m->TeamATotal) + ", team B " + std::to_string(m->TeamBCount) + "/" +
                        std::to_string(m->TeamBTotal));
        char buf[160];
        std::snprintf(buf, sizeof buf, "%d units fell in %.1f s of battle (team A lost %d, team B lost %d)",
                      (m->TeamATotal - m->TeamACount) + (m->TeamBTotal - m->TeamBCount),
                      engine::Time::time() - startedAt, m->TeamATotal - m->TeamACount,
                      m->TeamBTotal - m->TeamBCount);
        lines.push_back(buf);
        if (m->BattleDrawn)
            lines.push_back(NPCManager::kDrawText);
        else if (BattleOver())
            lines.push_back(m->TeamBCount == 0 ? "Winner: team A" : "Winner: team B");
        else
            lines.push_back("No winner within the time limit; units left: team A " +
                            std::to_string(m->TeamACount) + ", team B " + std::to_string(m->TeamBCount));
        return lines;
    };
    // Long enough for the slowest demo battle (257 s over 100 seeds at the
    // default size), and for big ones about a second per unit a side (a
    // battle needs about a quarter of that: 233 s at 1,000, 480 s at 2,000).
    // A stall ends as a draw after a minute without damage.
    run.defaultSeconds = std::max(600.0, 1.0 * BattleTestUnits());
    engine::ScriptHooks::RegisterHeadlessRun(kBattleTestScene, run);
}

}  // namespace game
