// What the parts of the "GamePlay" builder share: the field's layout and the
// pieces the builder puts together (the world, the screen).
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/renderer.h"
#include "engine/ui/ui.h"
#include "game/cameras/camera_movement.h"
#include "game/scenes/gameplay_scene.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace game {

class GraphicsSettings;
class NPCManager;
class NPCSpawner;
class ZUV_GameController;

namespace gameplay {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;

// ------------------------------------------------------------ layout

// The battlefield: team A on +X facing -X (placement turns units to -90),
// team B on -X. The main camera looks down the field from +Z.
const Vector3 kGridACenter{24, 0.05f, 0};
const Vector3 kGridSize{28, 0.1f, 36};
const Vector3 kGridBCenter{-24, 0.05f, 0};
const Vector3 kGroundSize{150, 1, 110};

constexpr int kPlayerSlots = 6;  // one per epic unit the store can start a level with

engine::Material Mat(const std::string& name, engine::Color c);
// An empty object at `pos` looking at `lookAt`: a camera stop or a spawn point.
GameObject* Marker(const std::string& name, Transform* parent, Vector3 pos, Vector3 lookAt);

// The ground, the placement grids and the navmesh, with the unit materials on
// the battle manager.
void BuildField(NPCManager* manager);

struct Cameras {
    GameObject* main = nullptr;
    GameObject* rig = nullptr;
    ActionCamera* action = nullptr;
    engine::PostProcessVolume* mainEffect = nullptr;
    engine::PostProcessVolume* actionEffect = nullptr;
};

Cameras BuildCameras();

void BuildLevelArmy(const LevelContent& level, Transform* parent);

struct ScreenLayout {
    GameObject* canvas = nullptr;
    engine::CanvasGroup* placementGroup = nullptr;
    engine::CanvasGroup* battleGroup = nullptr;
    engine::CanvasGroup* controls = nullptr;
    GameObject* pause = nullptr;
};

// The whole screen: placement and battle HUD, result panels, pause menu, offers.
ScreenLayout BuildScreen(NPCManager* manager, NPCSpawner* spawner, ZUV_GameController* gc,
                         GraphicsSettings* graphics);

// The result statistics of a battle ("BattleCompleted", "BattleLoose"): each
// side's total, kills and losses under their captions, hidden; the demo
// battle shows the same panels.
void BuildStatistics(NPCManager* m, engine::Transform* canvas);

}  // namespace gameplay
}  // namespace game
