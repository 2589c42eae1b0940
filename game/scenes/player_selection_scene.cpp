/*
 * Builds the epic unit store from code: camera, showroom models, canvas, and the
 * ZUV_PlayerSelection controller that runs it. The builder walks the unit catalogue to fill the
 * controller's list of players, then creates the widgets and hands them to the controller's
 * fields. Clicks and the back key reach the controller through weak handles, so the handlers hold
 * no raw pointer to it. RegisterMeta makes the scene and the component types known to the engine,
 * and has to run before the scene can be loaded by its name.
 */
#include "game/scenes/player_selection_scene.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"
#include "engine/core/scene.h"
#include "engine/ui/back_key.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/ads/reward_hooks.h"
#include "game/army/showroom_model.h"
#include "game/army/upgrade_characters.h"
#include "game/army/upgrade_info.h"
#include "game/army/upgrade_logic.h"
#include "game/army/zuv_player_selection.h"
#include "game/battle/change_texture.h"
#include "game/scenes/pause_panel.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/active_deactive_objects.h"
#include "game/session/active_objs.h"
#include "game/session/game_meta.h"
#include "game/session/hide_text.h"
#include "game/session/save_data.h"
#include "game/session/screenshot_manager.h"
#include "game/session/test_helper.h"

namespace game {

namespace {

using widgets::Box;
using widgets::Label;
using widgets::Panel;
using widgets::Picture;
using widgets::TextButton;

constexpr engine::Color kBlue{0.2f, 0.45f, 0.85f, 1};
constexpr engine::Color kGold{0.85f, 0.6f, 0.15f, 1};
constexpr engine::Color kGrey{0.35f, 0.35f, 0.4f, 1};
// Reached level at which the play button opens, by store position.
constexpr int kLevelRequired[] = {1, 2, 4, 6, 8, 10};

int Clamp100(float v) {
    return std::clamp(static_cast<int>(v + 0.5f), 0, 100);
}

// The colours repeat after the sixth, so any k is valid: k = 6 gets the first colour again.
engine::Color ModelColor(size_t k) {
    static const engine::Color colors[] = {{0.75f, 0.2f, 0.15f, 1}, {0.2f, 0.2f, 0.3f, 1},
                                           {0.6f, 0.55f, 0.4f, 1},  {0.4f, 0.3f, 0.8f, 1},
                                           {0.5f, 0.5f, 0.5f, 1},   {0.95f, 0.5f, 0.1f, 1}};
    return colors[k % (sizeof colors / sizeof colors[0])];
}

// The unit's own look on a pedestal (built from its template without the
// battle components, which would make it join a battle).
engine::GameObject* BuildModel(engine::Transform* room, int id, size_t k) {
    // The two numbers differ: id is the row in the whole catalogue and names the material, while k
    // counts epic units alone and picks the colour.
    engine::Material fallback;
    fallback.name = "Epic" + std::to_string(id);
    fallback.color = ModelColor(k);
    return BuildShowroomModel(room, id, fallback);
}

// Draws the back and the fill at the same place and size, so the dark back shows wherever the fill
// stops. The fill is cut horizontally by its fill amount instead of being resized. The caller gets
// the fill image, the one part that changes later.
engine::Image* Bar(const std::string& name, engine::Transform* parent, float y, const std::string& caption) {
    Label(name + "Caption", parent, {-190, y}, {220, 40}, caption, 22);
    Picture(name + "Back", parent, {60, y}, {300, 24}, {0.15f, 0.15f, 0.2f, 1});
    engine::Image* fill = Picture(name, parent, {60, y}, {300, 24}, {0.3f, 0.8f, 0.35f, 1});
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::Image::FillMethod::Horizontal;
    return fill;
}

// Binds a button to a call on the store. The listener keeps a Ref and looks it up at each click,
// so a click that comes after the store is destroyed does nothing. The callable is copied into a
// listener that is not mutable, so it must be callable as const; the captureless lambdas below
// are.
template <class F>
void OnClick(engine::Button* b, ZUV_PlayerSelection* store, F call) {
    engine::Ref<ZUV_PlayerSelection> ref(store);
    b->onClick.AddListener([ref, call] {
        if (auto* s = ref.get()) call(*s);
    });
}

engine::GameObject* BuildCanvas() {
    return widgets::FittedCanvas();
}

}  // namespace

// The controller is created before the widgets because the fields and handlers below are bound to
// it as each widget is made. The unit list is filled in the same pass, before the scene's first
// frame can use it.
void BuildPlayerSelectionScene() {
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();

    engine::GameObject* cam = engine::CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    cam->AddComponent<engine::AudioListener>();
    // The position is set before LookAt, which works out the direction from where the camera
    // stands: 2 up and 6 back, tilted slightly down to a point 1 above the floor's origin.
    cam->transform->SetPosition({0, 2.0f, -6.0f});
    cam->transform->LookAt(engine::Vector3{0, 1.0f, 0});

    engine::GameObject* room = engine::CreateGameObject("Showroom");
    engine::GameObject* canvas = BuildCanvas();
    engine::Transform* ui = canvas->transform;

    engine::GameObject* controller = engine::CreateGameObject("ZUV_PlayerSelection");
    auto* store = controller->AddComponent<ZUV_PlayerSelection>();
    store->PreviousScene = Scenes::MainMenu;
    store->NextScene = Scenes::GamePlay;
    store->LoadingSequence = false;

    // One entry per epic row, in catalogue order: entry k is save slot k.
    const auto& rows = GameMeta::GetMetaList();
    // Advances for epic rows alone, while id advances for each row. If row 0 is not epic and rows
    // 1 and 2 are, they get ids 1 and 2 but entries 0 and 1. Since entries match save slots,
    // putting a new epic row in the middle of the catalogue would shift the slots after it.
    size_t k = 0;
    for (size_t id = 0; id < rows.size(); ++id) {
        const GameMetaData& row = rows[id];
        if (row.CharacterType != CharacterTypes::Epic) continue;
        PlayerAttributes entry;
        entry.Name = row.CharacterName;
        entry.PlayerObject = BuildModel(room->transform, static_cast<int>(id), k);
        // A row without attributes is still listed, with its three bar values left at the defaults
        // of PlayerAttributes. With several attributes, the first is the one shown.
        if (!row.CharacterAttributes.empty()) {
            const CharacterAttribute& a = row.CharacterAttributes.front();
            // Brings three different scales to 0 to 100. A speed of 3.5 gives 35, accuracy is
            // taken as it stands, and damage 90 gives 60. A speed of 10 or damage of 150 already
            // fills its bar, so higher values look the same.
            entry.Speed = Clamp100(a.Speed * 10.0f);
            entry.Handling = Clamp100(a.HitAccuracy);
            entry.Acceleration = Clamp100(a.Damage / 1.5f);
        }
        // Epic units past the end of the table reuse its last entry: k = 7 is held to index 5 and
        // needs level 10.
        entry.LevelRequired = kLevelRequired[std::min(k, std::size(kLevelRequired) - 1)];
        // The text names the level to win, one below the level to reach: a requirement of 4 asks
        // for level 3 to be passed.
        entry.Info = "通过第 " + std::to_string(entry.LevelRequired - 1) + " 关后可出战";
        store->Players.push_back(entry);
        ++k;
    }

    Label("Title", ui, {0, 480}, {800, 70}, "史诗兵种", 44);
    store->CharacterName = Label("CharacterName", ui, {0, 400}, {800, 70}, "", 40);
    widgets::Icon("GemsIcon", ui, {0.5f, 0.5f}, {530, 480}, 44, widgets::kIconGems);
    Label("GemsCaption", ui, {620, 480}, {160, 50}, "宝石", 28);
    store->TotalGems = Label("TotalGems", ui, {790, 480}, {180, 50}, "0", 34);

    engine::Button* back = TextButton("BackBtn", ui, {-800, 480}, {220, 70}, "返回", kGrey);
    OnClick(back, store, [](ZUV_PlayerSelection& s) { s.BackBtn(); });
    engine::Button* prev = TextButton("PrevBtn", ui, {-760, 0}, {140, 140}, "<", kBlue);
    OnClick(prev, store, [](ZUV_PlayerSelection& s) { s.Previous(); });
    engine::Button* next = TextButton("NextBtn", ui, {760, 0}, {140, 140}, ">", kBlue);
    OnClick(next, store, [](ZUV_PlayerSelection& s) { s.Next(); });
    store->Selection_UI.PrevBtn = prev->gameObject;
    store->Selection_UI.NextBtn = next->gameObject;

    engine::GameObject* bars = Box("Bars", ui, {-560, -250}, {560, 200});
    // The three bars show a unit's speed, accuracy and damage (see above).
    store->Selection_UI.Speed_Bar = Bar("Speed_Bar", bars->transform, 60, "速度");
    store->Selection_UI.Handling_Bar = Bar("Handling_Bar", bars->transform, 0, "命中");
    store->Selection_UI.Acceleration_Bar = Bar("Acceleration_Bar", bars->transform, -60, "伤害");
    store->Selection_UI.InfoText = Label("InfoText", ui, {0, -240}, {900, 50}, "", 28);

    engine::Button* price = TextButton("PriceButton", ui, {0, -340}, {320, 90}, "", kGold);
    // The button's own label carries the price or the unlocked mark.
    if (engine::Text* label = ButtonLabel(price)) {
        // The label is created by TextButton, so it is renamed here and handed to the store, which
        // then owns the wording; the button itself starts with empty text.
        label->gameObject->name = "PriceText";
        store->PriceText = label;
    }
    OnClick(price, store, [](ZUV_PlayerSelection& s) { s.UnlockEpic(); });
    store->PriceButton = price->gameObject;
    engine::Image* lock = Picture("LockImage", ui, {-200, -340}, {70, 70}, engine::Color::white());
    lock->SetSprite(widgets::kIconLock);
    // A gem beside the price says what it is paid in.
    widgets::Icon("PriceGem", price->transform(), {0, 0.5f}, {40, 0}, 44, widgets::kIconGems);
    store->LockImage = lock->gameObject;

    engine::Button* play = TextButton("PlayBtn", ui, {700, -440}, {300, 100}, "出战", {0.2f, 0.65f, 0.3f, 1});
    OnClick(play, store, [](ZUV_PlayerSelection& s) { s.PlayLevel(); });
    store->Selection_UI.PlayBtn = play;
    engine::Button* free = TextButton("FreeGemsBtn", ui, {700, 390}, {300, 70}, "免费宝石 +200", kGold);
    OnClick(free, store, [](ZUV_PlayerSelection& s) { s.AddGemByAD(); });

    // The notice watches the gem balance, not the price button, so no click handler here has to
    // trigger it. It sits above the middle of the screen, clear of the price row at -340.
    AddSpendNotice(ui, "已解锁", {0, 300});
    engine::GameObject* enough = Panel("EnoughPanel", ui, {0, 0, 0, 0.75f});
    Label("Message", enough->transform, {0, 120}, {900, 80}, "宝石不足", 44);
    engine::Button* storeGems =
        TextButton("StoreGemsBtn", enough->transform, {0, 0}, {420, 90}, "看视频得宝石 +100", kGold);
    OnClick(storeGems, store, [](ZUV_PlayerSelection& s) { s.AddGemByADInStore(); });
    engine::Button* close = TextButton("CloseBtn", enough->transform, {0, -130}, {240, 80}, "关闭", kGrey);
    // Closing just hides the panel. It stays in the scene, so the store can show the same one
    // again through its EnoughPanel handle.
    engine::Ref<engine::GameObject> enoughRef(enough);
    close->onClick.AddListener([enoughRef] {
        if (auto* g = enoughRef.get()) g->SetActive(false);
    });
    enough->SetActive(false);
    store->EnoughPanel = enough;

    engine::GameObject* loading = Panel("LoadingScreen", ui, {0.05f, 0.05f, 0.08f, 1});
    Label("LoadingText", loading->transform, {0, 60}, {600, 80}, "加载中...", 40);
    engine::GameObject* barObj = Box("FillBar", loading->transform, {0, -40}, {800, 30});
    barObj->AddComponent<engine::Image>()->color = {0.3f, 0.8f, 0.35f, 1};
    auto* slider = barObj->AddComponent<engine::Slider>();
    // The slider serves as a progress bar, so the player must not be able to drag it.
    slider->interactable = false;
    store->Selection_UI.FillBar = slider;
    store->Selection_UI.LoadingScreen = loading;

    // Back closes the gems notice first, then leaves the store; never while
    // the next scene loads.
    auto* backKey = store->gameObject->AddComponent<engine::BackKeyHandler>();
    backKey->AddPanel(enough);
    engine::Ref<ZUV_PlayerSelection> storeRef(store);
    engine::Ref<engine::GameObject> loadingRef(loading);
    // The way back is blocked by either sign of loading: the loading screen being active or a load
    // pending in the scene manager. A destroyed loading screen counts as not shown, which leaves
    // the pending load as the one test. The handler returns true in each case, even when it did
    // nothing.
    backKey->otherwise = [storeRef, loadingRef] {
        ZUV_PlayerSelection* s = storeRef.get();
        engine::GameObject* l = loadingRef.get();
        if (s && !(l && l->activeSelf()) && !engine::SceneManager::LoadPending()) s->BackBtn();
        return true;
    };
}

void RegisterMeta() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    // The flag lives in the engine context and is taken by reference, so setting it here is what
    // the next call in that context sees. A plain static would be shared between contexts and
    // leave the second one without its scene and component types.
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    engine::SceneManager::Register(kPlayerSelectionScene, BuildPlayerSelectionScene);

    using engine::ComponentFactory::RegisterType;
    RegisterType<UpgradeCharacters>("UpgradeCharacters");
    RegisterType<UpgradeInfo>("UpgradeInfo");
    RegisterType<UpgradeLogic>("UpgradeLogic");
    RegisterType<ZUV_PlayerSelection>("ZUV_PlayerSelection");
    RegisterType<ActiveDeactiveObjects>("ActiveDeactiveObjects");
    RegisterType<ActiveObjs>("ActiveObjs");
    RegisterType<HideText>("HideText");
    RegisterType<PausePanel>("PausePanel");
    RegisterType<ChangeTexture>("ChangeTexture");
    RegisterType<ScreenshotManager>("ScreenshotManager");
    RegisterType<Test>("Test");

    // Module state lives in components, which Engine::Reset destroys; the
    // upgrade screen's handle turns empty with them.
    engine::Engine::Get().AddResetHook([] { UpgradeCharacters::SetInstance(nullptr); });
}

}  // namespace game
