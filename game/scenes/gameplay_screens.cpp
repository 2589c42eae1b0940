/*
 * Lays out the whole battle screen in code and connects it to the battle manager, the spawner and
 * the level controller. BuildScreen makes the canvas and then the placement layout, the battle
 * HUD, the statistics, the result screens, the pause menu and the pop-ups, storing references to
 * the parts in fields of those three objects, which must therefore exist before the call. Button
 * callbacks look their target up when pressed, and the other callbacks hold engine::Ref handles,
 * so both do nothing once the target is gone. Result panels, the pause menu and the pop-ups are
 * built complete and then switched off.
 */
#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "game/army/army_picker_builder.h"
#include "game/army/npc_spawner.h"
#include "game/army/ui_labels.h"
#include "game/battle/npc_manager.h"
#include "game/scenes/gameplay_parts.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/game_manager.h"
#include "game/session/graphics_settings.h"
#include "game/session/save_data.h"
#include "game/session/zuv_game_controller.h"

namespace game {

using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Debug::LogError;
using engine::Debug::LogWarning;

namespace gameplay {

namespace {

using widgets::ButtonAt;
using widgets::Frame;
using widgets::LabelAt;
using widgets::Place;
using widgets::Stretched;
using widgets::UIObject;

// Calls on the level controller, found when the button is pressed: the
// controller of this scene, or nothing once it is gone.
std::function<void()> OnController(void (ZUV_GameController::*fn)()) {
    return [fn] {
        if (ZUV_GameController* c = ZUV_GameController::Instance()) (c->*fn)();
    };
}

// A scene hook: runs an action each time its object is shown.
class OnEnableAction : public engine::Behaviour {
public:
    // Set by the builder after AddComponent, so OnEnable may run while it is still empty. The test
    // there turns that call into a no-op; calling an empty std::function would throw.
    std::function<void()> action;
    void OnEnable() override {
        if (action) action();
    }
};

// The refused-placement hint hides itself again after a moment of real time.
class HideAfterSeconds : public engine::Behaviour {
public:
    float seconds = 2;
    // The wait starts again with each showing, so code that shows the hint only has to activate
    // the object and never has to hide it.
    void OnEnable() override { engine::StartCoroutine(this, HideLater()); }

private:
    engine::Coroutine HideLater() {
        // Real time, because game time may stand still during a pause and the hint would then stay
        // on the screen.
        co_await engine::WaitForSecondsRealtime(seconds);
        gameObject->SetActive(false);
    }
};

// ------------------------------------------------------------ the screen

// The result screens of normal mode, under the root `LevelEnd`.
void BuildResultScreens(ZUV_GameController* gc, Transform* levelEnd) {
    auto offers = [](Transform* parent, bool failed) {
        // Centred as a row: two offers on a win, three on a loss.
        const float left = failed ? -250.0f : -125.0f;
        // The buttons are 220 wide and sit 250 apart. On a win the centres are -125 and 125; on a
        // loss they are -250, 0 and the fixed 250 of the third button. A change of spacing has to
        // touch all three places.
        ButtonAt("addfree", parent, {0.5f, 0}, {left, 190}, {220, 70}, "免费宝石",
                 OnController(&ZUV_GameController::FreeAddGemByAD), widgets::kOfferColor);
        ButtonAt("DoubleReward", parent, {0.5f, 0}, {left + 250, 190}, {220, 70}, "三倍奖励",
                 OnController(&ZUV_GameController::ThreeTimesDouble), widgets::kOfferColor);
        if (failed)
            ButtonAt("Reinforcements", parent, {0.5f, 0}, {250, 190}, {220, 70}, "支援 +5",
                     OnController(&ZUV_GameController::ZhiYuan));
    };
    // The row of ways out, shared by the three result panels. Four buttons, 200 wide and 220
    // apart, sit at -330, -110, 110 and 330, symmetric about the centre. `next` decides only what
    // fills the last place: the next level or the shop.
    auto leave = [](Transform* parent, bool next) {
        ButtonAt("RetryButton", parent, {0.5f, 0}, {-330, 90}, {200, 70}, "重试",
                 OnController(&ZUV_GameController::RetryLevel));
        ButtonAt("LevelSelectionButton", parent, {0.5f, 0}, {-110, 90}, {200, 70}, "选择关卡",
                 OnController(&ZUV_GameController::LevelSelection));
        ButtonAt("MainMenuButton", parent, {0.5f, 0}, {110, 90}, {200, 70}, "主菜单",
                 OnController(&ZUV_GameController::MainMenu));
        if (next)
            ButtonAt("NextLevelButton", parent, {0.5f, 0}, {330, 90}, {200, 70}, "下一关",
                     OnController(&ZUV_GameController::NextLevel));
        else
            ButtonAt("ShopButton", parent, {0.5f, 0}, {330, 90}, {200, 70}, "商店",
                     OnController(&ZUV_GameController::LoadPlayerShop));
    };

    GameObject* complete = Stretched("LevelComplete", levelEnd);
    LabelAt("LevelCompleteTitle", complete->transform, {0.5f, 0}, {0, 360}, {500, 60}, "关卡完成", 44);
    // The controller receives the label itself and "+0" is only a placeholder. FinalComplete
    // copies its amount from this same label.
    gc->RewardText_win =
        LabelAt("RewardText_win", complete->transform, {0.5f, 0}, {0, 290}, {300, 50}, "+0", 36);
    offers(complete->transform, false);
    leave(complete->transform, true);
    complete->SetActive(false);
    gc->Game_Elements.LevelComplete = complete;

    // The panel after the last level. It has no offers row, and its amount label is not handed to
    // the controller but filled by the hook below.
    GameObject* final = Stretched("FinalComplete", levelEnd);
    LabelAt("FinalTitle", final->transform, {0.5f, 0}, {0, 360}, {700, 60}, "恭喜通关全部关卡！", 44);
    // The last level pays like any other; its panel shows what was granted.
    engine::Text* finalReward =
        LabelAt("RewardText_final", final->transform, {0.5f, 0}, {0, 290}, {300, 50}, "+0", 36);
    {
        // The action lives on in the component and can run after either text is destroyed, so it
        // holds Refs and checks both instead of keeping raw pointers.
        engine::Ref<engine::Text> from(gc->RewardText_win), to(finalReward);
        auto* show = final->AddComponent<OnEnableAction>();
        // The text is copied once, at the moment the panel is shown. The amount must therefore be
        // in RewardText_win before FinalComplete is activated; a later change does not reach this
        // panel until it is shown again.
        show->action = [from, to] {
            if (engine::Text* t = to.get())
                if (engine::Text* f = from.get()) t->text = f->text;
        };
    }

    // There is no level after the last one, so the fourth button is the shop.
    leave(final->transform, false);
    final->SetActive(false);
    gc->Game_Elements.FinalComplete = final;

    GameObject* failed = Stretched("LevelFailed", levelEnd);
    LabelAt("LevelFailedTitle", failed->transform, {0.5f, 0}, {0, 360}, {500, 60}, "关卡失败", 44);
    gc->RewardText_fail =
        LabelAt("RewardText_fail", failed->transform, {0.5f, 0}, {0, 290}, {300, 50}, "+0", 36);
    // The reason has its own switch inside the failure panel. Showing LevelFailed alone does not
    // bring it up; ReasonObject must be activated as well, which lets a loss be shown without a
    // reason.
    GameObject* reason = UIObject("ReasonObject", failed->transform);
    Place(reason, {0.5f, 0}, {0, 440}, {600, 80});
    auto* logo = UIObject("GameOverLogo", reason->transform);
    Place(logo, {0, 0.5f}, {40, 0}, {64, 64});
    auto* logoImage = logo->AddComponent<engine::Image>();
    logoImage->raycastTarget = false;
    // A starting sprite only; the image is handed to the controller as GameOverLogo so that it can
    // be exchanged together with the text.
    logoImage->spriteName = "UI/ArmyLost";
    // The reason's sprite tints the badge; the mark makes it read as a warning.
    LabelAt("Mark", logo->transform, {0.5f, 0.5f}, {0, 0}, {64, 64}, "!", 44);

    gc->Game_Elements.GameOverLogo = logoImage;
    gc->Game_Elements.GameOverText =
        LabelAt("GameOverText", reason->transform, {0.5f, 0.5f}, {40, 0}, {480, 60}, "", 32);
    reason->SetActive(false);
    gc->Game_Elements.ReasonObject = reason;
    // A loss gets the third offer, the reinforcements, but no way on to the next level.
    offers(failed->transform, true);
    leave(failed->transform, false);
    failed->SetActive(false);
    gc->Game_Elements.LevelFailed = failed;
}

// Builds the menu switched off and hands it to the controller as PauseMenu. The HUD's pause button
// shows it and the resume button here hides it; retry and main menu leave through the controller
// and do not touch the menu object.
void BuildPauseMenu(ZUV_GameController* gc, GraphicsSettings* graphics, Transform* canvas) {
    // A full-screen backdrop: while the menu is up no tap reaches the grid or
    // the placement buttons behind it.
    GameObject* menu = Stretched("PauseMenu", canvas);
    // raycastTarget must stay on for this image, unlike the decorative ones below, since catching
    // the taps is its purpose.
    auto* shade = menu->AddComponent<engine::Image>();
    shade->color = {0, 0, 0, 0.45f};
    GameObject* frame =
        Frame("PauseFrame", menu->transform, {0.5f, 0.5f}, {0, 0}, {700, 640}, {0, 0, 0, 0.8f});
    Transform* body = frame->transform;
    LabelAt("PauseTitle", body, {0.5f, 1}, {0, -50}, {400, 60}, "暂停", 44);
    engine::Ref<GameObject> menuRef(menu);
    ButtonAt("ResumeButton", body, {0.5f, 1}, {0, -140}, {320, 70}, "继续", [menuRef] {
        // The two steps are independent: the menu closes even when the controller is already gone,
        // so it cannot get stuck over the screen.
        if (ZUV_GameController* c = ZUV_GameController::Instance()) c->ResumeGame();
        if (GameObject* m = menuRef.get()) m->SetActive(false);
    });
    ButtonAt("PauseRetryButton", body, {0.5f, 1}, {0, -225}, {320, 70}, "重试",
             OnController(&ZUV_GameController::RetryLevel));
    ButtonAt("PauseMainMenuButton", body, {0.5f, 1}, {0, -310}, {320, 70}, "主菜单",
             OnController(&ZUV_GameController::MainMenu));

    // Graphics: the quality step (applied and saved) and the colour grading
    // switch (saved; the next battle scene applies it).
    engine::Ref<GraphicsSettings> gs(graphics);
    LabelAt("QualityLabel", body, {0.5f, 1}, {-170, -410}, {200, 50}, "画质", 30);
    GameObject* sliderObj = UIObject("QualitySlider", body);
    Place(sliderObj, {0.5f, 1}, {90, -400}, {320, 30});
    sliderObj->AddComponent<engine::Image>()->color = {0.3f, 0.3f, 0.3f, 1};
    auto* slider = sliderObj->AddComponent<engine::Slider>();
    // Three whole steps, 0 to 2, in the order of the names in `steps`. The saved qualitysetting is
    // put into the slider as it is, so the range has to match the values that are saved.
    slider->SetMinValue(0);
    slider->SetMaxValue(2);
    slider->SetWholeNumbers(true);
    // The track fills up to the step and a handle marks it; the step names sit
    // under the three places the handle stops at.
    GameObject* fillObj = UIObject("Fill", sliderObj->transform);
    fillObj->GetComponent<engine::RectTransform>()->Stretch();
    auto* fill = fillObj->AddComponent<engine::Image>();
    fill->color = {0.3f, 0.75f, 0.35f, 1};
    fill->raycastTarget = false;
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::Image::FillMethod::Horizontal;
    GameObject* handleObj = UIObject("Handle", sliderObj->transform);
    Place(handleObj, {0, 0.5f}, {0, 0}, {26, 50});
    auto* handle = handleObj->AddComponent<engine::Image>();
    handle->color = {0.95f, 0.95f, 0.95f, 1};
    handle->raycastTarget = false;
    // The moving parts are assigned as fields, so UpdateVisuals is called once afterwards to bring
    // the fill and the handle in line with the current value. Calling it earlier would find no
    // parts to move.
    slider->fillImage = fill;
    slider->handleRect = handleObj->GetComponent<engine::RectTransform>();
    slider->UpdateVisuals();
    const char* steps[] = {"低", "中", "高"};
    // The track is 320 wide and centred at x = 90, so it runs from -70 to 250. The three names
    // land at -70, 90 and 250: both ends and the middle. Moving or resizing the slider means
    // changing this formula too.
    for (int i = 0; i < 3; ++i)
        LabelAt(std::string("Step") + steps[i], body, {0.5f, 1}, {90 - 160 + 160.0f * i, -442}, {80, 34},
                steps[i], 24);
    engine::Ref<engine::Slider> sliderRef(slider);
    // Added after the range and the visuals are set, so building the menu applies and saves
    // nothing. The new value passed in is ignored because GraphicsSettings takes the slider
    // itself; both must still exist.
    slider->onValueChanged.AddListener([gs, sliderRef](float) {
        GraphicsSettings* g = gs.get();
        engine::Slider* s = sliderRef.get();
        if (!g || !s) return;
        g->value(s);
        g->SaveQuality(s);
    });
    LabelAt("PostLabel", body, {0.5f, 1}, {-170, -490}, {200, 50}, "特效", 30);
    GameObject* toggleObj = UIObject("PostprocessingToggle", body);
    Place(toggleObj, {0.5f, 1}, {0, -490}, {60, 60});
    toggleObj->AddComponent<engine::Image>()->color = {0.3f, 0.3f, 0.3f, 1};
    GameObject* check = UIObject("Checkmark", toggleObj->transform);
    Place(check, {0.5f, 0.5f}, {0, 0}, {56, 56});
    // A tick, not a filled square: on and off read apart at a glance.
    auto* checkImage = check->AddComponent<engine::Text>();
    checkImage->text = "✓";
    checkImage->fontSize = 48;
    checkImage->color = {0.3f, 0.95f, 0.4f, 1};
    // The tick covers almost the whole box. It must not catch taps itself, so that they reach the
    // box that carries the toggle.
    checkImage->raycastTarget = false;
    auto* toggle = toggleObj->AddComponent<engine::Toggle>();
    toggle->graphic = checkImage;
    engine::Ref<engine::Toggle> toggleRef(toggle);
    // The panel shows the saved values each time it opens, without saving again.
    auto* sync = menu->AddComponent<OnEnableAction>();
    // Plain setters would fire the listeners, and merely opening the menu would then apply and
    // save the settings again. The values come from SaveData at each opening, so a change made
    // elsewhere shows up too.
    sync->action = [sliderRef, toggleRef] {
        if (auto* s = sliderRef.get())
            s->SetValueWithoutNotify(static_cast<float>(SaveData::Current().qualitysetting));
        if (auto* t = toggleRef.get()) t->SetIsOnWithoutNotify(SaveData::Current().Postprocessing);
    };
    // As with the slider, the flag passed in is ignored and the toggle itself is handed over,
    // provided that both objects still exist.
    toggle->onValueChanged.AddListener([gs, toggleRef](bool) {
        if (GraphicsSettings* g = gs.get())
            if (engine::Toggle* t = toggleRef.get()) g->ToggleChange(t);
    });
    // Switched off only after everything is built. The later activation is then a real change of
    // state, which runs the sync hook above.
    menu->SetActive(false);
    gc->Game_Elements.PauseMenu = menu;
}

}  // namespace

// Both panels come from one table, so they share a layout and differ only in title, object names
// and the manager fields they fill. Those fields are overwritten here, so `m` must not be null.
void BuildStatistics(NPCManager* m, Transform* canvas) {
    struct Side {
        const char* panel;
        const char* title;
        engine::Ref<engine::Text>* labels[6];
        const char* names[6];
    };
    // The table holds the addresses of the manager's label fields, which lets the loop assign
    // them. The order is a contract: total, killed and dead of team A, then the same for team B,
    // equal in `labels` and `names` and matching `rows`. A swapped entry would put a number beside
    // the wrong caption.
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
        GameObject* panel =
            Frame(sides[s].panel, canvas, {0.5f, 0.5f}, {0, 150}, {760, 330}, {0, 0, 0, 0.7f});
        LabelAt("Title", panel->transform, {0.5f, 1}, {0, -34}, {400, 56}, sides[s].title, 44);
        LabelAt("TeamA", panel->transform, {0.5f, 1}, {-170, -90}, {240, 40}, "我方", 30);
        LabelAt("TeamB", panel->transform, {0.5f, 1}, {170, -90}, {240, 40}, "敌方", 30);
        for (int i = 0; i < 6; ++i) {
            // Indices 0 to 2 are the left column and 3 to 5 the right one. For example, i = 4
            // gives row 1, x = 170 and y = -190: team B's kills, level with the second caption.
            int row = i % 3;
            float x = i < 3 ? -170.0f : 170.0f;
            float y = -140.0f - 50.0f * static_cast<float>(row);
            // The caption stands between the columns and serves both, so it is made only in the
            // pass over the first three.
            if (i < 3)
                LabelAt(std::string("Row") + std::to_string(row), panel->transform, {0.5f, 1}, {0, y},
                        {120, 40}, rows[row], 26);
            *sides[s].labels[i] =
                LabelAt(sides[s].names[i], panel->transform, {0.5f, 1}, {x, y}, {160, 40}, "0", 30);
        }
        // Hidden before it is handed over. The first table entry goes to the BattleCompleted field
        // and the second to BattleLoose, so the order of the two sides matters as well.
        panel->SetActive(false);
        (s == 0 ? m->BattleCompleted : m->BattleLoose) = panel;
    }
}

ScreenLayout BuildScreen(NPCManager* manager, NPCSpawner* spawner, ZUV_GameController* gc,
                         GraphicsSettings* graphics) {
    ScreenLayout s;
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    // Nothing of the layout is cut off on a 4:3 or an ultra-wide screen.
    s.canvas = widgets::FittedCanvas();
    Transform* canvas = s.canvas->transform;

    // --- placement layout ---
    GameObject* placement = Stretched("PlacementPanel", canvas);
    // One group over the whole placement layout, returned to the caller, so that everything under
    // `p` can be faded or blocked together.
    s.placementGroup = placement->AddComponent<engine::CanvasGroup>();
    Transform* p = placement->transform;
    GameObject* full = Frame("FullPanel", p, {1, 1}, {-200, -60}, {360, 90}, {0, 0, 0, 0.55f});
    widgets::Icon("CashIcon", full->transform, {0, 0.5f}, {30, 0}, 40, widgets::kIconCash);
    widgets::Icon("MembersIcon", full->transform, {1, 0.5f}, {-166, 0}, 40, widgets::kIconUnits);
    LabelAt("CashLabel", full->transform, {0, 0.5f}, {100, 18}, {110, 40}, "资金", 26);
    spawner->TeamA_Price = LabelAt("TeamA_Price", full->transform, {0, 0.5f}, {100, -20}, {110, 40}, "0", 30);
    LabelAt("MembersLabel", full->transform, {1, 0.5f}, {-80, 18}, {140, 40}, "兵力", 26);
    spawner->TeamA_Members =
        LabelAt("TeamA_Members", full->transform, {1, 0.5f}, {-80, -20}, {140, 40}, "0/0", 30);
    // The whole plate is handed over besides its two texts, so it can be switched as one piece.
    spawner->FullPanel = full;
    GameObject* track = Frame("SandboxModeTeamsTrack", p, {1, 1}, {-200, -200}, {360, 200}, {0, 0, 0, 0.4f});
    GameObject* sandboxA = UIObject("SandboxModeTeamA", track->transform);
    Place(sandboxA, {0.5f, 0.5f}, {0, 0}, {360, 90});
    spawner->SandboxModeTeamA = sandboxA;
    // The enemy's row under the player's: named, with the same icons, so its
    // numbers do not read as a stray copy of the ones above.
    LabelAt("TeamBRowCaption", track->transform, {0, 0}, {45, 25}, {80, 40}, UiLabel("Count.TeamB", "敌方"),
            26)
        ->color = {1, 0.62f, 0.58f, 1};
    widgets::Icon("TeamBCashIcon", track->transform, {0, 0}, {105, 25}, 32, widgets::kIconCash);
    spawner->TeamB_Price = LabelAt("TeamB_Price", track->transform, {0, 0}, {165, 25}, {90, 40}, "0", 30);
    widgets::Icon("TeamBMembersIcon", track->transform, {1, 0}, {-166, 25}, 32, widgets::kIconUnits);
    spawner->TeamB_Members =
        LabelAt("TeamB_Members", track->transform, {1, 0}, {-80, 25}, {140, 40}, "0/0", 30);
    // The enemy row is built for every level but starts hidden. Its texts are already connected,
    // so they can be written before the track is shown.
    track->SetActive(false);
    spawner->SandboxModeTeamsTrack = track;

    // The spawner is found through the battle manager, so it must sit on the same object as
    // NPCManager. If it did not, the press would do nothing.
    engine::Button* toggleAdd =
        ButtonAt("AddRemoveButton", p, {1, 0}, {-330, 70}, {180, 80}, "添加/移除", [] {
            if (NPCManager* m = NPCManager::Instance())
                if (auto* sp = m->GetComponent<NPCSpawner>()) sp->ToggleAdd();
        });
    spawner->AddRemoveButton = toggleAdd->GetComponent<engine::Image>();
    ButtonAt("StartButton", p, {1, 0}, {-120, 70}, {200, 80}, "开战", [] {
        if (NPCManager* m = NPCManager::Instance()) m->StartBattle();
    });
    ButtonAt("addLevelCrash", p, {1, 0}, {-540, 70}, {200, 80}, "资金 +", [] {
        if (NPCManager* m = NPCManager::Instance())
            if (auto* sp = m->GetComponent<NPCSpawner>()) sp->AddLevelCrash();
    });
    GameObject* hint = Frame("hintText", p, {0.5f, 0}, {0, 170}, {620, 60}, {0.4f, 0, 0, 0.7f});
    LabelAt("HintLabel", hint->transform, {0.5f, 0.5f}, {0, 0}, {600, 56}, "资金不足或兵力已满", 30);
    // The timer component goes on before the hint is switched off, so each later activation starts
    // a fresh wait.
    hint->AddComponent<HideAfterSeconds>();
    hint->SetActive(false);
    spawner->hintText = hint;

    // One label with two owners: the level controller and the spawner hold the same text, and
    // whichever writes last is what the player reads.
    engine::Text* instruction = LabelAt("InstructionText", p, {0.5f, 0}, {0, 40}, {900, 50}, "", 32);
    gc->Game_Elements.InstructionText = instruction;
    spawner->InstructionForSandBox = instruction;
    // A child of the canvas and not of the placement panel, so fading the placement group does not
    // take the countdown with it.
    GameObject* timer = Frame("Timer", canvas, {0.5f, 1}, {0, -320}, {200, 60}, {0, 0, 0, 0.5f});
    gc->Game_Elements.Timer_txt =
        LabelAt("Timer_txt", timer->transform, {0.5f, 0.5f}, {0, 0}, {190, 56}, "00:00", 38);
    gc->Game_Elements.Timer = timer;

    // The commander badges of the player slots; only the shown slot's is lit.
    for (int i = 0; i < kPlayerSlots; ++i) {
        // Names count from 1 while the slots count from 0: slot 0 owns "PlayerControls_1". All
        // badges share one position and are told apart by alpha alone.
        GameObject* badge = UIObject("PlayerControls_" + std::to_string(i + 1), p);
        Place(badge, {0, 0}, {130, 40}, {240, 50});
        auto* group = badge->AddComponent<engine::CanvasGroup>();
        // One badge shows until the level controller lights its own: sandbox
        // mode lights none, and six badges in one place would overprint.
        group->alpha = i == 0 ? 1.0f : 0.0f;
        LabelAt("Commander", badge->transform, {0.5f, 0.5f}, {0, 0}, {240, 50},
                "指挥官 " + std::to_string(i + 1), 26);
        // The controller's Players must already hold at least kPlayerSlots entries here; this loop
        // fills existing slots and adds none.
        gc->Players[static_cast<size_t>(i)].PlayerControls = group;
    }

    // The unit picker: class tabs, class panels, unit buttons and stats panel.
    BuildArmyPicker(p);

    // --- battle layout ---
    GameObject* battle = Stretched("BattleHUD", canvas);
    // Hidden through the group and not by SetActive, so the HUD's objects stay active and their
    // texts can be kept up to date. All three settings are needed: with alpha alone, the invisible
    // HUD could still catch taps meant for the placement layout behind it.
    s.battleGroup = battle->AddComponent<engine::CanvasGroup>();
    s.battleGroup->alpha = 0;
    s.battleGroup->interactable = false;
    s.battleGroup->blocksRaycasts = false;
    // The counts the battle manager writes, each under its side's caption.
    // Each side's count on a dark plate with its colour, readable over sky and field.
    Frame("TeamAPlate", battle->transform, {0, 1}, {125, -57}, {250, 100}, {0.08f, 0.14f, 0.36f, 0.7f});
    Frame("TeamBPlate", battle->transform, {1, 1}, {-125, -57}, {250, 100}, {0.36f, 0.08f, 0.08f, 0.7f});
    widgets::Icon("TeamAIcon", battle->transform, {0, 1}, {36, -57}, 44, widgets::kIconUnits);
    widgets::Icon("TeamBIcon", battle->transform, {1, 1}, {-214, -57}, 44, widgets::kIconUnits);
    LabelAt("TeamACaption", battle->transform, {0, 1}, {140, -36}, {200, 36}, UiLabel("Count.TeamA", "我方"),
            26);
    LabelAt("TeamBCaption", battle->transform, {1, 1}, {-140, -36}, {200, 36}, UiLabel("Count.TeamB", "敌方"),
            26);
    manager->TeamACountText =
        LabelAt("TeamACountText", battle->transform, {0, 1}, {140, -78}, {200, 50}, "0", 36);
    manager->TeamBCountText =
        LabelAt("TeamBCountText", battle->transform, {1, 1}, {-140, -78}, {200, 50}, "0", 36);
    // A second group inside the battle group, so the controls can be hidden or blocked while the
    // counts stay visible. Both groups act on the pause button, so it is usable only when neither
    // blocks it.
    GameObject* controls = UIObject("Controls", battle->transform);
    controls->GetComponent<engine::RectTransform>()->Stretch();
    s.controls = controls->AddComponent<engine::CanvasGroup>();
    engine::Button* pause =
        ButtonAt("PauseButton", controls->transform, {1, 1}, {-90, -150}, {140, 70}, "菜单", [] {
            // The game is paused before the menu opens, and without a controller the menu stays
            // shut. PauseMenu is read at the press because BuildPauseMenu fills it only further
            // down.
            ZUV_GameController* c = ZUV_GameController::Instance();
            if (!c) return;
            c->PauseGame();
            if (auto* m = c->Game_Elements.PauseMenu.get()) m->SetActive(true);
        });
    s.pause = pause->gameObject;
    // Off on its own, in addition to the hidden groups around it. Showing the battle HUD is not
    // enough; the pause button must be activated separately through the returned layout.
    s.pause->SetActive(false);

    // Placed directly on the canvas, so the statistics do not depend on whether LevelEnd or
    // Sandbox is active.
    BuildStatistics(manager, canvas);

    // --- result screens: normal mode under LevelEnd, sandbox under Sandbox ---
    GameObject* levelEnd = Stretched("LevelEnd", canvas);
    // LevelEnd itself stays active and only the panels inside it are off, so activating one panel
    // is enough to show it. Sandbox works the other way round: its buttons are on and the root is
    // off.
    BuildResultScreens(gc, levelEnd->transform);
    gc->LevelEnd = levelEnd;
    GameObject* sandbox = Stretched("Sandbox", canvas);
    ButtonAt("SandboxMenuButton", sandbox->transform, {0, 0}, {130, 130}, {220, 70}, "主菜单",
             OnController(&ZUV_GameController::LevelSelection));
    ButtonAt("SandboxRetryButton", sandbox->transform, {0, 0}, {370, 130}, {220, 70}, "重来",
             OnController(&ZUV_GameController::RetryLevel));
    sandbox->SetActive(false);
    gc->Sandbox = sandbox;

    BuildPauseMenu(gc, graphics, canvas);

    GameObject* help = Frame("HelpScreen", canvas, {0.5f, 0.5f}, {0, 0}, {900, 500}, {0, 0, 0, 0.8f});
    LabelAt("HelpText", help->transform, {0.5f, 0.5f}, {0, 0}, {860, 460},
            "选择兵种，点击蓝色区域放置部队，然后开战。", 30);
    help->SetActive(false);
    gc->Game_Elements.HelpScreen = help;
    GameObject* exit = Frame("GameExit", canvas, {0.5f, 0.5f}, {0, 0}, {600, 300}, {0, 0, 0, 0.8f});
    exit->SetActive(false);
    gc->Game_Elements.GameExit = exit;
    GameObject* loading = Frame("LoadingScreen", canvas, {0.5f, 0.5f}, {0, 0}, {1920, 1080}, {0, 0, 0, 1});
    widgets::Skin(loading->GetComponent<engine::Image>(), {}, 0, 0);  // a cover, not a panel
    // The text sits inside the cover, so a single switch on LoadingScreen shows or hides both.
    LabelAt("LoadingText", loading->transform, {0.5f, 0.5f}, {0, 0}, {400, 60}, "加载中…", 40);
    loading->SetActive(false);
    gc->Game_Elements.LoadingScreen = loading;

    // The pop-up of a start with an empty team.
    GameObject* popUp = Frame("PopUp", canvas, {0.5f, 0.5f}, {0, 0}, {700, 120}, {0, 0, 0, 0.8f});
    LabelAt("PopUpText", popUp->transform, {0.5f, 0.5f}, {0, 0}, {680, 100}, "", 32);
    // Zero scale and inactive are two separate locks. Showing the pop-up takes both activating it
    // and scaling it up, which allows it to grow into view.
    popUp->transform->SetLocalScale(Vector3::zero());
    popUp->SetActive(false);
    manager->info.PopUp = popUp;
    // The message is kept beside the panel and the label inside is built empty, so the text has to
    // be written into the label when the pop-up is shown.
    manager->info.Text = "请先放置你的部队！";
    // The layout carries only what was not stored on the manager, the spawner or the controller:
    // the canvas, the three groups and the pause button.
    return s;
}

}  // namespace gameplay

}  // namespace game
