#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/physics/terrain.h"
#include "engine/view/camera.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_enums.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_movement.h"
#include "game/battle/spawn_unit.h"
#include "game/cameras/camera_movement.h"
#include "game/cameras/placement_camera.h"
#include "game/scenes/battlefield.h"
#include "game/scenes/gameplay_parts.h"
#include "game/scenes/gameplay_scene.h"
#include "game/session/game_constants.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"

namespace game {

using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

namespace gameplay {

// Sets only the name and the colour; all other material properties keep their defaults.
engine::Material Mat(const std::string& name, engine::Color c) {
    engine::Material m;
    m.name = name;
    m.color = c;
    return m;
}

// Makes an empty object that stores a view as a transform. The position is set first because
// LookAt works out the rotation from where the object stands.
GameObject* Marker(const std::string& name, Transform* parent, Vector3 pos, Vector3 lookAt) {
    GameObject* g = engine::CreateGameObject(name, parent);
    g->transform->SetPosition(pos);
    g->transform->LookAt(lookAt);
    return g;
}

// ------------------------------------------------------------ the world

void BuildField(NPCManager* manager) {
    GameObject* ground = engine::CreateGameObject("Ground");
    ground->SetLayer(kBuryLayer);
    auto* box = ground->AddComponent<engine::BoxCollider>();
    box->SetSize(kGroundSize);
    box->SetCenter({0, -0.5f, 0});
    // The navigation surface uses the same size and centre as the collider, so the walkable area
    // matches the ground that physics sees. Change them together.
    auto* surface = ground->AddComponent<engine::NavSurface>();
    surface->size = kGroundSize;
    surface->center = {0, -0.5f, 0};
    // A shaped field brings its own ground and scenery; otherwise the plane.
    const GameManager& session = GameManager::Instance();
    // The session decides which field the level gets, so its level and sandbox flag must be set
    // before this runs. The result tells whether a shaped field was built.
    bool shaped = BuildBattlefield(ground, FieldOfLevel(session.CurrentLevel, session.Sandbox));
    auto* floor = ground->AddComponent<engine::MeshRenderer>();
    floor->mesh = "plane";
    floor->size = kGroundSize;
    floor->material = Mat("Grass", {0.36f, 0.52f, 0.28f, 1});
    // The plane's renderer is always added and merely switched off under a shaped field, while the
    // box collider above stays in place in both cases.
    floor->SetEnabled(!shaped);

    // Scenery at the edges: drawn only, no obstacle for the armies.
    GameObject* scenery = engine::CreateGameObject("Scenery");
    // The shaped test in the loop condition skips all trees on a shaped field. Otherwise x runs
    // from -66 to 66 in steps of 12, with a tree at both z edges, which makes 24.
    for (int i = 0; i < 12 && !shaped; ++i) {
        float x = -66.0f + 12.0f * static_cast<float>(i);
        for (float z : {-48.0f, 48.0f}) {
            GameObject* tree = engine::CreateGameObject("Tree", scenery->transform);
            tree->transform->SetPosition({x, 0, z});
            auto* trunk = tree->AddComponent<engine::MeshRenderer>();
            trunk->mesh = "cone";
            trunk->size = {3, 7, 3};
            // Half the height of 7 lifts the cone so that its base, not its middle, rests at y =
            // 0.
            trunk->offset = {0, 3.5f, 0};
            trunk->material = Mat("Pine", {0.16f, 0.34f, 0.18f, 1});
        }
    }

    for (int team = 0; team < 2; ++team) {
        GameObject* grid = engine::CreateGameObject(team == 0 ? "GridA" : "GridB");
        grid->tag = team == 0 ? "TeamA" : "TeamB";
        grid->transform->SetPosition(team == 0 ? kGridACenter : kGridBCenter);
        auto* gb = grid->AddComponent<engine::BoxCollider>();
        // A trigger detects what is inside it without pushing it out, so units can stand and walk
        // within the grid.
        gb->SetTrigger(true);
        gb->SetSize(kGridSize);
        auto* look = grid->AddComponent<engine::MeshRenderer>();
        look->mesh = "plane";
        // The coloured plane takes its extent from the collider's size, so the visible area is the
        // area that counts for placement.
        look->size = {kGridSize.x, 1, kGridSize.z};
        look->castShadows = false;
        look->material =
            team == 0 ? Mat("GridA", {0.3f, 0.5f, 1.0f, 0.35f}) : Mat("GridB", {1.0f, 0.35f, 0.3f, 0.35f});
        (team == 0 ? manager->GridA : manager->GridB) = grid;
    }
}

Cameras BuildCameras() {
    Cameras c;
    // Close enough that units read as figures: the placement view over the
    // player's grid, the battle view over both armies.
    GameObject* placementStart = Marker("PlacementStart", nullptr, {10, 24, 36}, {14, 0, 0});
    // The battle view's direction; how far back it stands the armies decide
    // when the battle starts (the free camera frames them).
    GameObject* battleStart = Marker("BattleStart", nullptr, {0, 22, 30}, {0, 0, 0});

    c.main = engine::CreateGameObject("Main Camera");
    c.main->tag = "MainCamera";
    // The opening glide only settles the view: it starts a little behind the
    // placement view, looking the same way, so a tap made while it runs lands
    // near where the player aimed.
    c.main->transform->SetPosition(placementStart->transform->position() + Vector3{0, 2.5f, 4});
    c.main->transform->SetRotation(placementStart->transform->rotation());
    c.main->AddComponent<engine::Camera>();
    c.main->AddComponent<engine::AudioListener>();
    auto* placement = c.main->AddComponent<PlacementCamera>();
    placement->StartPos = placementStart->transform;
    placement->xMinLimit = -40;
    placement->xMaxLimit = 40;
    placement->yMinLimit = 10;
    placement->yMaxLimit = 60;
    placement->zMinLimit = 20;
    placement->zMaxLimit = 80;
    placement->totaltime = 2;
    // Desktop speeds: metres per second at a full axis, Shift for faster.
    placement->MoveSpeed = 20;
    placement->DampTime = 6;
    placement->FastFactor = 2.5f;
    auto* free = c.main->AddComponent<CameraMovement>();
    free->MoveSpeed = 20;
    free->RotateSpeed = 120;  // degrees per second at a full look axis
    free->DampTime = 10;
    free->FastFactor = 2.5f;
    free->DollySpeed = 25;
    free->StartPos = battleStart->transform;
    free->FrameArmies = true;
    free->xMinLimit = -60;
    free->xMaxLimit = 60;
    free->yMinLimit = 4;
    free->yMaxLimit = 60;
    free->zMinLimit = -55;
    free->zMaxLimit = 70;
    free->SetEnabled(false);  // the layout switch turns it on at battle start
    c.mainEffect = c.main->AddComponent<engine::PostProcessVolume>();
    c.mainEffect->SetEnabled(false);

    c.rig = engine::CreateGameObject("ActionCam");
    GameObject* actionObj = engine::CreateGameObject("ActionCamera", c.rig->transform);
    actionObj->transform->SetLocalPosition({7, 5, 9});
    actionObj->AddComponent<engine::Camera>()->depth = 1;
    actionObj->AddComponent<engine::AudioListener>();
    c.action = actionObj->AddComponent<ActionCamera>();
    c.action->MainCameraObj = c.main;
    c.action->ActionObj = c.rig;
    c.actionEffect = actionObj->AddComponent<engine::PostProcessVolume>();
    c.actionEffect->SetEnabled(false);
    c.rig->SetActive(false);
    return c;
}

// The current level's army: copies of the catalogue templates, with the
// catalogue's stats at their upgrade level, set before they initialise.
void BuildLevelArmy(const LevelContent& level, Transform* parent) {
    // The same label goes along with every unit of the level; level number 3 gives "Level_3".
    const std::string who = "Level_" + std::to_string(level.number);
    for (const LevelUnit& u : level.teamB) {
        // The level gives a spot on the plane; the unit stands on the field there.
        Vector3 at = u.position + Vector3{0, engine::TerrainField::GroundAt(u.position.x, u.position.z), 0};
        // The ground height is added to the level's own y: a unit listed at y = 0 over ground 2
        // high spawns at y = 2. All units start turned 90 degrees about the vertical axis. An
        // empty list spawns nothing.
        SpawnCatalogueUnit({u.id, u.upgrade, NPCTeams::TeamB, at, engine::Quaternion::Euler(0, 90, 0)},
                           parent, who);
    }
}

}  // namespace gameplay

// Answers from the constants that also place GridA, so it works without a loaded scene and the box
// matches that grid's collider.
PlacementArea TeamAPlacementArea() {
    return {gameplay::kGridACenter, gameplay::kGridSize};
}

}  // namespace game
