/*
 * Adds the desktop controls to a battle scene: a bar with speeds, pause and overview, a panel
 * about the followed unit, a caption on the add/remove switch and the handling of the back key.
 * BuildBattleDesktopControls is called with the scene's objects and puts the new components on the
 * main camera and on one host object; two small behaviours then keep the controls up to date each
 * frame. BattleResultShowing is the shared test for the end of a battle, used by the time
 * controls, the screen watch and the back key. Callbacks that run later hold engine::Ref handles
 * and check them before use, so they do nothing once their target is gone.
 */
#include "game/scenes/battle_desktop_controls.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/ui/back_key.h"
#include "engine/ui/ui.h"
#include "game/army/npc_spawner.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/cameras/camera_movement.h"
#include "game/cameras/unit_follow.h"
#include "game/scenes/pause_panel.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/time_controls.h"
#include "game/session/zuv_game_controller.h"

namespace game {

using engine::GameObject;
using engine::Transform;
using engine::Vector2;

namespace {

const engine::Color kButton{0.16f, 0.32f, 0.55f, 0.95f};

// False for an empty reference and also when a parent is inactive, so a screen that is switched on
// inside a hidden parent does not count.
bool Shown(const engine::Ref<GameObject>& g) {
    GameObject* o = g.get();
    return o && o->activeInHierarchy();
}

using widgets::LabelAt;

engine::Button* Button(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                       const std::string& caption, std::function<void()> onClick) {
    engine::Button* b =
        widgets::ButtonAt(name, parent, anchor, pos, size, caption, std::move(onClick), kButton);
    b->GetComponentInChildren<engine::Text>()->fontSize = widgets::kSmallText + 4;
    return b;
}

// Keeps the battle's controls in step with the screen: the pause button and
// the touch sticks go once a result shows; O flies back to the overview.
class BattleScreenWatch : public engine::Behaviour {
public:
    engine::Ref<GameObject> pauseButton;
    engine::Ref<CameraMovement> freeCamera;

    // The pause button is only ever hidden here, not brought back. The wish for touch controls is
    // stated anew each frame and so returns by itself if the result screen goes away.
    void Update() override {
        bool result = BattleResultShowing();
        if (result)
            if (GameObject* p = pauseButton.get(); p && p->activeSelf()) p->SetActive(false);
        engine::Input::SetTouchControlsWanted(!result);
        if (engine::Input::GetKeyDown(engine::KeyCode::O)) Overview(freeCamera);
    }
    // The wish is held by the engine's input and not by the scene, so it has to be withdrawn or
    // the sticks would still be wanted after the battle scene.
    void OnDestroy() override { engine::Input::SetTouchControlsWanted(false); }

    // Static so that the speed bar's button and the O key share it. Nothing happens while the free
    // camera is missing or disabled; otherwise following ends first, so that the camera is no
    // longer tied to a unit when it flies back.
    static void Overview(const engine::Ref<CameraMovement>& cam) {
        CameraMovement* c = cam.get();
        if (!c || !c->isActiveAndEnabled()) return;
        if (auto* follow = c->GetComponent<UnitFollow>()) follow->StopFollowing();
        c->ReturnToOverview();
    }
};

// The add/remove switch says what a tap on it changes to, in the colour of
// that mode's sprite (red: tap to remove, green: tap to place again).
class AddRemoveCaption : public engine::Behaviour {
public:
    engine::Ref<NPCSpawner> spawner;
    engine::Ref<engine::Text> caption;
    void Update() override {
        NPCSpawner* s = spawner.get();
        engine::Text* t = caption.get();
        if (!s || !t) return;
        // CanAdd means that a tap places units now, so the caption offers the change to removing,
        // and the other way round.
        const char* want = s->CanAdd ? "改为移除" : "改为放置";
        if (t->text != want) t->text = want;
    }
};

// CharacterId serves as an index into the catalogue rows; an ID outside them, negative or too
// large, falls back to the object's own name.
std::string UnitName(const NPCBehaviour& unit) {
    const auto& rows = GameMeta::GetMetaList();
    if (unit.CharacterId >= 0 && unit.CharacterId < static_cast<int>(rows.size()))
        return DisplayNameOf(rows[static_cast<size_t>(unit.CharacterId)]);
    return unit.gameObject->name;
}

// The labels start empty and are handed to UnitFollow together with the panel and the name
// function. The panel starts hidden, so nothing shows until a unit is followed.
void BuildUnitPanel(const BattleDesktopSetup& s, UnitFollow* follow) {
    GameObject* panel =
        widgets::Frame("UnitPanel", s.battleControls, {0, 0.5f}, {190, 40}, {340, 250}, {0, 0, 0, 0.65f});
    follow->NameText = LabelAt("UnitName", panel->transform, {0.5f, 1}, {0, -32}, {320, 44}, "", 30);
    follow->TeamText = LabelAt("UnitTeam", panel->transform, {0.5f, 1}, {0, -78}, {320, 36}, "", 24);
    follow->HealthText = LabelAt("UnitHealth", panel->transform, {0.5f, 1}, {0, -118}, {320, 36}, "", 24);
    follow->StateText = LabelAt("UnitState", panel->transform, {0.5f, 1}, {0, -158}, {320, 36}, "", 24);
    follow->KillsText = LabelAt("UnitKills", panel->transform, {0.5f, 1}, {0, -198}, {320, 36}, "", 24);
    LabelAt("UnitHint", panel->transform, {0.5f, 0}, {0, 18}, {320, 28}, "点击空地或按 Esc 停止跟随", 18);
    panel->SetActive(false);
    follow->Panel = panel;
    follow->DisplayName = UnitName;
}

void BuildSpeedBar(const BattleDesktopSetup& s, TimeControls* time, const engine::Ref<CameraMovement>& cam) {
    GameObject* bar = widgets::BoxAt("SpeedBar", s.battleControls, {0.5f, 1}, {0, -50}, {720, 64});
    engine::Ref<TimeControls> t(time);
    const char* captions[] = {"0.25×", "1×", "2×", "4×"};
    // Captions and kSpeeds are matched by index, so a change to one needs the same change to the
    // other. The buttons stand 110 apart, at 60, 170, 280 and 390 for four speeds, which leaves
    // 500 for the pause button.
    for (size_t i = 0; i < std::size(TimeControls::kSpeeds); ++i) {
        float speed = TimeControls::kSpeeds[i];
        engine::Button* b =
            Button(std::string("Speed_") + captions[i], bar->transform, {0, 0.5f},
                   {60 + 110.0f * static_cast<float>(i), 0}, {100, 56}, captions[i], [t, speed] {
                       if (auto* c = t.get()) c->SetSpeed(speed);
                   });
        time->Buttons.push_back(b->GetComponent<engine::Image>());
    }
    engine::Button* pause = Button("SpeedPause", bar->transform, {0, 0.5f}, {500, 0}, {100, 56}, "暂停", [t] {
        if (auto* c = t.get()) c->TogglePause();
    });
    // Added after all the speeds, so the images in Buttons follow the order of kSpeeds and the
    // pause image comes last.
    time->Buttons.push_back(pause->GetComponent<engine::Image>());
    Button("OverviewButton", bar->transform, {0, 0.5f}, {640, 0}, {140, 56}, "全景 (O)",
           [cam] { BattleScreenWatch::Overview(cam); });
    bar->SetActive(false);
    time->Bar = bar;
}

}  // namespace

// Looks at the level screens of the game controller first and then at the battle manager's own
// panels; if neither object exists, the answer is false.
bool BattleResultShowing() {
    // The sandbox's own panel (主菜单, 重来) stays up through the whole fight,
    // so it is no result; a sandbox battle ends with the statistics below.
    ZUV_GameController* gc = ZUV_GameController::Instance();
    if (gc && (Shown(gc->Game_Elements.LevelComplete) || Shown(gc->Game_Elements.FinalComplete) ||
               Shown(gc->Game_Elements.LevelFailed)))
        return true;
    NPCManager* m = NPCManager::Instance();
    return m && (Shown(m->BattleCompleted) || Shown(m->BattleLoose));
}

// Builds everything or nothing: with any of the five objects missing it returns before the first
// change. It is meant to run once per scene, since only the pause panel is guarded against being
// added twice.
void BuildBattleDesktopControls(const BattleDesktopSetup& s) {
    if (!s.canvas || !s.battleControls || !s.mainCamera || !s.manager || !s.controller) return;
    ZUV_GameController* gc = s.controller;
    // Empty when the main camera has no CameraMovement; the overview button and the O key then do
    // nothing.
    engine::Ref<CameraMovement> cam(s.mainCamera->GetComponent<CameraMovement>());

    auto* follow = s.mainCamera->AddComponent<UnitFollow>();
    BuildUnitPanel(s, follow);

    GameObject* host = engine::CreateGameObject("DesktopControls");
    auto* time = host->AddComponent<TimeControls>();
    // Asked anew at each call, so it turns false as soon as a result screen shows, even while
    // BattleStarted is still set.
    time->InBattle = [] { return GameManager::Instance().BattleStarted && !BattleResultShowing(); };
    BuildSpeedBar(s, time, cam);
    if (auto* spawner = s.manager->GetComponent<NPCSpawner>())
        if (engine::Image* button = spawner->AddRemoveButton.get()) {
            button->spriteName = spawner->Remove;
            button->color = engine::Color::white();  // the sprite's tint is the colour
            auto* caption = host->AddComponent<AddRemoveCaption>();
            caption->spawner = spawner;
            caption->caption = button->GetComponentInChildren<engine::Text>();
        }
    auto* watch = host->AddComponent<BattleScreenWatch>();
    watch->pauseButton = s.manager->Pause;
    watch->freeCamera = cam;

    // The pause menu asks for its ads when it opens and closes.
    GameObject* menu = gc->Game_Elements.PauseMenu.get();
    // A menu that already has its panel is left alone; otherwise its earlier visibility is put
    // back after the panel was added.
    if (menu && !menu->GetComponent<PausePanel>()) {
        bool was = menu->activeSelf();
        menu->SetActive(false);  // added while hidden: building requests nothing
        menu->AddComponent<PausePanel>();
        menu->SetActive(was);
    }

    // Back: the topmost open panel closes; otherwise the pause menu opens (or
    // closes). Result screens and loading keep the press to themselves.
    auto* back = host->AddComponent<engine::BackKeyHandler>();
    back->AddPanel(gc->Game_Elements.HelpScreen.get());
    engine::Ref<UnitFollow> followRef(follow);
    // Closing this panel goes through StopFollowing, because hiding it alone would leave the
    // camera following the unit.
    back->AddPanel(follow->Panel.get(), [followRef] {
        if (auto* f = followRef.get()) f->StopFollowing();
    });
    engine::Ref<GameObject> menuRef(menu);
    // The game is resumed as well as the menu hidden; with the menu gone and the game still
    // paused, the player would face a frozen battle.
    back->AddPanel(menu, [menuRef] {
        if (ZUV_GameController* c = ZUV_GameController::Instance()) c->ResumeGame();
        if (GameObject* m = menuRef.get()) m->SetActive(false);
    });
    // Reached only when no panel was there to close. It returns true in both cases, so the press
    // also counts as used when a result or the loading screen keeps the menu from opening.
    back->otherwise = [menuRef] {
        ZUV_GameController* c = ZUV_GameController::Instance();
        GameObject* m = menuRef.get();
        if (!c || !m || BattleResultShowing() || Shown(c->Game_Elements.LoadingScreen)) return true;
        c->PauseGame();
        m->SetActive(true);
        return true;
    };
}

}  // namespace game
