// Longer than most files: four small scene builders (splash, main menu, level
// selection, consent) sharing the private layout helpers at the top.
#include "game/scenes/frontend_scenes.h"

#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/render_registry.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/application.h"
#include "engine/host/launch_options.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/pool.h"
#include "engine/storage/settings.h"
#include "engine/ui/back_key.h"
#include "engine/ui/scroll_text.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/channel.h"
#include "game/ads/consent_script.h"
#include "game/ads/leader_board_script.h"
#include "game/ads/qor_bridge.h"
#include "game/ads/qor_btn.h"
#include "game/ads/qor_panel_templates.h"
#include "game/ads/qor_test_ads.h"
#include "game/ads/tiao_kuan.h"
#include "game/battle/npc_manager.h"
#include "game/battle/spawn_unit.h"
#include "game/battle/start_fight_for_main_menu.h"
#include "game/scenes/battle_history_scene.h"
#include "game/scenes/battle_test_scene.h"
#include "game/scenes/gameplay_scene.h"
#include "game/scenes/key_binding_panel.h"
#include "game/scenes/language_setting.h"
#include "game/scenes/level_pages.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/active_deactive_objects.h"
#include "game/session/front_end_session.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/graphics_settings.h"
#include "game/session/save_data.h"
#include "game/session/scenes.h"
#include "game/session/sound_mix.h"
#include "game/session/zuv_level_selection.h"
#include "game/session/zuv_main_menu.h"
#include "game/session/zuv_splash_screen.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::Vector2;

// ---------------------------------------------------------------- layout helpers

namespace {

const Color kButtonColor{0.18f, 0.32f, 0.62f, 0.95f};
const Color kDimColor{0.05f, 0.07f, 0.12f, 0.92f};
const Color kDialogColor{0.95f, 0.93f, 0.88f, 1.0f};

// A null button is skipped, so a builder can pass on the result of a lookup or a widget helper
// directly. The function is added beside handlers the button already has and does not replace
// them.
void OnClick(engine::Button* b, std::function<void()> fn) {
    if (b) b->onClick.AddListener(std::move(fn));
}

// A click calling a member of a scene component; the component may be gone by
// the time the control is tapped.
template <class C>
void OnClick(engine::Button* b, C* comp, std::function<void(C&)> fn) {
    // Callers spell out the component type, as in OnClick<ZUV_MainMenu>, because C cannot be
    // deduced when the third argument is a lambda. Calls without a component resolve to the
    // two-argument version above, which this one also uses in the end.
    engine::Ref<C> ref(comp);
    OnClick(b, [ref, fn] {
        if (C* c = ref.get()) fn(*c);
    });
}

GameObject* MakeCamera(engine::Vector3 position, engine::Vector3 lookAt) {
    GameObject* cam = engine::CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    // The position is set first, because LookAt works out the direction from where the camera
    // stands at that moment.
    cam->transform->SetPosition(position);
    cam->transform->LookAt(lookAt);
    return cam;
}

// A slider drawn as a track with a fill bar that follows its value.
engine::Slider* MakeSlider(const std::string& name, Transform* parent, Vector2 pos, Vector2 size, float min,
                           float max, bool whole) {
    // The track object itself carries the Slider; the fill and the handle are children that are
    // there for show. Their raycastTarget is switched off so that a press on them lands on the
    // track and drags the slider.
    GameObject* g = widgets::Box(name, parent, pos, size);
    g->AddComponent<engine::Image>()->color = {0.15f, 0.15f, 0.18f, 1};
    GameObject* fillObj = widgets::Box("Fill", g->transform, {0, 0}, size);
    auto* fill = fillObj->AddComponent<engine::Image>();
    fill->color = {0.3f, 0.75f, 0.35f, 1};
    fill->raycastTarget = false;
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::Image::FillMethod::Horizontal;
    auto* s = g->AddComponent<engine::Slider>();
    s->SetMinValue(min);
    s->SetMaxValue(max);
    s->SetWholeNumbers(whole);
    // Set without an event, so building a slider triggers no save. The fill and handle are linked
    // further down, after this value, which is why UpdateVisuals is called once by hand at the
    // end. A builder that puts in another starting value has to do the same, as the volume sliders
    // do.
    s->SetValueWithoutNotify(min);
    // The handle marks the value on the track; the slider keeps both in step.
    GameObject* handleObj = widgets::Box("Handle", g->transform, {0, 0}, {26, size.y + 18});
    auto* handle = handleObj->AddComponent<engine::Image>();
    handle->color = {0.95f, 0.95f, 0.95f, 1};
    handle->raycastTarget = false;
    s->fillImage = fill;
    s->handleRect = handleObj->GetComponent<engine::RectTransform>();
    s->UpdateVisuals();
    return s;
}

// Starts unticked and raises no event; the caller puts in the saved value and adds its listener.
// The tick is the toggle's graphic, so its visibility follows the state.
engine::Toggle* MakeToggle(const std::string& name, Transform* parent, Vector2 pos, const std::string& text) {
    GameObject* g = widgets::Box(name, parent, pos, {64, 64});
    g->AddComponent<engine::Image>()->color = {0.9f, 0.9f, 0.9f, 1};
    // A tick, not a filled square: on and off read apart at a glance.
    engine::Text* check = widgets::Label("Checkmark", g->transform, {0, 0}, {60, 60}, "✓", 52);
    check->color = {0.2f, 0.6f, 0.25f, 1};
    check->raycastTarget = false;
    auto* t = g->AddComponent<engine::Toggle>();
    t->graphic = check;
    t->SetIsOnWithoutNotify(false);
    // Positions are centres: a 360 wide label at x 220 runs from 40 to 400, which leaves 8 units
    // between it and the right edge of the 64 wide box at 32.
    widgets::Label("Label", g->transform, {220, 0}, {360, 50}, text, 28)->alignment =
        engine::TextAnchor::MiddleLeft;
    return t;
}

// A full-screen loading cover with its progress bar.
GameObject* MakeLoadingScreen(Transform* canvas, engine::Slider*& fillBar) {
    // Comes back hidden, with its bar handed out through the reference parameter. The bar is a
    // slider used for display, from 0 to 1, so it takes no input.
    GameObject* screen = widgets::Panel("LoadingScreen", canvas, kDimColor);
    widgets::Label("LoadingText", screen->transform, {0, 60}, {800, 80}, "加载中...", 48);
    fillBar = MakeSlider("FillBar", screen->transform, {0, -40}, {900, 36}, 0, 1, false);
    fillBar->interactable = false;
    screen->SetActive(false);
    return screen;
}

// With no scheduler in place the channel counts as NONE, so the terms can still be looked up.
const char* ChannelFolderName() {
    AdScheduler* s = AdScheduler::Instance();
    return ChannelName(s ? s->channel : Channel::NONE);
}

// The terms text of the active channel; the build's own when the channel has
// none.
std::string TermsText() {
    // The channel's own folder is tried first and NONE second; the first document with a readable
    // "content" entry wins. When the channel already is NONE the same document is simply tried
    // twice. If neither gives a text, an error is logged and the short built-in sentence is shown,
    // so the dialog is not left empty.
    for (std::string folder : {std::string(ChannelFolderName()), std::string("NONE")}) {
        const engine::Json* doc = engine::Resources::TryLoadJson("Consent/" + folder + "/UserAgreement");
        std::string text;
        if (doc && engine::Read(*doc, "content", text)) return text;
    }
    engine::Debug::LogError("No user agreement notice in \"Consent\"");
    return "请阅读并同意《隐私政策》和《用户协议》。";
}

// ---------------------------------------------------------------- main menu parts

// A small field with a few units of both teams that fight while the menu is up.
void BuildMenuBattlefield() {
    GameObject* ground = engine::CreateGameObject("Ground");
    auto* box = ground->AddComponent<engine::BoxCollider>();
    // A box 1 high centred at -0.5 has its top at y 0, the height the units are placed at. The nav
    // surface below uses the same size and centre, so the walkable area and the solid floor cover
    // the same 40 by 40 field.
    box->SetSize({40, 1, 40});
    box->SetCenter({0, -0.5f, 0});
    auto* surface = ground->AddComponent<engine::NavSurface>();
    surface->size = {40, 1, 40};
    surface->center = {0, -0.5f, 0};
    auto* floor = ground->AddComponent<engine::MeshRenderer>();
    floor->mesh = "plane";
    floor->size = {40, 1, 40};
    floor->material.name = "Grass";
    // The green of the open ground around it, so the floor shows no edge.
    floor->material.color = {0.37f, 0.52f, 0.3f, 1};

    engine::CreateGameObject("Projectiles")->AddComponent<engine::SpawnPool>()->poolName = "Projectiles";

    GameObject* managerObj = engine::CreateGameObject("BattleManager");
    auto* manager = managerObj->AddComponent<NPCManager>();
    const Color blue{0.2f, 0.4f, 0.95f, 1}, red{0.9f, 0.2f, 0.2f, 1};
    // The first three NPCTypes values get one material for each team. The name is the team prefix
    // plus the type's text and the colour marks the side: blue for team A, red for team B.
    for (int t = 0; t < 3; ++t) {
        auto type = static_cast<NPCTypes>(t);
        engine::Material a, b;
        a.name = std::string("TeamA_") + ToString(type);
        a.color = blue;
        b.name = std::string("TeamB_") + ToString(type);
        b.color = red;
        manager->TeamAMaterials.push_back({type, a});
        manager->TeamBMaterials.push_back({type, b});
    }

    // Swordsman, Archer, Knight, Rifleman on each side.
    const int kinds[] = {7, 0, 10, 4};
    for (int team = 0; team < 2; ++team) {
        GameObject* parent = engine::CreateGameObject(team == 0 ? "TeamAObjects" : "TeamBObjects");
        // Team A stands at z -7 facing along +z and team B at z 7 turned by 180 degrees, so the
        // two lines start out facing each other, 14 apart.
        const float z = team == 0 ? -7.0f : 7.0f;
        engine::Quaternion facing = engine::Quaternion::Euler(0, team == 0 ? 0.0f : 180.0f, 0);
        // The offset centres the row on x 0: i from 0 to 3 gives -4.5, -1.5, 1.5 and 4.5. Both the
        // 1.5 and the loop bound depend on there being four kinds, and the index i reads the kinds
        // array directly.
        for (int i = 0; i < 4; ++i)
            SpawnCatalogueUnit({kinds[i],
                                0,
                                team == 0 ? NPCTeams::TeamA : NPCTeams::TeamB,
                                {(i - 1.5f) * 3.0f, 0, z},
                                facing},
                               parent->transform, "MainMenu");
    }
    // Created after the units, so its Start finds them registered.
    engine::CreateGameObject("MainMenuFight")->AddComponent<StartFightForMainMenu>();
    // Eight units, two teams of four, written out by hand: change it together with the kinds
    // above. The navmesh is built last, once the ground and its surface are in place.
    engine::Navigation::SetCrowdSettings(engine::NavCrowdSettings::ForUnitCount(2 * 4));
    engine::Navigation::Build();
}

// The caption names the language in use now, not the one a tap would switch to.
const char* LanguageCaption(engine::Lang::Language language) {
    return language == engine::Lang::Language::English ? "语言：英文" : "语言：中文";
}

// Builds the settings panel and returns it hidden. The handlers hold weak references to the
// controls and components, so a late event after the scene has gone finds null and does nothing.
// The quality slider and the post-effect toggle are left at their lowest and off state here; the
// main menu's settings button loads their saved values, while the health bar and volume controls
// read theirs during the build.
GameObject* BuildSettingsPanel(Transform* canvas, ZUV_MainMenu* menu, GraphicsSettings* graphics,
                               ActiveDeactiveObjects* mainPanel) {
    using namespace widgets;
    GameObject* panel = Panel("Settings", canvas, kDimColor);
    Label("Title", panel->transform, {0, 380}, {800, 80}, "设置", 56);

    Label("QualityLabel", panel->transform, {-300, 220}, {300, 50}, "画质", 32);
    engine::Slider* slider = MakeSlider("QualitySlider", panel->transform, {150, 220}, {480, 40}, 0, 2, true);
    // Under the three places the handle stops at.
    const char* steps[] = {"低", "中", "高"};
    // The slider is 480 wide around x 150, so its three whole values lie 240 apart, at x -90, 150
    // and 390. The expression yields just those places for i 0, 1 and 2; move or resize the slider
    // and this has to follow.
    for (int i = 0; i < 3; ++i)
        Label(std::string("Quality") + steps[i], panel->transform, {150 - 240 + 240.0f * i, 170}, {80, 40},
              steps[i], 24);
    engine::Toggle* toggle = MakeToggle("PostEffectToggle", panel->transform, {-180, 80}, "后期特效");

    engine::Ref<GraphicsSettings> gs(graphics);
    engine::Ref<engine::Slider> sliderRef(slider);
    engine::Ref<engine::Toggle> toggleRef(toggle);
    // The value in the event is ignored: GraphicsSettings is handed the slider itself, both to
    // save the step and to apply it.
    slider->onValueChanged.AddListener([gs, sliderRef](float) {
        if (auto* g = gs.get()) {
            g->SaveQuality(sliderRef.get());
            // Shown at once in the menu; battles apply the saved step themselves.
            g->value(sliderRef.get());
        }
    });
    toggle->onValueChanged.AddListener([gs, toggleRef](bool) {
        if (auto* g = gs.get()) g->ToggleChange(toggleRef.get());
    });
    // Health bars over hurt units: drawing only, kept in the settings file.
    engine::Toggle* bars = MakeToggle("HealthBarToggle", panel->transform, {260, 80}, "血条");
    // A missing key reads as 0, so the bars are off until the player asks for them. The value is
    // put in before the listener is added and without an event, so opening the menu does not write
    // the setting.
    bars->SetIsOnWithoutNotify(engine::PlayerPrefs::GetInt(engine::kHealthBarsKey, 0) == 1);
    bars->onValueChanged.AddListener(
        [](bool on) { engine::PlayerPrefs::SetInt(engine::kHealthBarsKey, on ? 1 : 0); });

    // Both sound buttons sit at the same spot, and their handlers swap them through the menu,
    // which gets both objects in SoundOn and SoundOf. This builder hides neither of them.
    engine::Button* soundOn =
        TextButton("SoundOn", panel->transform, {0, -50}, {360, 70}, "声音：开", kButtonColor);
    engine::Button* soundOf =
        TextButton("SoundOf", panel->transform, {0, -50}, {360, 70}, "声音：关", {0.45f, 0.45f, 0.5f, 1});
    menu->SoundOn = soundOn->gameObject;
    menu->SoundOf = soundOf->gameObject;
    engine::Ref<GameObject> onRef(soundOn->gameObject), ofRef(soundOf->gameObject);
    // The caption tells the present state, so a tap on "声音：开" asks for the opposite: SoundOff gets
    // false, this button is put away and the "声音：关" button takes its place. The argument is the
    // state wanted after the tap, in spite of the method's name.
    OnClick<ZUV_MainMenu>(soundOn, menu, [onRef, ofRef](ZUV_MainMenu& m) {
        m.SoundOff(false);
        m.DeActiveOtherSoundButton(onRef.get());
        m.ActiveOtherSoundButton(ofRef.get());
    });
    OnClick<ZUV_MainMenu>(soundOf, menu, [onRef, ofRef](ZUV_MainMenu& m) {
        // SoundOff(true) stores the choice but pauses; StartListener resumes.
        m.SoundOff(true);
        m.StartListener();
        m.DeActiveOtherSoundButton(ofRef.get());
        m.ActiveOtherSoundButton(onRef.get());
    });

    // The mix beside the sound switch: music and effects, each stored as a
    // percentage in the settings file ("MusicVolume", "EffectsVolume").
    struct Mix {
        const char* name;
        const char* label;
        const char* key;
        float y;
    } mixes[] = {{"MusicVolume", "音乐", kMusicVolumeKey, -250},
                 {"EffectsVolume", "音效", kEffectsVolumeKey, -310}};
    for (const Mix& m : mixes) {
        Label(std::string(m.name) + "Label", panel->transform, {-300, m.y}, {200, 44}, m.label, 28);
        engine::Slider* s = MakeSlider(m.name, panel->transform, {150, m.y}, {480, 26}, 0, 100, true);
        // MakeSlider drew the bar at 0, so after the stored percentage is put in silently the fill
        // and handle have to be refreshed by hand.
        s->SetValueWithoutNotify(static_cast<float>(StoredVolume(m.key)));
        s->UpdateVisuals();
        // The handler outlives the local mixes array, so it owns a copy of the key and does not
        // refer to m.
        std::string key = m.key;
        s->onValueChanged.AddListener([key](float v) {
            // Stored first, applied second: ApplyStoredVolumes takes no value and works from the
            // stored settings, so in the other order it would apply the volume from before the
            // drag.
            engine::PlayerPrefs::SetInt(key, static_cast<int>(v));
            ApplyStoredVolumes();
        });
    }

    // Resetting costs all progress, so it asks first.
    GameObject* confirm = Panel("ResetConfirm", panel->transform, {0, 0, 0, 0.7f});
    Label("Text", confirm->transform, {0, 80}, {900, 120}, "重置后所有进度将丢失，确定吗？", 36);
    engine::Button* yes =
        TextButton("YesBtn", confirm->transform, {-160, -60}, {240, 80}, "确定", kButtonColor);
    engine::Button* no = TextButton("NoBtn", confirm->transform, {160, -60}, {240, 80}, "取消", kButtonColor);
    engine::Ref<GameObject> confirmRef(confirm);
    // After the reset the quality slider and the post-effect toggle are reloaded with the same two
    // calls the main menu's settings button makes, because the settings panel stays open behind
    // the question. The question is then closed; the volume and health bar controls are not
    // touched here.
    OnClick<ZUV_MainMenu>(yes, menu, [confirmRef, gs, sliderRef, toggleRef](ZUV_MainMenu& m) {
        m.ResetSaveData();
        if (auto* g = gs.get()) {
            g->SetSliderValueToLastTime(sliderRef.get());
            g->Toggle(toggleRef.get());
        }
        if (auto* c = confirmRef.get()) c->SetActive(false);
    });
    OnClick(no, [confirmRef] {
        if (auto* c = confirmRef.get()) c->SetActive(false);
    });
    confirm->SetActive(false);
    OnClick(
        TextButton("ResetBtn", panel->transform, {0, -150}, {360, 70}, "重置进度", {0.7f, 0.25f, 0.2f, 1}),
        [confirmRef] {
            if (auto* c = confirmRef.get()) c->SetActive(true);
        });
    confirm->transform->SetAsLastSibling();

    // Keys and the UI scale have a panel of their own.
    engine::Ref<GameObject> keysRef(BuildKeyBindingPanel(panel->transform));
    OnClick(TextButton("KeysBtn", panel->transform, {-420, -380}, {300, 80}, "按键与界面", kButtonColor),
            [keysRef] {
                if (auto* k = keysRef.get()) k->SetActive(true);
            });

    // The language switch: the button's own text is kept in Chinese like every
    // other, and reads "Language: English" once switched.
    engine::Button* lang = TextButton("LanguageBtn", panel->transform, {420, -380}, {300, 80},
                                      LanguageCaption(engine::Lang::Current()), kButtonColor);
    // The text sits on a child of the button, so it is looked up once here and kept as a reference
    // for the handler.
    engine::Ref<engine::Text> langText(lang->gameObject->GetComponentInChildren<engine::Text>());
    OnClick(lang, [langText] {
        using engine::Lang::Language;
        // The current language is read at the time of the tap and not when the panel is built, so
        // repeated taps go back and forth. Anything other than English leads to English.
        Language next = engine::Lang::Current() == Language::English ? Language::Chinese : Language::English;
        ChooseLanguage(next);
        if (auto* t = langText.get()) t->text = LanguageCaption(next);
    });

    engine::Ref<GameObject> panelRef(panel);
    // Goes back through the same ActiveDeactiveObjects that opened the panel, and not by just
    // switching the panel off, so the main panel's switch is told about it.
    OnClick<ActiveDeactiveObjects>(
        TextButton("SettingsBackBtn", panel->transform, {0, -380}, {300, 80}, "返回", kButtonColor),
        mainPanel, [panelRef](ActiveDeactiveObjects& a) { a.HidePanel(panelRef.get()); });
    panel->SetActive(false);

    // The controls show the saved values each time the panel opens.
    return panel;
}

// Builds the terms dialog over the whole canvas and returns it active, unlike the settings panel
// and the loading cover. The text is fetched once, during the build, so a later change of channel
// does not show in a dialog that is already up. What the four buttons do is decided in TiaoKuan.
GameObject* BuildTermsDialog(Transform* canvas) {
    using namespace widgets;
    GameObject* dialog = Panel("TermsDialog", canvas, {0, 0, 0, 0.75f});
    auto* terms = dialog->AddComponent<TiaoKuan>();
    GameObject* frame = Box("Frame", dialog->transform, {0, 0}, {1100, 720});
    frame->AddComponent<engine::Image>()->color = kDialogColor;
    Label("Title", frame->transform, {0, 300}, {900, 70}, "用户协议与隐私政策", 44)->color = Color::black();
    engine::Text* text = Label("Content", frame->transform, {0, 40}, {1000, 420}, TermsText(), 28);
    text->color = Color::black();
    text->alignment = engine::TextAnchor::UpperLeft;
    text->gameObject->AddComponent<engine::ScrollText>();  // longer than its box on small screens
    engine::Ref<TiaoKuan> t(terms);
    OnClick<TiaoKuan>(
        TextButton("YinSiBtn", frame->transform, {-200, -210}, {320, 64}, "《隐私政策》", kButtonColor),
        terms, [](TiaoKuan& k) { k.OpenYinSi(); });
    OnClick<TiaoKuan>(
        TextButton("YongHuBtn", frame->transform, {200, -210}, {320, 64}, "《用户协议》", kButtonColor),
        terms, [](TiaoKuan& k) { k.OpenYongHu(); });
    OnClick<TiaoKuan>(
        TextButton("TongYiBtn", frame->transform, {200, -300}, {320, 80}, "同意", {0.2f, 0.6f, 0.3f, 1}),
        terms, [](TiaoKuan& k) { k.TongYi(); });
    OnClick<TiaoKuan>(TextButton("BuTongYiBtn", frame->transform, {-200, -300}, {320, 80}, "不同意",
                                 {0.55f, 0.55f, 0.55f, 1}),
                      terms, [](TiaoKuan& k) { k.BuTongYi(); });
    return dialog;
}

// Returned active, with the yes function supplied by the caller. Yes does not close the dialog by
// itself: a caller whose action leaves the scene up has to hide it. No just hides the dialog,
// which can then be shown again.
GameObject* BuildYesNoDialog(const std::string& name, Transform* canvas, const std::string& question,
                             std::function<void()> yes) {
    using namespace widgets;
    GameObject* dialog = Panel(name, canvas, {0, 0, 0, 0.7f});
    GameObject* frame = Box("Frame", dialog->transform, {0, 0}, {800, 400});
    frame->AddComponent<engine::Image>()->color = kDialogColor;
    Label("Text", frame->transform, {0, 80}, {700, 120}, question, 36)->color = Color::black();
    engine::Ref<GameObject> self(dialog);
    OnClick(TextButton("YesBtn", frame->transform, {-150, -100}, {240, 80}, "确定", kButtonColor),
            std::move(yes));
    OnClick(TextButton("NoBtn", frame->transform, {150, -100}, {240, 80}, "取消", kButtonColor), [self] {
        if (auto* d = self.get()) d->SetActive(false);
    });
    return dialog;
}

// A locked level answers a tap: its button carries a lock, and a tap on it
// says which level opens it (the button itself takes no taps while locked).
class LockedLevelHint : public engine::Behaviour {
public:
    // Both references are filled by the scene builder right after the component is added. Update
    // does nothing while select is empty; a missing hint merely leaves the tap without an answer.
    engine::Ref<ZUV_LevelSelection> select;
    engine::Ref<engine::Text> hint;

    void Update() override {
        ZUV_LevelSelection* s = select.get();
        if (!s) return;
        if (!marked_) MarkLocked(*s);
        // The countdown runs on unscaled time, so a changed time scale does not hold the hint on
        // screen. The step that takes it to 0 or below hides the text, and after that the first
        // test fails, so the hiding is not repeated. It comes before the tap is handled, so a tap
        // in the very frame the hint runs out still shows a new one.
        if (left_ > 0 && (left_ -= engine::Time::unscaledDeltaTime()) <= 0)
            if (auto* t = hint.get()) t->gameObject->SetActive(false);
        if (!engine::Input::GetMouseButtonDown(0)) return;
        engine::Vector3 p = engine::Input::mousePosition();
        // Asks for the topmost control under the pointer, so a level button covered by something
        // else gives no hint. With nothing there, top is null and the loop below does not start.
        engine::GameObject* top = engine::UI::RaycastTop({p.x, p.y});
        for (size_t n = 0; top && n < s->LevelButtons.size(); ++n) {
            engine::Button* b = s->LevelButtons[n].get();
            // The hit may be the button or something on it, such as its number or the lock, so
            // children count as well. Unlocked buttons are passed over, since their own click
            // handles the tap.
            if (!b || b->IsInteractable() ||
                (top != b->gameObject && !top->transform->IsChildOf(b->transform())))
                continue;
            if (auto* t = hint.get()) {
                // n counts from 0 while levels count from 1, so n is also the number of the level
                // before the tapped one. A tap on level 5 has n 4 and names level 4 as the one to
                // win. With 30 playable levels, the button for level 31 has n 30, fails the test
                // and gets "敬请期待" instead.
                t->text = static_cast<int>(n) < s->PlayableLevels
                              ? "通过第 " + std::to_string(n) + " 关后解锁"
                              : "敬请期待";
                t->gameObject->SetActive(true);
                // Two seconds from the latest tap: tapping another locked level replaces the text
                // and starts the time again.
                left_ = 2.0f;
            }
        }
    }

private:
    // Runs once, from the first Update that has a selection and not from the scene builder, so
    // whatever has set the buttons' state by then decides which get a lock. A button that is
    // unlocked later keeps its icon, because marked_ stops a second pass.
    void MarkLocked(ZUV_LevelSelection& s) {
        marked_ = true;
        for (const auto& ref : s.LevelButtons)
            if (engine::Button* b = ref.get(); b && !b->IsInteractable())
                widgets::Icon("Lock", b->transform(), {1, 1}, {-24, -24}, 36, widgets::kIconLock);
    }
    bool marked_ = false;
    float left_ = 0;
};

QORBtn* AddConsentButton(Transform* parent, const std::string& name, Vector2 pos, const std::string& text,
                         BtnType type) {
    engine::Button* b = widgets::TextButton(name, parent, pos, {220, 56}, text, {0.25f, 0.25f, 0.3f, 0.9f});
    // Starts inactive so its fields are in place before it wakes.
    b->gameObject->SetActive(false);
    auto* q = b->gameObject->AddComponent<QORBtn>();
    q->btnType = type;
    q->channel = Channel::NONE;
    b->gameObject->SetActive(true);
    return q;
}

}  // namespace

// ---------------------------------------------------------------- scenes

void BuildSplashScreenScene() {
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    GameObject* cam = MakeCamera({0, 1, -10}, {0, 1, 0});
    auto* listener = cam->AddComponent<engine::AudioListener>();
    GameObject* canvas = widgets::FittedCanvas();
    using namespace widgets;
    GameObject* bg = Panel("Background", canvas->transform, {0.08f, 0.1f, 0.16f, 1});
    Label("Title", bg->transform, {0, 80}, {1200, 140}, "军团大战", 110);
    Label("SubTitle", bg->transform, {0, -40}, {1200, 60}, "ARMY BATTLE", 40);
    Label("Loading", bg->transform, {0, -320}, {600, 50}, "加载中...", 30);
    Label("Notice", bg->transform, {0, -415}, {1600, 40},
          "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。适度游戏益脑，沉迷游戏伤身。", 22);

    GameObject* splashObj = engine::CreateGameObject("SplashScreen");
    // The splash passes on by itself; back is kept from asking to quit.
    splashObj->AddComponent<engine::BackKeyHandler>()->otherwise = [] { return true; };
    // The fields are filled right after the component is added, in the same build call. The splash
    // is given three seconds and the camera's listener, and then the main menu as the scene to go
    // on to.
    auto* splash = splashObj->AddComponent<ZUV_SplashScreen>();
    splash->NextScene = Scenes::MainMenu;
    splash->WaitTime = 3.0f;
    splash->listener = listener;
}

// Builds the menu from back to front: the fight, the main panel, then upgrade, settings, help,
// exit question, loading cover and terms. Later siblings are drawn over earlier ones, so this
// order is also the stacking order. The components come before the buttons whose handlers refer to
// them, and the back key is set up last, when the panels it closes exist.
void BuildMainMenuScene() {
    using namespace widgets;
    // Applied before the listener and the fighting units are created, so the menu starts at the
    // player's saved volumes.
    ApplyStoredVolumes();
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    GameObject* cam = MakeCamera({0, 11, -20}, {0, 0, 1});
    cam->AddComponent<engine::AudioListener>();
    BuildMenuBattlefield();

    auto* graphics = engine::CreateGameObject("GraphicsSettings")->AddComponent<GraphicsSettings>();
    GameObject* menuObj = engine::CreateGameObject("MainMenu");
    auto* menu = menuObj->AddComponent<ZUV_MainMenu>();
    menu->NextScene = Scenes::LevelSelection;
    menu->GraphicsSettings = graphics;
    menu->LoadingSequence = false;
    const ConsentLinks links = LoadConsentLinks();
    menu->FacebookUrl = links.Facebook;
    menu->YoutubeUrl = links.Youtube;

    GameObject* canvas = widgets::FittedCanvas();
    Transform* ui = canvas->transform;

    // The main panel has no backdrop: the fight shows behind it.
    GameObject* main = Box("MainPanel", ui, {0, 0}, {0, 0});
    // The box is made with no size and then stretched over the canvas, so the children's positions
    // count from the middle of the screen.
    main->GetComponent<engine::RectTransform>()->Stretch();
    auto* mainPanel = main->AddComponent<ActiveDeactiveObjects>();
    Label("Title", main->transform, {0, 400}, {1200, 120}, "军团大战", 96);

    OnClick<ZUV_MainMenu>(
        TextButton("PlayBtn", main->transform, {0, 180}, {420, 100}, "开始游戏", kButtonColor), menu,
        [](ZUV_MainMenu& m) { m.PlayBtn(); });
    OnClick<ZUV_MainMenu>(
        TextButton("SandboxBtn", main->transform, {0, 60}, {420, 90}, "沙盒模式", kButtonColor), menu,
        [](ZUV_MainMenu& m) { m.SandboxMode(); });
    OnClick<ZUV_MainMenu>(
        TextButton("EpicBtn", main->transform, {0, -50}, {420, 90}, "史诗兵种", kButtonColor), menu,
        [](ZUV_MainMenu& m) { m.EpicSelection(); });

    // The upgrade panel, reached through the main panel's switch.
    GameObject* upgrade = BuildUpgradePanel(ui, main);
    engine::Ref<GameObject> upgradeRef(upgrade);
    OnClick<ActiveDeactiveObjects>(
        TextButton("UpgradeBtn", main->transform, {0, -160}, {420, 90}, "兵种升级", kButtonColor), mainPanel,
        [upgradeRef](ActiveDeactiveObjects& a) { a.ShowPanel(upgradeRef.get()); });

    GameObject* settings = BuildSettingsPanel(ui, menu, graphics, mainPanel);
    engine::Ref<GameObject> settingsRef(settings);
    engine::Ref<GraphicsSettings> gs(graphics);
    // The two names must match those given in BuildSettingsPanel, and both controls must stay
    // direct children of the panel: the results are used without a null test.
    engine::Ref<engine::Slider> quality(
        settings->transform->Find("QualitySlider")->gameObject->GetComponent<engine::Slider>());
    engine::Ref<engine::Toggle> post(
        settings->transform->Find("PostEffectToggle")->gameObject->GetComponent<engine::Toggle>());
    OnClick<ActiveDeactiveObjects>(
        TextButton("SettingsBtn", main->transform, {0, -270}, {420, 90}, "设置", kButtonColor), mainPanel,
        [settingsRef, gs, quality, post](ActiveDeactiveObjects& a) {
            a.ShowSettingAd();
            a.ShowPanel(settingsRef.get());
            // The builder leaves the slider at its lowest step and the toggle off, so the saved
            // values are loaded at each opening from this button.
            if (auto* g = gs.get()) {
                g->SetSliderValueToLastTime(quality.get());
                g->Toggle(post.get());
            }
        });

    // Offers and links along the sides.
    OnClick<ActiveDeactiveObjects>(TextButton("FreeGemsBtn", main->transform, {-760, 200}, {300, 80},
                                              "免费宝石", {0.6f, 0.35f, 0.8f, 1}),
                                   mainPanel, [](ActiveDeactiveObjects& a) { a.AddGemByAD(); });
    OnClick<ActiveDeactiveObjects>(TextButton("ThreeTimesBtn", main->transform, {-760, 100}, {300, 80},
                                              "三倍奖励", {0.6f, 0.35f, 0.8f, 1}),
                                   mainPanel, [](ActiveDeactiveObjects& a) { a.threetimes(); });
    OnClick(TextButton("HistoryBtn", main->transform, {-760, 0}, {300, 80}, "战斗记录", kButtonColor),
            [] { engine::SceneManager::LoadScene(kBattleHistoryScene); });
    OnClick<ZUV_MainMenu>(
        TextButton("RateUsBtn", main->transform, {760, 200}, {300, 80}, "给个好评", kButtonColor), menu,
        [](ZUV_MainMenu& m) { m.ShowRateUs(); });
    OnClick<ZUV_MainMenu>(
        TextButton("FacebookBtn", main->transform, {760, 100}, {300, 80}, "Facebook", kButtonColor), menu,
        [](ZUV_MainMenu& m) { m.Facebook(); });
    OnClick<ZUV_MainMenu>(
        TextButton("YoutubeBtn", main->transform, {760, 0}, {300, 80}, "YouTube", kButtonColor), menu,
        [](ZUV_MainMenu& m) { m.Youtube(); });
    // The leaderboard sits with the rating and social links: it signs in on its
    // own when online; the button reports the score.
    auto* board = menuObj->AddComponent<LeaderBoardScript>();
    board->leaderboard = "armybattle_levels";
    OnClick<LeaderBoardScript>(
        TextButton("LeaderBoardBtn", main->transform, {760, 300}, {300, 80}, "排行榜", kButtonColor), board,
        [](LeaderBoardScript& b) {
            // The score is sent before the board is opened, so the request to show it follows the
            // latest result.
            b.OnAddScoreToLeaderBorad();
            b.OnShowLeaderBoard();
        });
    // Testers start the game with --test-ads for the imitation ads and their
    // controls; the harness then stays over every scene.
    if (engine::Launch().testAds && !engine::GameObject::Find(QORTestAds::kObjectName))
        if (const engine::Prefab* harness = engine::Resources::LoadPrefab("Ad/QORTestAds"))
            engine::Instantiate(harness);

    GameObject* help = Panel("HelpScreen", ui, kDimColor);
    Label("Text", help->transform, {0, 100}, {1400, 500},
          "选择兵种，在己方区域放置部队，然后开始战斗。\n每个单位都会自动寻找敌人并作战。\n"
          "赢得关卡获得宝石，用宝石升级兵种或解锁史诗兵种。",
          34);
    engine::Ref<GameObject> helpRef(help);
    OnClick(TextButton("CloseBtn", help->transform, {0, -350}, {300, 80}, "关闭", kButtonColor), [helpRef] {
        if (auto* h = helpRef.get()) h->SetActive(false);
    });
    menu->HelpScreen = help;
    OnClick(TextButton("HelpBtn", main->transform, {760, -100}, {300, 80}, "帮助", kButtonColor), [helpRef] {
        if (auto* h = helpRef.get()) h->SetActive(true);
    });

    // Its yes button quits the application directly. The menu component gets the dialog too, and
    // the exit button below falls back to it.
    GameObject* exit =
        BuildYesNoDialog("ExitDialogue", ui, "确定要退出游戏吗？", [] { engine::Application::Quit(); });
    menu->ExitDialogue = exit;
    engine::Ref<GameObject> exitRef(exit);
    // One quit question: the button asks the host as the back key does.
    OnClick(TextButton("ExitBtn", main->transform, {760, -200}, {300, 80}, "退出", {0.55f, 0.25f, 0.2f, 1}),
            [exitRef] {
                // With a bridge present the question is left to it and the dialog built above
                // stays unused; without one, that dialog is shown.
                if (QORBridge* bridge = QORBridge::instance())
                    bridge->OnQuitGame();
                else if (auto* e = exitRef.get())
                    e->SetActive(true);
            });

    // The channel's consent panels, opened through the consent canvas.
    AddConsentButton(main->transform, "PrivacyBtn", {-830, -480}, "隐私政策", BtnType::PRIVACY);
    AddConsentButton(main->transform, "AgeBtn", {-600, -480}, "适龄提示", BtnType::AGE);

    // MakeLoadingScreen writes the bar through its reference parameter, so FillBar can be assigned
    // only after the call.
    engine::Slider* fillBar = nullptr;
    menu->LoadingScreen = MakeLoadingScreen(ui, fillBar);
    menu->FillBar = fillBar;

    // Above everything until the player agrees.
    GameObject* terms = BuildTermsDialog(ui);

    // Back closes the open panel; with none open the host asks whether to quit.
    auto* back = menuObj->AddComponent<engine::BackKeyHandler>();
    engine::Ref<ActiveDeactiveObjects> switcher(mainPanel);
    // Makes a close function for panels that were opened through the main panel's switch. They go
    // back through HidePanel, as their own back buttons do, so the key and the button have the
    // same effect. Both references are copied into the function, which outlives this builder.
    auto hideVia = [switcher](engine::Ref<GameObject> panel) {
        return [switcher, panel] {
            if (auto* a = switcher.get()) a->HidePanel(panel.get());
        };
    };
    // Panels are added in the order they are stacked: a nested panel after the one that holds it,
    // the terms last. Those without a close function of their own use the handler's default.
    back->AddPanel(upgrade, hideVia(upgradeRef));
    // The nested panels are found by name, here and for "ResetConfirm" and "KeyBindings" below.
    // One that is not found is left out, so a renamed panel would silently lose its back key.
    if (Transform* notEnough = upgrade->transform->Find("notEnough")) back->AddPanel(notEnough->gameObject);
    back->AddPanel(settings, hideVia(settingsRef));
    if (Transform* confirm = settings->transform->Find("ResetConfirm")) back->AddPanel(confirm->gameObject);
    if (Transform* keys = settings->transform->Find("KeyBindings")) back->AddPanel(keys->gameObject);
    back->AddPanel(help);
    back->AddPanel(exit);
    // The terms must be answered with their own buttons: back neither closes
    // them (that would be agreeing) nor asks to quit (that is what 不同意 does,
    // and only on purpose).
    back->AddPanel(terms, [] {});
}

void BuildLevelSelectionScene() {
    using namespace widgets;
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    MakeCamera({0, 1, -10}, {0, 1, 0})->AddComponent<engine::AudioListener>();
    GameObject* canvas = widgets::FittedCanvas();
    Transform* ui = canvas->transform;
    Panel("Background", ui, {0.1f, 0.14f, 0.2f, 1});
    Label("Title", ui, {0, 420}, {1000, 100}, "选择关卡", 72);

    GameObject* levels = Box("LevelsPanel", ui, {0, 0}, {1300, 700});
    // A button for every playable level (a mod may add more), in pages.
    const int playable = LoadLevelSetContent().PlayableLevels;
    // The larger number wins, so a content set with few levels still shows the usual count and the
    // surplus buttons announce levels to come. With a usual count of 30 and 40 playable levels
    // there are 40 buttons; with 20 playable there are still 30.
    const int buttons = std::max(kLevelButtonCount, playable);
    // The object name and the caption are both the level number from 1, while LevelButtonPosition
    // takes an index from 0. No click handler is added here; the panel goes to ZUV_LevelSelection
    // and to LevelPages below.
    for (int n = 1; n <= buttons; ++n)
        TextButton(std::to_string(n), levels->transform, LevelButtonPosition(n - 1), {200, 130},
                   std::to_string(n), kButtonColor);

    GameObject* clickObj = engine::CreateGameObject("ButtonClick");
    auto* click = clickObj->AddComponent<engine::AudioSource>();
    // Keeps the click sound from playing by itself when the scene opens; ZUV_LevelSelection
    // receives the source as ButtonClick.
    click->playOnAwake = false;
    click->clip = engine::AudioClips::Get("button_click");

    GameObject* controller = engine::CreateGameObject("LevelSelection");
    auto* select = controller->AddComponent<ZUV_LevelSelection>();
    select->PreviousScene = Scenes::MainMenu;
    select->NextScene = Scenes::GamePlay;
    select->Locked = true;
    // The unlimited playable count, not the button count: LockedLevelHint compares against it to
    // tell a level that can be unlocked from one that is still to come.
    select->PlayableLevels = playable;
    select->LevelsPanel = levels;
    select->ButtonClick = click;

    engine::Text* hint = Label("LockedHint", ui, {0, -420}, {900, 60}, "", kBodyText);
    hint->color = kGoldText;
    hint->gameObject->SetActive(false);
    // Sits on the controller and not on the hint text, because the text's object is inactive most
    // of the time and its components would get no Update to count down or to react to a tap.
    auto* locks = controller->AddComponent<LockedLevelHint>();
    locks->select = select;
    locks->hint = hint;

    auto* pages = controller->AddComponent<LevelPages>();
    pages->LevelsPanel = levels;
    // The page count under the last row, the arrows beside the panel: clear
    // of the hint below and the banner at the bottom.
    pages->PageLabel = Label("PageLabel", levels->transform, {0, -330}, {300, 40}, "", kSmallText);
    // The panel is 1300 wide, so its edge is at 650. An arrow 120 wide centred at 770 begins at
    // 710 and leaves 60 units free on either side, so it does not cover the level buttons.
    pages->Previous = TextButton("PreviousPage", ui, {-770, 0}, {120, 160}, "<", kButtonColor);
    pages->Next = TextButton("NextPage", ui, {770, 0}, {120, 160}, ">", kButtonColor);
    // The arrows are made by the ordinary button helper, so their "Label" child is enlarged
    // afterwards. If that child is not found the arrow keeps its normal text size.
    for (engine::Button* arrow : {pages->Previous.get(), pages->Next.get()})
        if (Transform* label = arrow->transform()->Find("Label"))
            label->gameObject->GetComponent<engine::Text>()->fontSize = kTitleText;
    engine::Ref<LevelPages> pagesRef(pages);
    // The page is read at the time of the tap, so the same handler steps on from whichever page is
    // showing.
    OnClick(pages->Previous.get(), [pagesRef] {
        if (auto* p = pagesRef.get()) p->ShowPage(p->page() - 1);
    });
    OnClick(pages->Next.get(), [pagesRef] {
        if (auto* p = pagesRef.get()) p->ShowPage(p->page() + 1);
    });

    OnClick<ZUV_LevelSelection>(TextButton("BackBtn", ui, {-800, 440}, {220, 80}, "返回", kButtonColor),
                                select, [](ZUV_LevelSelection& s) { s.BackBtn(); });
    // AackBtn is the member's actual spelling and a different method from the BackBtn used by the
    // button above; take care not to merge the two.
    OnClick<ZUV_LevelSelection>(TextButton("HomeBtn", ui, {800, 440}, {220, 80}, "主菜单", kButtonColor),
                                select, [](ZUV_LevelSelection& s) { s.AackBtn(); });

    engine::Slider* fillBar = nullptr;
    select->LoadingScreen = MakeLoadingScreen(ui, fillBar);
    select->FillBar = fillBar;
}

void BuildConsentScene() {
    using namespace widgets;
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    MakeCamera({0, 1, -10}, {0, 1, 0});
    GameObject* canvas = widgets::FittedCanvas();
    GameObject* root = Box("Consent", canvas->transform, {0, 0}, {0, 0});
    root->GetComponent<engine::RectTransform>()->Stretch();
    // The dialog is its first child; the script hides it at once and goes on.
    GameObject* dialog = Panel("Dialog", root->transform, kDimColor);
    Label("Text", dialog->transform, {0, 80}, {1200, 200}, TermsText(), 28);
    // Added once the dialog exists, because the script works on the first child of its own object.
    // Anything new under root therefore has to be created after the dialog.
    auto* script = root->AddComponent<ConsentScript>();
    OnClick<ConsentScript>(
        TextButton("YesBtn", dialog->transform, {-160, -200}, {260, 80}, "同意", kButtonColor), script,
        [](ConsentScript& c) { c.Yes(); });
    OnClick<ConsentScript>(
        TextButton("NoBtn", dialog->transform, {160, -200}, {260, 80}, "跳过", kButtonColor), script,
        [](ConsentScript& c) { c.No(); });
}

// ---------------------------------------------------------------- registration

void RegisterFrontEnd() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    // A reference into the context's own storage, so setting it lasts beyond this call. It is set
    // before the registrations, and a second call in the same context returns above them without
    // registering twice.
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    RegisterLanguage();
    engine::ComponentFactory::RegisterType<ZUV_SplashScreen>("ZUV_SplashScreen");
    engine::ComponentFactory::RegisterType<ZUV_MainMenu>("ZUV_MainMenu");
    engine::ComponentFactory::RegisterType<ZUV_LevelSelection>("ZUV_LevelSelection");
    RegisterConsentComponents();

    // A list that has already been set is kept, so the order given here is just the default.
    // SplashScreen comes first in it.
    if (engine::SceneManager::BuildList().empty())
        engine::SceneManager::SetBuildList({ToString(Scenes::SplashScreen), ToString(Scenes::MainMenu),
                                            ToString(Scenes::LevelSelection),
                                            ToString(Scenes::PlayerSelection), ToString(Scenes::GamePlay)});
    // The builders are registered under the same ToString names the build list uses, so a scene
    // chosen by its Scenes value finds its builder. "Consent" has a plain name and is not in the
    // default list, so it is reached by name.
    engine::SceneManager::Register(ToString(Scenes::SplashScreen), [] { BuildSplashScreenScene(); });
    engine::SceneManager::Register(ToString(Scenes::MainMenu), [] { BuildMainMenuScene(); });
    engine::SceneManager::Register(ToString(Scenes::LevelSelection), [] { BuildLevelSelectionScene(); });
    engine::SceneManager::Register("Consent", [] { BuildConsentScene(); });
}

}  // namespace game
