/*
 * Reads the level set and level assets into plain content records, then lays out the battle scene
 * from them in code: field, cameras, level table, sound and screen. BuildGamePlayScene creates the
 * battle manager, spawner and level controller, and the helper builders fill in their references
 * as they create the objects. Order matters, since later steps index lists and components that
 * earlier ones set up. Buttons look up the live manager or controller when pressed. The last part
 * registers the scene, its hooks and the script commands that inspect or steer it.
 */
#include "game/session/gameplay_scene.h"

#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/host/script_hooks.h"
#include "engine/nav/nav.h"
#include "engine/physics/camera.h"
#include "engine/physics/physics.h"
#include "engine/services/pool.h"
#include "engine/ui/ui.h"
#include "game/ads/reward_hooks.h"
#include "game/army/army_picker_builder.h"
#include "game/army/game_meta.h"
#include "game/army/npc_spawner.h"
#include "game/battle/active_deactive_battle_started.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_enums.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_movement.h"
#include "game/battle/register_battle.h"
#include "game/cameras/camera_movement.h"
#include "game/cameras/placement_camera.h"
#include "game/session/game_manager.h"
#include "game/session/graphics_settings.h"
#include "game/session/save_data.h"
#include "game/session/scenes.h"
#include "game/session/zuv_game_controller.h"

namespace game {

using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Debug::LogError;
using engine::Debug::LogWarning;

namespace {

// ------------------------------------------------------------ content

constexpr int kMaxLevelUnits = 200;  // a level asset cannot flood the scene

// Fills the reward windows in file order. A missing key is normal and gives none, a value that is
// not a list gives a warning, and entries that are not objects are passed over without one.
void ReadRewardLevels(const engine::Json& doc, const std::string& where, std::vector<Reward_Data>& out) {
    auto it = doc.find("rewardLevels");
    if (it == doc.end()) return;
    if (!it->is_array()) {
        LogWarning(where + ": \"rewardLevels\" is not a list; no reward windows");
        return;
    }
    for (const engine::Json& r : *it) {
        if (!r.is_object()) continue;
        Reward_Data data;
        engine::Read(r, "MinTime", data.MinTime);
        engine::Read(r, "MaxTime", data.MaxTime);
        if (auto e = r.find("RewardInfo"); e != r.end() && e->is_array()) {
            for (const engine::Json& info : *e) {
                if (!info.is_object()) continue;
                Reward_Info ri;
                std::string type;
                // The type may be text or a number. The text "Other" selects Other and any
                // different text selects Coins; a number goes through ReadEnum, and the check
                // below turns an unknown one into Coins.
                if (engine::Read(info, "RewardType", type))
                    ri.RewardType = type == "Other" ? RewardTypes::Other : RewardTypes::Coins;
                else
                    engine::ReadEnum(info, "RewardType", ri.RewardType);
                if (ri.RewardType != RewardTypes::Coins && ri.RewardType != RewardTypes::Other)
                    ri.RewardType = RewardTypes::Coins;
                engine::Read(info, "RewardAmount", ri.RewardAmount);
                data.RewardInfo.push_back(ri);
            }
        }
        out.push_back(std::move(data));
    }
}

void ReadTeamB(const engine::Json& doc, const std::string& where, std::vector<LevelUnit>& out) {
    auto it = doc.find("teamB");
    if (it == doc.end() || !it->is_array()) {
        LogWarning(where + ": no \"teamB\" list; the level brings no army");
        return;
    }
    for (const engine::Json& u : *it) {
        // Checked before the entry is parsed and against accepted units only, so bad entries do
        // not use up the limit. A list of exactly 200 good units passes quietly; one more entry
        // brings the warning and ends the loop.
        if (static_cast<int>(out.size()) >= kMaxLevelUnits) {
            LogWarning(where + ": more than " + std::to_string(kMaxLevelUnits) +
                       " team-B units; the rest are left out");
            break;
        }
        LevelUnit unit;
        // The object test comes first because the reads look up members. Both "id" and "position"
        // have to be readable, while "upgrade" may be missing and then keeps its default.
        if (!u.is_object() || !engine::Read(u, "id", unit.id) ||
            !engine::Read(u, "position", unit.position)) {
            LogWarning(where + ": a team-B unit without \"id\" and \"position\" is left out");
            continue;
        }
        engine::Read(u, "upgrade", unit.upgrade);
        out.push_back(unit);
    }
}

// ------------------------------------------------------------ layout

// The battlefield: team A on +X facing -X (placement turns units to -90),
// team B on -X. The main camera looks down the field from +Z.
const Vector3 kGridACenter{24, 0.05f, 0};
// Half of 28 is 14, so team A's grid covers x from 10 to 38 and team B's from -38 to -10, with 20
// units of open ground between them. Both run from -18 to 18 along z.
const Vector3 kGridSize{28, 0.1f, 36};
const Vector3 kGridBCenter{-24, 0.05f, 0};
const Vector3 kGroundSize{150, 1, 110};

constexpr int kPlayerSlots = 6;  // one per epic unit the store can start a level with

// Panel, Box, Label and MakeButton all start here, so their objects have a RectTransform before
// Place or Stretch uses it. Place has no null check, so it must not be given an object made with
// plain CreateGameObject.
GameObject* UIObject(const std::string& name, Transform* parent) {
    GameObject* g = engine::CreateGameObject(name, parent);
    g->SetLayer(engine::kUILayer);
    g->AddComponent<engine::RectTransform>();
    return g;
}

void Place(GameObject* g, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* rt = g->GetComponent<engine::RectTransform>();
    // Both anchors are the same point, so the object keeps a fixed size and its position is an
    // offset from that point of the parent. Anchor {1, 0} with position {-120, 70} sits 120 left
    // of and 70 above the bottom right corner.
    rt->SetAnchors(anchor, anchor);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
}

GameObject* Panel(const std::string& name, Transform* parent) {
    GameObject* g = UIObject(name, parent);
    // Fills the parent and gets no image, so a panel groups its children without drawing anything
    // itself.
    g->GetComponent<engine::RectTransform>()->Stretch();
    return g;
}

// A framed box that shows but never takes a tap from the field under it.
GameObject* Box(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                engine::Color color) {
    GameObject* g = UIObject(name, parent);
    Place(g, anchor, pos, size);
    auto* img = g->AddComponent<engine::Image>();
    img->color = color;
    img->raycastTarget = false;
    return g;
}

engine::Text* Label(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                    const std::string& text, int fontSize = 30) {
    GameObject* g = UIObject(name, parent);
    Place(g, anchor, pos, size);
    auto* t = g->AddComponent<engine::Text>();
    t->text = text;
    t->fontSize = fontSize;
    return t;
}

engine::Button* MakeButton(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                           Vector2 size, const std::string& caption, std::function<void()> onClick) {
    GameObject* g = UIObject(name, parent);
    Place(g, anchor, pos, size);
    auto* img = g->AddComponent<engine::Image>();
    img->color = {0.16f, 0.32f, 0.55f, 0.95f};
    img->spriteName = "UI/Button";
    auto* b = g->AddComponent<engine::Button>();
    b->onClick.AddListener(std::move(onClick));
    // The caption is a child label of the same size as the button, centred on it.
    Label("Text", g->transform, {0.5f, 0.5f}, {0, 0}, size, caption, 28);
    return b;
}

// Calls on the level controller, found when the button is pressed: the
// controller of this scene, or nothing once it is gone.
std::function<void()> OnController(void (ZUV_GameController::*fn)()) {
    // Captures only the member pointer, not a controller, so a handler holds nothing that a scene
    // change could leave dangling.
    return [fn] {
        if (ZUV_GameController* c = ZUV_GameController::Instance()) (c->*fn)();
    };
}

engine::Material Mat(const std::string& name, engine::Color c) {
    engine::Material m;
    m.name = name;
    m.color = c;
    return m;
}

GameObject* Marker(const std::string& name, Transform* parent, Vector3 pos, Vector3 lookAt) {
    GameObject* g = engine::CreateGameObject(name, parent);
    g->transform->SetPosition(pos);
    g->transform->LookAt(lookAt);
    return g;
}

// A scene hook: runs an action each time its object is shown.
class OnEnableAction : public engine::Behaviour {
public:
    // Filled in after the component has been added, so OnEnable has to cope with it still being
    // empty.
    std::function<void()> action;
    void OnEnable() override {
        if (action) action();
    }
};

// The refused-placement hint hides itself again after a moment of real time.
class HideAfterSeconds : public engine::Behaviour {
public:
    float seconds = 2;
    void OnEnable() override { engine::StartCoroutine(this, HideLater()); }

private:
    engine::Coroutine HideLater() {
        // Counted in unscaled time, so the hint also goes away while the game clock is slowed or
        // stopped.
        co_await engine::WaitForSecondsRealtime(seconds);
        gameObject->SetActive(false);
    }
};

// ------------------------------------------------------------ the world

void BuildField(NPCManager* manager) {
    GameObject* ground = engine::CreateGameObject("Ground");
    ground->SetLayer(kBuryLayer);
    auto* box = ground->AddComponent<engine::BoxCollider>();
    box->size = kGroundSize;
    // The box is 1 high and centred at -0.5, which puts its top face at y = 0. The nav surface
    // repeats the same numbers, so that the walkable height and the collider agree; change the two
    // together.
    box->center = {0, -0.5f, 0};
    auto* surface = ground->AddComponent<engine::NavSurface>();
    surface->size = kGroundSize;
    surface->center = {0, -0.5f, 0};
    auto* floor = ground->AddComponent<engine::MeshRenderer>();
    floor->mesh = "plane";
    floor->size = kGroundSize;
    floor->material = Mat("Grass", {0.36f, 0.52f, 0.28f, 1});

    // Scenery at the edges: drawn only, no obstacle for the armies.
    GameObject* scenery = engine::CreateGameObject("Scenery");
    for (int i = 0; i < 12; ++i) {
        // Twelve columns, 12 apart, run from x = -66 to 66. With a tree on each side that makes
        // 24, all inside the 150 by 110 ground.
        float x = -66.0f + 12.0f * static_cast<float>(i);
        for (float z : {-48.0f, 48.0f}) {
            GameObject* tree = engine::CreateGameObject("Tree", scenery->transform);
            tree->transform->SetPosition({x, 0, z});
            auto* trunk = tree->AddComponent<engine::MeshRenderer>();
            trunk->mesh = "cone";
            trunk->size = {3, 7, 3};
            trunk->offset = {0, 3.5f, 0};
            trunk->material = Mat("Pine", {0.16f, 0.34f, 0.18f, 1});
        }
    }

    for (int team = 0; team < 2; ++team) {
        GameObject* grid = engine::CreateGameObject(team == 0 ? "GridA" : "GridB");
        // The engine picks the grid tint by this tag, as set up in RegisterGameWithEngine, so the
        // text has to stay equal to the team tag constants.
        grid->tag = team == 0 ? "TeamA" : "TeamB";
        grid->transform->SetPosition(team == 0 ? kGridACenter : kGridBCenter);
        auto* gb = grid->AddComponent<engine::BoxCollider>();
        // A trigger reports contact without pushing back, so units can stand and walk inside the
        // grid.
        gb->isTrigger = true;
        gb->size = kGridSize;
        auto* look = grid->AddComponent<engine::MeshRenderer>();
        look->mesh = "plane";
        look->size = {kGridSize.x, 1, kGridSize.z};
        look->castShadows = false;
        look->material =
            team == 0 ? Mat("GridA", {0.3f, 0.5f, 1.0f, 0.35f}) : Mat("GridB", {1.0f, 0.35f, 0.3f, 0.35f});
        (team == 0 ? manager->GridA : manager->GridB) = grid;
    }
}

// Carries what later wiring needs out of BuildCameras: the rig goes to the battle manager, the two
// effect volumes go to the level controller, and the action camera waits for the HUD controls,
// which are built later.
struct Cameras {
    GameObject* main = nullptr;
    GameObject* rig = nullptr;
    ActionCamera* action = nullptr;
    engine::PostProcessVolume* mainEffect = nullptr;
    engine::PostProcessVolume* actionEffect = nullptr;
};

Cameras BuildCameras() {
    Cameras c;
    GameObject* placementStart = Marker("PlacementStart", nullptr, {0, 30, 50}, {0, 6, 0});
    GameObject* battleStart = Marker("BattleStart", nullptr, {0, 24, 40}, {0, 2, 0});

    c.main = engine::CreateGameObject("Main Camera");
    c.main->tag = "MainCamera";
    c.main->transform->SetPosition({0, 36, 60});
    c.main->transform->LookAt(Vector3{0, 6, 0});
    c.main->AddComponent<engine::Camera>();
    c.main->AddComponent<engine::AudioListener>();
    auto* placement = c.main->AddComponent<PlacementCamera>();
    placement->StartPos = placementStart->transform;
    // The start marker at {0, 30, 50} and the opening position at {0, 36, 60} both lie inside
    // these limits. Keep them inside when changing either, or the camera would begin somewhere it
    // is not allowed to be.
    placement->xMinLimit = -40;
    placement->xMaxLimit = 40;
    placement->yMinLimit = 10;
    placement->yMaxLimit = 60;
    placement->zMinLimit = 20;
    placement->zMaxLimit = 80;
    placement->totaltime = 2;
    auto* free = c.main->AddComponent<CameraMovement>();
    free->StartPos = battleStart->transform;
    // Looser than the placement limits: the battle camera may come down to y = 4 and cross the
    // field to z = -55, which is the far edge of the ground.
    free->xMinLimit = -60;
    free->xMaxLimit = 60;
    free->yMinLimit = 4;
    free->yMaxLimit = 60;
    free->zMinLimit = -55;
    free->zMaxLimit = 70;
    free->SetEnabled(false);  // the layout switch turns it on at battle start
    c.mainEffect = c.main->AddComponent<engine::PostProcessVolume>();
    // Both effect volumes start off; the builder passes them to the level controller, which holds
    // them from then on.
    c.mainEffect->SetEnabled(false);

    c.rig = engine::CreateGameObject("ActionCam");
    GameObject* actionObj = engine::CreateGameObject("ActionCamera", c.rig->transform);
    actionObj->transform->SetLocalPosition({7, 5, 9});
    // Drawn after the main camera, which keeps the default depth, so this view lies on top while
    // the rig is active.
    actionObj->AddComponent<engine::Camera>()->depth = 1;
    actionObj->AddComponent<engine::AudioListener>();
    c.action = actionObj->AddComponent<ActionCamera>();
    c.action->MainCameraObj = c.main;
    c.action->ActionObj = c.rig;
    c.actionEffect = actionObj->AddComponent<engine::PostProcessVolume>();
    c.actionEffect->SetEnabled(false);
    // Switched off once everything is attached. While the rig is hidden, its camera and its audio
    // listener are out of play, which leaves the main camera's as the active ones.
    c.rig->SetActive(false);
    return c;
}

// The current level's army: copies of the catalogue templates, with the
// catalogue's stats at their upgrade level, set before they initialise.
void BuildLevelArmy(const LevelContent& level, Transform* parent) {
    for (const LevelUnit& u : level.teamB) {
        const std::string path = "Army/" + std::to_string(u.id) + "/" + std::to_string(u.id);
        const engine::Prefab* prefab = engine::Resources::LoadPrefab(path);
        if (!prefab) {
            LogError("Level_" + std::to_string(level.number) + ": no unit template \"" + path +
                     "\"; unit left out");
            continue;
        }
        // A yaw of 90 degrees turns the unit to face +X, towards team A, the mirror of the -90
        // used for placed units.
        GameObject* g = engine::Instantiate(prefab, u.position, engine::Quaternion::Euler(0, 90, 0), parent);
        if (!g) continue;
        auto* npc = g->GetComponent<NPCBehaviour>();
        if (!npc) {
            LogError("Level_" + std::to_string(level.number) + ": template \"" + path +
                     "\" carries no NPCBehaviour");
            continue;
        }
        // Side and ids are set before the catalogue lookup, so a unit whose upgrade level is
        // unknown still belongs to team B and only its stats fall back to the template's.
        npc->Team = NPCTeams::TeamB;
        npc->CharacterId = u.id;
        npc->UpgradeId = u.upgrade;
        auto meta = GameMeta::GetCharacterMeta(u.id, u.upgrade);
        if (!meta || !meta->CharacterAttributes) {
            LogWarning("Level_" + std::to_string(level.number) + ": unit " + std::to_string(u.id) +
                       " at level " + std::to_string(u.upgrade) +
                       " is not in the catalogue; template stats kept");
            continue;
        }
        g->name = meta->CharacterName;
        npc->Health = meta->CharacterAttributes->Health;
        npc->Damage = meta->CharacterAttributes->Damage;
        // Speed sits on a separate component. A template without one is accepted and simply does
        // not take the value.
        if (auto* mover = g->GetComponent<NPCMovement>()) mover->MoveSpeed = meta->CharacterAttributes->Speed;
    }
}

// ------------------------------------------------------------ the screen

struct ScreenLayout {
    // These are handed back so the builder can wire them after BuildScreen returns. `controls` is
    // a group nested inside `battleGroup`, so the controls can be faded on their own while the
    // unit counts stay visible; `pause` sits inside `controls`.
    GameObject* canvas = nullptr;
    engine::CanvasGroup* placementGroup = nullptr;
    engine::CanvasGroup* battleGroup = nullptr;
    engine::CanvasGroup* controls = nullptr;
    GameObject* pause = nullptr;
};

void BuildStatistics(NPCManager* m, Transform* canvas) {
    struct Side {
        const char* panel;
        const char* title;
        // Addresses of the manager's own references, so one loop can fill twelve members without
        // naming them. Entry i here and entry i in `names` must describe the same label.
        engine::Ref<engine::Text>* labels[6];
        const char* names[6];
    };
    Side sides[2] = {
        {"BattleCompleted",
         "胜利",
         {&m->CompleteGameTotalTeamA, &m->CompleteGameKilledTeamA, &m->CompleteGameDeadTeamA,
          &m->CompleteGameTotalTeamB, &m->CompleteGameKilledTeamB, &m->CompleteGameDeadTeamB},
         {"CompleteGameTotalTeamA", "CompleteGameKilledTeamA", "CompleteGameDeadTeamA",
          "CompleteGameTotalTeamB", "CompleteGameKilledTeamB", "CompleteGameDeadTeamB"}},
        {"BattleLoose",
         "失败",
         {&m->FailGameTotalTeamA, &m->FailGameKilledTeamA, &m->FailGameDeadTeamA, &m->FailGameTotalTeamB,
          &m->FailGameKilledTeamB, &m->FailGameDeadTeamB},
         {"FailGameTotalTeamA", "FailGameKilledTeamA", "FailGameDeadTeamA", "FailGameTotalTeamB",
          "FailGameKilledTeamB", "FailGameDeadTeamB"}},
    };
    const char* rows[3] = {"总数", "击杀", "阵亡"};
    for (int s = 0; s < 2; ++s) {
        GameObject* panel = Box(sides[s].panel, canvas, {0.5f, 0.5f}, {0, 150}, {760, 330}, {0, 0, 0, 0.7f});
        Label("Title", panel->transform, {0.5f, 1}, {0, -34}, {400, 56}, sides[s].title, 44);
        Label("TeamA", panel->transform, {0.5f, 1}, {-170, -90}, {240, 40}, "我方", 30);
        Label("TeamB", panel->transform, {0.5f, 1}, {170, -90}, {240, 40}, "敌方", 30);
        for (int i = 0; i < 6; ++i) {
            // Entries 0 to 2 form team A's column and 3 to 5 team B's, both in the order total,
            // killed, dead. Entry 4 gives row 1, x = 170 and y = -140 - 50 = -190. The row caption
            // is shared by both columns, so it is made only while i is below 3.
            int row = i % 3;
            float x = i < 3 ? -170.0f : 170.0f;
            float y = -140.0f - 50.0f * static_cast<float>(row);
            if (i < 3)
                Label(std::string("Row") + std::to_string(row), panel->transform, {0.5f, 1}, {0, y},
                      {120, 40}, rows[row], 26);
            *sides[s].labels[i] =
                Label(sides[s].names[i], panel->transform, {0.5f, 1}, {x, y}, {160, 40}, "0", 30);
        }
        // Hidden once its labels exist; the manager gets the panel to show when the battle is
        // decided.
        panel->SetActive(false);
        (s == 0 ? m->BattleCompleted : m->BattleLoose) = panel;
    }
}

// The result screens of normal mode, under the root `LevelEnd`.
void BuildResultScreens(ZUV_GameController* gc, Transform* levelEnd) {
    // The rewarded offers, shared by the win and loss screens; reinforcements are added only after
    // a loss. The final screen does not call this, so it carries no offers.
    auto offers = [](Transform* parent, bool failed) {
        MakeButton("addfree", parent, {0.5f, 0}, {-250, 190}, {220, 70}, "免费宝石",
                   OnController(&ZUV_GameController::FreeAddGemByAD));
        MakeButton("DoubleReward", parent, {0.5f, 0}, {0, 190}, {220, 70}, "三倍奖励",
                   OnController(&ZUV_GameController::ThreeTimesDouble));
        if (failed)
            MakeButton("Reinforcements", parent, {0.5f, 0}, {250, 190}, {220, 70}, "支援 +5",
                       OnController(&ZUV_GameController::ZhiYuan));
    };
    // The row of exits used by all three result screens. Its fourth place, at x = 330, holds the
    // next-level button on the normal win screen and the shop button on the other two.
    auto leave = [](Transform* parent, bool next) {
        MakeButton("RetryButton", parent, {0.5f, 0}, {-330, 90}, {200, 70}, "重试",
                   OnController(&ZUV_GameController::RetryLevel));
        MakeButton("LevelSelectionButton", parent, {0.5f, 0}, {-110, 90}, {200, 70}, "选择关卡",
                   OnController(&ZUV_GameController::LevelSelection));
        MakeButton("MainMenuButton", parent, {0.5f, 0}, {110, 90}, {200, 70}, "主菜单",
                   OnController(&ZUV_GameController::MainMenu));
        if (next)
            MakeButton("NextLevelButton", parent, {0.5f, 0}, {330, 90}, {200, 70}, "下一关",
                       OnController(&ZUV_GameController::NextLevel));
        else
            MakeButton("ShopButton", parent, {0.5f, 0}, {330, 90}, {200, 70}, "商店",
                       OnController(&ZUV_GameController::LoadPlayerShop));
    };

    GameObject* complete = Panel("LevelComplete", levelEnd);
    Label("LevelCompleteTitle", complete->transform, {0.5f, 0}, {0, 360}, {500, 60}, "关卡完成", 44);
    // Win and loss have a label each, matching the separate reward counts that the controller
    // keeps.
    gc->RewardText_win =
        Label("RewardText_win", complete->transform, {0.5f, 0}, {0, 290}, {300, 50}, "+0", 36);
    offers(complete->transform, false);
    leave(complete->transform, true);
    complete->SetActive(false);
    gc->Game_Elements.LevelComplete = complete;

    GameObject* final = Panel("FinalComplete", levelEnd);
    Label("FinalTitle", final->transform, {0.5f, 0}, {0, 360}, {700, 60}, "恭喜通关全部关卡！", 44);
    leave(final->transform, false);
    final->SetActive(false);
    gc->Game_Elements.FinalComplete = final;

    GameObject* failed = Panel("LevelFailed", levelEnd);
    Label("LevelFailedTitle", failed->transform, {0.5f, 0}, {0, 360}, {500, 60}, "关卡失败", 44);
    gc->RewardText_fail =
        Label("RewardText_fail", failed->transform, {0.5f, 0}, {0, 290}, {300, 50}, "+0", 36);
    GameObject* reason = UIObject("ReasonObject", failed->transform);
    Place(reason, {0.5f, 0}, {0, 440}, {600, 80});
    auto* logo = UIObject("GameOverLogo", reason->transform);
    Place(logo, {0, 0.5f}, {40, 0}, {64, 64});
    // The logo starts without a sprite and takes no taps; the controller gets the image itself,
    // not its object, so it can change what is drawn.
    auto* logoImage = logo->AddComponent<engine::Image>();
    logoImage->raycastTarget = false;
    gc->Game_Elements.GameOverLogo = logoImage;
    gc->Game_Elements.GameOverText =
        Label("GameOverText", reason->transform, {0.5f, 0.5f}, {40, 0}, {480, 60}, "", 32);
    reason->SetActive(false);
    gc->Game_Elements.ReasonObject = reason;
    offers(failed->transform, true);
    leave(failed->transform, false);
    failed->SetActive(false);
    gc->Game_Elements.LevelFailed = failed;
}

void BuildPauseMenu(ZUV_GameController* gc, GraphicsSettings* graphics, Transform* canvas) {
    GameObject* menu = Box("PauseMenu", canvas, {0.5f, 0.5f}, {0, 0}, {700, 640}, {0, 0, 0, 0.8f});
    Label("PauseTitle", menu->transform, {0.5f, 1}, {0, -50}, {400, 60}, "暂停", 44);
    // A handle rather than a raw pointer: it is asked again at the press and gives null once the
    // menu is gone.
    engine::Ref<GameObject> menuRef(menu);
    MakeButton("ResumeButton", menu->transform, {0.5f, 1}, {0, -140}, {320, 70}, "继续", [menuRef] {
        // The game is resumed before the menu is hidden, and the menu closes even when no
        // controller is left.
        if (ZUV_GameController* c = ZUV_GameController::Instance()) c->ResumeGame();
        if (GameObject* m = menuRef.get()) m->SetActive(false);
    });
    MakeButton("PauseRetryButton", menu->transform, {0.5f, 1}, {0, -225}, {320, 70}, "重试",
               OnController(&ZUV_GameController::RetryLevel));
    MakeButton("PauseMainMenuButton", menu->transform, {0.5f, 1}, {0, -310}, {320, 70}, "主菜单",
               OnController(&ZUV_GameController::MainMenu));

    // Graphics: the quality step (applied and saved) and the colour grading
    // switch (saved; the next battle scene applies it).
    engine::Ref<GraphicsSettings> gs(graphics);
    Label("QualityLabel", menu->transform, {0.5f, 1}, {-170, -410}, {200, 50}, "画质", 30);
    GameObject* sliderObj = UIObject("QualitySlider", menu->transform);
    Place(sliderObj, {0.5f, 1}, {90, -410}, {320, 40});
    sliderObj->AddComponent<engine::Image>()->color = {0.3f, 0.3f, 0.3f, 1};
    auto* slider = sliderObj->AddComponent<engine::Slider>();
    // Whole steps 0, 1 and 2. The range is set before the listener is added, so the set-up itself
    // cannot apply or save a quality level.
    slider->SetMinValue(0);
    slider->SetMaxValue(2);
    slider->SetWholeNumbers(true);
    engine::Ref<engine::Slider> sliderRef(slider);
    slider->onValueChanged.AddListener([gs, sliderRef](float) {
        GraphicsSettings* g = gs.get();
        engine::Slider* s = sliderRef.get();
        if (!g || !s) return;
        // Both calls take the slider itself, which is why the number passed to the listener is
        // ignored. The level is applied first and saved second.
        g->value(s);
        g->SaveQuality(s);
    });
    Label("PostLabel", menu->transform, {0.5f, 1}, {-170, -490}, {200, 50}, "特效", 30);
    GameObject* toggleObj = UIObject("PostprocessingToggle", menu->transform);
    Place(toggleObj, {0.5f, 1}, {0, -490}, {60, 60});
    toggleObj->AddComponent<engine::Image>()->color = {0.3f, 0.3f, 0.3f, 1};
    GameObject* check = UIObject("Checkmark", toggleObj->transform);
    Place(check, {0.5f, 0.5f}, {0, 0}, {40, 40});
    auto* checkImage = check->AddComponent<engine::Image>();
    checkImage->color = {0.3f, 0.9f, 0.4f, 1};
    checkImage->raycastTarget = false;
    auto* toggle = toggleObj->AddComponent<engine::Toggle>();
    toggle->graphic = checkImage;
    engine::Ref<engine::Toggle> toggleRef(toggle);
    // The panel shows the saved values each time it opens, without saving again.
    auto* sync = menu->AddComponent<OnEnableAction>();
    // Uses the setters that do not notify, because the normal ones would run the listeners on this
    // slider and toggle and write the save on each opening.
    sync->action = [sliderRef, toggleRef] {
        if (auto* s = sliderRef.get())
            s->SetValueWithoutNotify(static_cast<float>(SaveData::Current().qualitysetting));
        if (auto* t = toggleRef.get()) t->SetIsOnWithoutNotify(SaveData::Current().Postprocessing);
    };
    toggle->onValueChanged.AddListener([gs, toggleRef](bool) {
        if (GraphicsSettings* g = gs.get())
            if (engine::Toggle* t = toggleRef.get()) g->ToggleChange(t);
    });
    // Hidden last, so that the next SetActive(true) counts as a fresh showing and runs the sync
    // action.
    menu->SetActive(false);
    gc->Game_Elements.PauseMenu = menu;
}

ScreenLayout BuildScreen(NPCManager* manager, NPCSpawner* spawner, ZUV_GameController* gc,
                         GraphicsSettings* graphics) {
    ScreenLayout s;
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    s.canvas = engine::CreateGameObject("Canvas");
    s.canvas->SetLayer(engine::kUILayer);
    s.canvas->AddComponent<engine::RectTransform>();
    s.canvas->AddComponent<engine::Canvas>();
    s.canvas->AddComponent<engine::CanvasScaler>();
    Transform* canvas = s.canvas->transform;

    // --- placement layout ---
    GameObject* placement = Panel("PlacementPanel", canvas);
    s.placementGroup = placement->AddComponent<engine::CanvasGroup>();
    Transform* p = placement->transform;
    GameObject* full = Box("FullPanel", p, {1, 1}, {-200, -60}, {360, 90}, {0, 0, 0, 0.55f});
    Label("CashLabel", full->transform, {0, 0.5f}, {60, 18}, {110, 40}, "资金", 26);
    // The spawner receives the price and member labels directly and writes to them itself; the "0"
    // and "0/0" here are only what shows until it does.
    spawner->TeamA_Price = Label("TeamA_Price", full->transform, {0, 0.5f}, {60, -20}, {110, 40}, "0", 30);
    Label("MembersLabel", full->transform, {1, 0.5f}, {-80, 18}, {140, 40}, "兵力", 26);
    spawner->TeamA_Members =
        Label("TeamA_Members", full->transform, {1, 0.5f}, {-80, -20}, {140, 40}, "0/0", 30);
    spawner->FullPanel = full;
    GameObject* track = Box("SandboxModeTeamsTrack", p, {1, 1}, {-200, -200}, {360, 200}, {0, 0, 0, 0.4f});
    GameObject* sandboxA = UIObject("SandboxModeTeamA", track->transform);
    Place(sandboxA, {0.5f, 0.5f}, {0, 0}, {360, 90});
    spawner->SandboxModeTeamA = sandboxA;
    spawner->TeamB_Price = Label("TeamB_Price", track->transform, {0, 0}, {60, 25}, {110, 40}, "0", 30);
    spawner->TeamB_Members =
        Label("TeamB_Members", track->transform, {1, 0}, {-80, 25}, {140, 40}, "0/0", 30);
    // The sandbox block is built in every mode and kept hidden, so the spawner has valid
    // references whichever way the scene was started.
    track->SetActive(false);
    spawner->SandboxModeTeamsTrack = track;

    engine::Button* toggleAdd =
        MakeButton("AddRemoveButton", p, {1, 0}, {-330, 70}, {180, 80}, "添加/移除", [] {
            // The spawner is reached through the manager because both sit on the "BattleManager"
            // object. The lookup happens at the press, so a press after the manager is gone does
            // nothing.
            if (NPCManager* m = NPCManager::Instance())
                if (auto* sp = m->GetComponent<NPCSpawner>()) sp->ToggleAdd();
        });
    // The spawner gets the button's image and not the button, so it can change the look but not
    // the click handler.
    spawner->AddRemoveButton = toggleAdd->GetComponent<engine::Image>();
    MakeButton("StartButton", p, {1, 0}, {-120, 70}, {200, 80}, "开战", [] {
        if (NPCManager* m = NPCManager::Instance()) m->StartBattle();
    });
    MakeButton("addLevelCrash", p, {1, 0}, {-540, 70}, {200, 80}, "资金 +", [] {
        if (NPCManager* m = NPCManager::Instance())
            if (auto* sp = m->GetComponent<NPCSpawner>()) sp->AddLevelCrash();
    });
    GameObject* hint = Box("hintText", p, {0.5f, 0}, {0, 170}, {620, 60}, {0.4f, 0, 0, 0.7f});
    Label("HintLabel", hint->transform, {0.5f, 0.5f}, {0, 0}, {600, 56}, "资金不足或兵力已满", 30);
    // Starts its countdown whenever the hint is shown, so the code that shows it does not have to
    // hide it again.
    hint->AddComponent<HideAfterSeconds>();
    hint->SetActive(false);
    spawner->hintText = hint;

    // One text object serves two owners: the controller and the spawner both hold it, so whichever
    // writes last decides what the player reads.
    engine::Text* instruction = Label("InstructionText", p, {0.5f, 0}, {0, 40}, {900, 50}, "", 32);
    gc->Game_Elements.InstructionText = instruction;
    spawner->InstructionForSandBox = instruction;
    // Hangs from the canvas and not from the placement panel, so fading the placement layout at
    // battle start leaves the timer visible.
    GameObject* timer = Box("Timer", canvas, {0.5f, 1}, {0, -320}, {200, 60}, {0, 0, 0, 0.5f});
    gc->Game_Elements.Timer_txt =
        Label("Timer_txt", timer->transform, {0.5f, 0.5f}, {0, 0}, {190, 56}, "00:00", 38);
    gc->Game_Elements.Timer = timer;

    // The commander badges of the player slots; only the shown slot's is lit.
    for (int i = 0; i < kPlayerSlots; ++i) {
        GameObject* badge = UIObject("PlayerControls_" + std::to_string(i + 1), p);
        // All badges share this one spot, so two lit at once would overlap.
        Place(badge, {0, 0}, {130, 40}, {240, 50});
        auto* group = badge->AddComponent<engine::CanvasGroup>();
        Label("Commander", badge->transform, {0.5f, 0.5f}, {0, 0}, {240, 50},
              "指挥官 " + std::to_string(i + 1), 26);
        // Indexes a list that BuildGamePlayScene has already resized to kPlayerSlots; calling
        // BuildScreen before that resize would write past its end.
        gc->Players[static_cast<size_t>(i)].PlayerControls = group;
    }

    // The unit picker: class tabs, class panels, unit buttons and stats panel.
    BuildArmyPicker(p);

    // --- battle layout ---
    GameObject* battle = Panel("BattleHUD", canvas);
    s.battleGroup = battle->AddComponent<engine::CanvasGroup>();
    // The HUD starts invisible but active. Alpha alone would leave it catching taps meant for the
    // placement layout, so interaction and raycasts are turned off as well.
    s.battleGroup->alpha = 0;
    s.battleGroup->interactable = false;
    s.battleGroup->blocksRaycasts = false;
    manager->TeamACountText =
        Label("TeamACountText", battle->transform, {0, 1}, {140, -50}, {200, 50}, "0", 36);
    manager->TeamBCountText =
        Label("TeamBCountText", battle->transform, {1, 1}, {-140, -50}, {200, 50}, "0", 36);
    GameObject* controls = UIObject("Controls", battle->transform);
    controls->GetComponent<engine::RectTransform>()->Stretch();
    s.controls = controls->AddComponent<engine::CanvasGroup>();
    engine::Button* pause =
        MakeButton("PauseButton", controls->transform, {1, 1}, {-90, -130}, {140, 70}, "暂停", [] {
            ZUV_GameController* c = ZUV_GameController::Instance();
            if (!c) return;
            c->PauseGame();
            // The menu is read from the controller at the press, because BuildPauseMenu runs only
            // after this button has been made. The game is paused first, so nothing moves on
            // behind the menu.
            if (auto* m = c->Game_Elements.PauseMenu.get()) m->SetActive(true);
        });
    s.pause = pause->gameObject;
    s.pause->SetActive(false);

    BuildStatistics(manager, canvas);

    // --- result screens: normal mode under LevelEnd, sandbox under Sandbox ---
    GameObject* levelEnd = Panel("LevelEnd", canvas);
    BuildResultScreens(gc, levelEnd->transform);
    gc->LevelEnd = levelEnd;
    GameObject* sandbox = Panel("Sandbox", canvas);
    MakeButton("SandboxMenuButton", sandbox->transform, {0, 0}, {130, 130}, {220, 70}, "主菜单",
               OnController(&ZUV_GameController::LevelSelection));
    MakeButton("SandboxRetryButton", sandbox->transform, {0, 0}, {370, 130}, {220, 70}, "重来",
               OnController(&ZUV_GameController::RetryLevel));
    sandbox->SetActive(false);
    gc->Sandbox = sandbox;

    BuildPauseMenu(gc, graphics, canvas);

    GameObject* help = Box("HelpScreen", canvas, {0.5f, 0.5f}, {0, 0}, {900, 500}, {0, 0, 0, 0.8f});
    Label("HelpText", help->transform, {0.5f, 0.5f}, {0, 0}, {860, 460},
          "选择兵种，点击蓝色区域放置部队，然后开战。", 30);
    help->SetActive(false);
    gc->Game_Elements.HelpScreen = help;
    GameObject* exit = Box("GameExit", canvas, {0.5f, 0.5f}, {0, 0}, {600, 300}, {0, 0, 0, 0.8f});
    exit->SetActive(false);
    gc->Game_Elements.GameExit = exit;
    GameObject* loading = Box("LoadingScreen", canvas, {0.5f, 0.5f}, {0, 0}, {1920, 1080}, {0, 0, 0, 1});
    Label("LoadingText", loading->transform, {0.5f, 0.5f}, {0, 0}, {400, 60}, "加载中…", 40);
    loading->SetActive(false);
    gc->Game_Elements.LoadingScreen = loading;

    // The pop-up of a start with an empty team.
    GameObject* popUp = Box("PopUp", canvas, {0.5f, 0.5f}, {0, 0}, {700, 120}, {0, 0, 0, 0.8f});
    Label("PopUpText", popUp->transform, {0.5f, 0.5f}, {0, 0}, {680, 100}, "", 32);
    // The pop-up is both scaled to zero and inactive, so showing it takes two steps: activating it
    // and bringing its scale up.
    popUp->transform->SetLocalScale(Vector3::zero());
    popUp->SetActive(false);
    manager->info.PopUp = popUp;
    manager->info.Text = "请先放置你的部队！";
    return s;
}

}  // namespace

// ------------------------------------------------------------ content readers

LevelContent LevelContentFromJson(const engine::Json& doc, int number) {
    LevelContent c;
    c.number = number;
    const std::string where = "Level_" + std::to_string(number);
    if (!doc.is_object()) {
        LogError(where + ": the level asset is not an object");
        return c;
    }
    // Set as soon as the asset proves to be an object. A level with missing members still counts
    // as found and keeps the defaults for them.
    c.found = true;
    engine::Read(doc, "cash", c.cash);
    engine::Read(doc, "unitCap", c.unitCap);
    // Each value is clamped on its own: cash -50 with a cap of 20 becomes 0 and 20.
    if (c.cash < 0 || c.unitCap < 0) {
        LogWarning(where + ": negative cash or unit cap read as 0");
        c.cash = std::max(0, c.cash);
        c.unitCap = std::max(0, c.unitCap);
    }
    if (auto it = doc.find("objectives"); it != doc.end() && it->is_array())
        for (const engine::Json& o : *it) {
            std::string text;
            if (o.is_object()) engine::Read(o, "instruction", text);
            // An objective that is not an object, or has no text, still adds an empty line, so the
            // number of objectives matches the asset and later ones keep their position.
            c.instructions.push_back(text);
        }
    engine::Read(doc, "isTimeBased", c.isTimeBased);
    engine::Read(doc, "minutes", c.minutes);
    engine::Read(doc, "seconds", c.seconds);
    // A countdown lasts at most a day; anything else is a typing error.
    if (c.minutes < 0 || c.seconds < 0 || c.minutes > 1440 || c.seconds > 86400) {
        LogWarning(where + ": countdown length out of range; no length");
        // Both parts are cleared together, so a bad value in one does not leave half a countdown:
        // minutes -1 with seconds 30 gives 0 and 0.
        c.minutes = c.seconds = 0;
    }
    engine::Read(doc, "giveReward", c.giveReward);
    ReadRewardLevels(doc, where, c.rewardLevels);
    engine::Read(doc, "primaryPlayer", c.primaryPlayer);
    engine::Read(doc, "enableSecondarySpawns", c.enableSecondarySpawns);
    engine::Read(doc, "secondaryPlayers", c.secondaryPlayers);
    // Read last and on its own rules: a level whose army list is missing still keeps everything
    // read above.
    ReadTeamB(doc, where, c.teamB);
    return c;
}

LevelContent LoadLevelContent(int number) {
    const std::string name = "Levels/Level_" + std::to_string(number);
    const engine::Json* doc = engine::Resources::LoadJson(name);
    if (!doc) {
        LogError("Level_" + std::to_string(number) + ": no level asset \"" + name + "\"");
        // The caller gets a record with its number set and `found` left at its default, so the
        // level table keeps an entry for this level.
        LevelContent c;
        c.number = number;
        return c;
    }
    return LevelContentFromJson(*doc, number);
}

LevelSetContent LoadLevelSetContent() {
    LevelSetContent s;
    const engine::Json* doc = engine::Resources::LoadJson("Levels/Levels");
    if (!doc || !doc->is_object()) {
        LogError("GamePlay: no level set asset \"Levels/Levels\"; built-in defaults in use");
        // These two reasons stand in only when the whole asset is absent or not an object. The
        // other members then keep the defaults of LevelSetContent.
        s.States = {{"UI/TimeUp", "时间到了！"}, {"UI/ArmyLost", "你的军队全军覆没！"}};
        return s;
    }
    engine::Read(*doc, "PlayableLevels", s.PlayableLevels);
    engine::Read(*doc, "ReasonBased", s.ReasonBased);
    engine::Read(*doc, "GameWinDelay", s.GameWinDelay);
    engine::Read(*doc, "GameLooseDelay", s.GameLooseDelay);
    engine::Read(*doc, "sandboxNumberTeamA", s.sandboxNumberTeamA);
    engine::Read(*doc, "sandboxNumberTeamB", s.sandboxNumberTeamB);
    if (auto it = doc->find("States"); it != doc->end() && it->is_array())
        for (const engine::Json& st : *it) {
            // A state that is not an object is kept blank, so the states after it keep their
            // index.
            GameOver g;
            if (st.is_object()) {
                engine::Read(st, "Icon", g.Icon);
                engine::Read(st, "Reason", g.Reason);
            }
            s.States.push_back(g);
        }
    // The builder loads one asset and creates one level object per playable level, so this bound
    // also limits that work. Both 0 and 1001 fall back to 20.
    if (s.PlayableLevels < 1 || s.PlayableLevels > 1000) {
        LogWarning("GamePlay: PlayableLevels out of range; 20 in use");
        s.PlayableLevels = 20;
    }
    return s;
}

PlacementArea TeamAPlacementArea() {
    // Uses the constants that BuildField lays the grid with, so callers see exactly the area the
    // player sees.
    return {kGridACenter, kGridSize};
}

// ------------------------------------------------------------ the builder

void BuildGamePlayScene() {
    GameManager& session = GameManager::Instance();
    const LevelSetContent set = LoadLevelSetContent();
    std::vector<LevelContent> levels;
    // Level n lands at index n - 1. A level whose asset is absent still takes its place, so the
    // numbers after it do not shift.
    for (int n = 1; n <= set.PlayableLevels; ++n) levels.push_back(LoadLevelContent(n));

    GameObject* pool = engine::CreateGameObject("Projectiles");
    pool->AddComponent<engine::SpawnPool>()->poolName = "Projectiles";

    GameObject* managerObj = engine::CreateGameObject("BattleManager");
    // Manager, spawner and layout switch share one object on purpose: the buttons and the reward
    // hook find the spawner with GetComponent on the manager's object.
    auto* manager = managerObj->AddComponent<NPCManager>();
    auto* spawner = managerObj->AddComponent<NPCSpawner>();
    auto* layout = managerObj->AddComponent<ActiveDeactiveBattleStarted>();
    manager->Reference = layout;
    const engine::Color blue{0.2f, 0.4f, 0.95f, 1}, red{0.9f, 0.2f, 0.2f, 1};
    // Covers the enum values 0, 1 and 2 and gives each a material per team. The unit type's name
    // goes into the material name, while the colour depends on the team alone.
    for (int t = 0; t < 3; ++t) {
        auto type = static_cast<NPCTypes>(t);
        manager->TeamAMaterials.push_back({type, Mat(std::string("TeamA_") + ToString(type), blue)});
        manager->TeamBMaterials.push_back({type, Mat(std::string("TeamB_") + ToString(type), red)});
    }
    manager->PlacingSound = {engine::AudioClips::Get("place_unit_1"),
                             engine::AudioClips::Get("place_unit_2")};
    // Needs the manager to exist already, because it stores both grids in it.
    BuildField(manager);

    // Layer 0 is where the grids are, since BuildField sets no layer on them; the team layers add
    // the units. The ground has a layer of its own and is left out.
    spawner->Mask =
        engine::LayerMask::Of(0) | engine::LayerMask::Of(kTeamALayer) | engine::LayerMask::Of(kTeamBLayer);
    spawner->sandboxNumberTeamA = set.sandboxNumberTeamA;
    spawner->sandboxNumberTeamB = set.sandboxNumberTeamB;
    for (const LevelContent& l : levels) {
        // Cash and unit cap go into two parallel lists, so entry n - 1 of both belongs to level n.
        spawner->LevelCash.push_back(l.cash);
        spawner->LevelSpawnNumber.push_back(l.unitCap);
    }
    spawner->TeamAObjects = engine::CreateGameObject("TeamAObjects")->transform;
    spawner->TeamBObjects = engine::CreateGameObject("TeamBObjects")->transform;

    Cameras cams = BuildCameras();
    manager->camm = cams.rig;
    layout->cam = cams.main->GetComponent<PlacementCamera>();
    layout->control = cams.main->GetComponent<CameraMovement>();

    // The level controller and its level table.
    GameObject* gcObj = engine::CreateGameObject("ZUV_GameController");
    // GameManager finds the controller by this tag. Without it, task and loss reports and timer
    // calls would be dropped silently.
    gcObj->tag = "GameController";
    auto* graphics = gcObj->AddComponent<GraphicsSettings>();
    auto* gc = gcObj->AddComponent<ZUV_GameController>();
    // Where the controller leads: back to the main menu, or forward into this same scene for the
    // next level.
    gc->PreviousScene = Scenes::MainMenu;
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
    // Sized before BuildScreen runs, because that fills in each slot's control group by index.
    gc->Players.resize(kPlayerSlots);
    for (int i = 0; i < kPlayerSlots; ++i) {
        GameObject* banner = engine::CreateGameObject("Player_" + std::to_string(i + 1), players->transform);
        auto* pole = banner->AddComponent<engine::MeshRenderer>();
        pole->mesh = "cylinder";
        pole->size = {0.3f, 6, 0.3f};
        pole->offset = {0, 3, 0};
        pole->material = Mat("Pole", {0.45f, 0.33f, 0.2f, 1});
        GameObject* flag = engine::CreateGameObject("Flag", banner->transform);
        flag->transform->SetLocalPosition({0, 5.2f, 1.1f});
        auto* cloth = flag->AddComponent<engine::MeshRenderer>();
        cloth->size = {0.1f, 1.4f, 2.0f};
        // Only red changes from slot to slot, from 0.2 for the first to 0.2 + 0.12 * 5 = 0.8 for
        // the sixth, so the banners can be told apart.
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
    // The session may hold a level number outside the table. Then no current-level object and no
    // army are made, and the checks that use this flag keep the indexing below in range.
    const bool inTable = current >= 1 && current <= static_cast<int>(levels.size());
    if (inTable) {
        GameObject* obj = engine::CreateGameObject("Level_" + std::to_string(current), gameLevels->transform);
        // Hidden before the army goes under it, which is what lets BuildLevelArmy set team and
        // stats before the units initialise.
        obj->SetActive(false);
        // The sandbox brings no army from the level asset; the spawner holds the separate unit
        // numbers for both sandbox sides.
        if (!session.Sandbox) BuildLevelArmy(levels[static_cast<size_t>(current - 1)], obj->transform);
    }
    gc->Levels.resize(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelContent& l = levels[i];
        Level_Data& d = gc->Levels[i];
        const int number = static_cast<int>(i) + 1;
        // The current level's object already exists as the first child, so it is reused and not
        // made twice. With level 3 current, the children end up as Level_3, Level_1, Level_2,
        // Level_4 and so on. If the current number is outside the table, the comparison never
        // holds and GetChild is not called.
        GameObject* obj = number == current ? gameLevels->transform->GetChild(0)->gameObject
                                            : engine::CreateGameObject("Level_" + std::to_string(number),
                                                                       gameLevels->transform);
        obj->SetActive(false);
        d.LevelObject = obj;
        // Works out to x = 24 + 14 + 3 = 41 and z = 18 - 2 = 16: just behind team A's grid, near
        // its +Z corner, looking at the middle of the field. The point is the same for every
        // level.
        GameObject* spawn = Marker("SpawnPoint_" + std::to_string(number), spawnPoints->transform,
                                   kGridACenter + Vector3{kGridSize.x * 0.5f + 3, 0, kGridSize.z * 0.5f - 2},
                                   Vector3{0, 0, 0});
        d.PrimaryPlayer.PlayerIndex = l.primaryPlayer;
        d.PrimaryPlayer.SpawnPoint = spawn->transform;
        d.EnableSecondarySpawns = l.enableSecondarySpawns;
        for (size_t k = 0; k < l.secondaryPlayers.size(); ++k) {
            // Secondary spawns line up behind the same edge from the opposite corner, 4 apart: z =
            // -18 + 2 = -16 for the first, -12 for the second.
            GameObject* s2 =
                Marker("SecondarySpawn_" + std::to_string(number) + "_" + std::to_string(k + 1),
                       spawnPoints->transform,
                       kGridACenter + Vector3{kGridSize.x * 0.5f + 3, 0, -kGridSize.z * 0.5f + 2 + 4.0f * k},
                       Vector3{0, 0, 0});
            d.SecondaryPlayers.push_back({l.secondaryPlayers[k], s2->transform});
        }
        // Objectives from the asset carry text only, so the object part of the entry stays null.
        for (const std::string& text : l.instructions) d.Objectives.push_back({nullptr, text});
        d.isTimeBased = l.isTimeBased;
        d.Minutes = l.minutes;
        d.Seconds = l.seconds;
        d.GiveReward = l.giveReward;
        d.RewardLevels = l.rewardLevels;
    }

    // Sound: the effect player's parent, the music and the countdown warning.
    GameObject* sfx = engine::CreateGameObject("SFXController");
    // The whole sound branch hangs from this object, so moving it moves the music and the warning
    // beep with it.
    sfx->transform->SetPosition({0, 10, 30});
    GameObject* music = engine::CreateGameObject("BGMusic", sfx->transform);
    auto* musicSource = music->AddComponent<engine::AudioSource>();
    musicSource->clip = engine::AudioClips::Get("bg_battle");
    musicSource->loop = true;
    musicSource->volume = 0.6f;
    // The music object goes into a list, so more loops can be added without changing the
    // controller.
    gc->SFX_Elements.BGMusicLoops.push_back(music);
    GameObject* countDown = engine::CreateGameObject("CountDown", sfx->transform);
    auto* beep = countDown->AddComponent<engine::AudioSource>();
    beep->clip = engine::AudioClips::Get("countdown_beep");
    beep->loop = true;
    // The looping beep starts hidden, so it is silent until the countdown object is switched on.
    countDown->SetActive(false);
    gc->SFX_Elements.CountDown = countDown;
    gc->SFX_Elements.LevelCompleteSFX = engine::AudioClips::Get("level_complete");
    gc->SFX_Elements.LevelFailedSFX = engine::AudioClips::Get("level_failed");

    // Runs after the player slots are sized and the spawner and manager exist, since it writes
    // into all of them. The lines below pass on the parts that are wired from outside.
    ScreenLayout screen = BuildScreen(manager, spawner, gc, graphics);
    // Mind the names: BattlePanel receives the placement group, and OtherPanel receives the battle
    // HUD.
    layout->BattlePanel = screen.placementGroup;
    layout->OtherPanel = screen.battleGroup;
    manager->Pause = screen.pause;
    // Completes the action camera, which was built before the HUD controls existed.
    cams.action->PlayerControls = screen.controls;

    // The crowd is tuned to the battle's size: the level's army (or the sandbox
    // armies) and at most as many placed units as the level allows.
    int expectedUnits = set.sandboxNumberTeamA + set.sandboxNumberTeamB;
    if (!session.Sandbox && inTable) {
        const LevelContent& l = levels[static_cast<size_t>(current - 1)];
        // Team B's size is known from the asset, and team A can place at most the cap: 12 enemies
        // with a cap of 20 give 32. In the sandbox, or with a level outside the table, the sum of
        // the two sandbox numbers stands.
        expectedUnits = static_cast<int>(l.teamB.size()) + l.unitCap;
    }
    engine::Navigation::SetCrowdSettings(engine::NavCrowdSettings::ForUnitCount(expectedUnits));
    // The path finder would rebuild at the end of the frame; building now lets
    // the level's army find its way from the first frame.
    engine::Navigation::Build();
}

// ------------------------------------------------------------ registration

engine::Json DumpLevel() {
    ZUV_GameController* c = ZUV_GameController::Instance();
    // Outside a battle scene the dump still answers, with a null controller, so a script can tell
    // that no level is running.
    if (!c) return {{"controller", nullptr}};
    auto text = [](const engine::Ref<engine::Text>& t) {
        // A label that is gone reads as null, which keeps it apart from a label that is present
        // but empty.
        engine::Text* p = t.get();
        return p ? engine::Json(p->text) : engine::Json(nullptr);
    };
    auto shown = [](const engine::Ref<engine::GameObject>& g) {
        engine::GameObject* p = g.get();
        // Looks at the whole parent chain, so a screen that is switched on under a hidden parent
        // counts as not shown.
        return p && p->activeInHierarchy();
    };
    return {{"currentLevel", c->currentLevel},
            {"currentPlayer", c->currentPlayer},
            {"PlayableLevels", c->PlayableLevels},
            {"FinishCount", c->FinishCount},
            {"isTimerEnabled", c->isTimerEnabled},
            {"TimerPaused", c->TimerPaused},
            {"LevelTime", c->LevelTime},
            {"time", c->time.empty() ? engine::Json(nullptr) : engine::Json(c->time)},
            {"InstructionText", text(c->Game_Elements.InstructionText)},
            {"RewardCount_win", c->RewardCount_win},
            {"RewardCount_fail", c->RewardCount_fail},
            {"RewardText_win", text(c->RewardText_win)},
            {"RewardText_fail", text(c->RewardText_fail)},
            {"LevelComplete", shown(c->Game_Elements.LevelComplete)},
            {"FinalComplete", shown(c->Game_Elements.FinalComplete)},
            {"LevelFailed", shown(c->Game_Elements.LevelFailed)},
            {"GameOverText", text(c->Game_Elements.GameOverText)}};
}

namespace {

engine::Json DumpSave() {
    if (!SaveData::Instance) return {{"save", nullptr}};
    engine::Json j;
    // The record is rendered by the save code and parsed back, so the dump shows the same members
    // that saving would write. If that text cannot be parsed, the answer is a null save.
    if (!engine::ParseJson(ZUV_SaveLoad::Render(*SaveData::Instance), j) || !j.is_object())
        return {{"save", nullptr}};
    // Added for the reader of the dump after rendering, so it does not become part of the save.
    j["path"] = ZUV_SaveLoad::GetSavePath();
    return j;
}

bool ParseInt(const std::string& s, int& out) {
    // Nine characters at most keep the value within an int: the largest is 999999999. The minus
    // sign counts towards the nine.
    if (s.empty() || s.size() > 9) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and is refused. For "-12" the loop starts at index 1, builds 12,
    // and the sign is put back at the end.
    if (i == s.size()) return false;
    int v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    // Written only on success, so the caller's value survives a failed parse.
    out = s[0] == '-' ? -v : v;
    return true;
}

// `pick ID [UPGRADE]`: the pick the picker's stats panel makes for a unit
// button, for scripts that do not tap the picker.
bool CommandPick(const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
    int id = 0;
    // A negative ID passes this test, since ParseInt accepts the sign; the catalogue lookup below
    // turns it down.
    if (args.empty() || args.size() > 2 || !ParseInt(args[0], id)) {
        error = "pick: expected a character ID and an optional upgrade level";
        return false;
    }
    int upgrade = 0;
    if (args.size() == 2) {
        if (!ParseInt(args[1], upgrade)) {
            error = "pick: the upgrade level is not a whole number";
            return false;
        }
    } else if (SaveData::Instance) {
        // Without an explicit level the saved one is used. If the unit is saved more than once the
        // last entry counts, and an unsaved unit stays at level 0.
        for (const CharacterIdentification& c : SaveData::Instance->CharacterIDs)
            if (c.CharacterID == id) upgrade = c.UpgradeID;
    }
    auto meta = GameMeta::GetCharacterMeta(id, upgrade);
    // Checked before the session record is touched, so a refused pick leaves the earlier pick in
    // force.
    if (!meta || !meta->CharacterAttributes) {
        error = "pick: no catalogue entry for " + std::to_string(id) + " at level " + std::to_string(upgrade);
        return false;
    }
    GameManager& gm = GameManager::Instance();
    // May be null if the template cannot be loaded. The pick still goes through, and the answer
    // then shows a null "template".
    gm.Prefab_to_Instantiate =
        engine::Resources::LoadPrefab("Army/" + std::to_string(id) + "/" + std::to_string(id));
    // The record shares ownership of this description, so it stays valid after the command
    // returns.
    gm.MetaOfPlayer = meta;
    gm.PriceOfObjectToInstantiate = meta->CharacterAttributes->CoinsPrice;
    gm.UpgradeId = upgrade;
    answer = {{"picked", meta->CharacterName},
              {"template", gm.Prefab_to_Instantiate ? engine::Json(gm.Prefab_to_Instantiate->name)
                                                    : engine::Json(nullptr)},
              {"PriceOfObjectToInstantiate", gm.PriceOfObjectToInstantiate},
              {"UpgradeId", gm.UpgradeId}};
    return true;
}

}  // namespace

void RegisterGamePlay() {
    static bool done = false;
    if (done) return;
    // Set at the start, so a second call returns before it can register types, hooks or commands
    // again.
    done = true;
    engine::ComponentFactory::RegisterType<ZUV_GameController>("ZUV_GameController");
    engine::ComponentFactory::RegisterType<GraphicsSettings>("GraphicsSettings");

    // A list that is already set is left alone. Order gives the build index here: the splash
    // screen is 0 and the battle scene is 4.
    if (engine::SceneManager::BuildList().empty())
        engine::SceneManager::SetBuildList({ToString(Scenes::SplashScreen), ToString(Scenes::MainMenu),
                                            ToString(Scenes::LevelSelection),
                                            ToString(Scenes::PlayerSelection), ToString(Scenes::GamePlay)});
    // Stores a function and not a scene, so each load builds the battle afresh from the session
    // record as it is at that moment.
    engine::SceneManager::Register(kGamePlayScene, [] { BuildGamePlayScene(); });

    InstallLevelControllerHooks();
    InstallCameraHooks();
    RegisterPicker();
    RewardHooks& r = GetRewardHooks();
    // Filled in only while empty, so a hook that was installed earlier wins. A null object, or one
    // without a spawner, makes the call do nothing.
    if (!r.addLevelCrash2)
        r.addLevelCrash2 = [](GameObject* bm) {
            if (auto* sp = bm ? bm->GetComponent<NPCSpawner>() : nullptr) sp->AddLevelCrash2();
        };

    using engine::ScriptHooks::FindCommand;
    using engine::ScriptHooks::FindDump;
    // "save", "session" and "pick" are added only if the name is still free, so an earlier
    // registration is kept. The level dump has no such test and is registered outright.
    if (!FindDump("save")) engine::ScriptHooks::RegisterDump("save", DumpSave);
    if (!FindDump("session")) engine::ScriptHooks::RegisterDump("session", [] { return DumpSession(); });
    engine::ScriptHooks::RegisterDump("level", [] { return DumpLevel(); });
    if (!FindCommand("pick")) engine::ScriptHooks::RegisterCommand("pick", CommandPick);
}

}  // namespace game
