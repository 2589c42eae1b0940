// The consent layer: the canvas, the two panels per channel, the consent
// buttons, the terms dialog.
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/resources.h"
#include "frontend_fixture.h"
#include "game/ads/consent_script.h"
#include "game/ads/qor_age_appropriate.h"
#include "game/ads/qor_btn.h"
#include "game/ads/qor_config.h"
#include "game/ads/qor_panel_templates.h"
#include "game/ads/qor_privacy_policy.h"
#include "game/ads/qor_tools.h"
#include "game/ads/tiao_kuan.h"

namespace frontend_test {
namespace {

using game::Channel;
using game::QORPanel;
using game::QORTools;

// Adds the consent component types to the front-end fixture, along with helpers that bring up the
// consent canvas, count objects by name and read the shipped texts.
class ConsentTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        game::RegisterConsentComponents();
    }
    // The scheduler of `channel` with its consent canvas.
    QORTools* Canvas(Channel channel) {
        // The second argument asks for the consent canvas along with the scheduler. The canvas is
        // then looked up by its object name, and null comes back if there is none, so callers
        // assert on the result first.
        SpawnScheduler(channel, true);
        engine::GameObject* g = engine::GameObject::Find("QORTools");
        return g ? g->GetComponent<QORTools>() : nullptr;
    }
    // Counts live objects with exactly this name, inactive ones included, so a closed panel still
    // counts as one copy.
    static int Named(const std::string& name) {
        int n = 0;
        for (engine::GameObject* g : engine::Engine::Get().Objects())
            if (g && g->alive() && g->name == name) ++n;
        return n;
    }
    // Reads the text straight from the asset, so the expectations follow the shipped files instead
    // of repeating them. An asset that does not load, or has no "content", gives an empty string.
    static std::string AssetText(const std::string& asset) {
        const engine::Json* doc = engine::Resources::LoadJson(asset);
        std::string s;
        if (doc) engine::Read(*doc, "content", s);
        return s;
    }
};

// Above 1920 the expected values follow 1 - 1920 / long side: 2400 gives 1 - 0.8 = 0.2 and 3840
// gives 1 - 0.5 = 0.5. Which side is the long one makes no difference, as 2400x1080 and 1080x2400
// show, and an empty screen gives 0.
TEST(ConsentMatch, TheCanvasMatchesWidthUntilTheLongSideExceeds1920) {
    struct Case {
        int w, h;
        float match;
    };
    for (Case c : {Case{1080, 1920, 0.0f}, Case{2400, 1080, 0.2f}, Case{1280, 720, 0.0f},
                   Case{1920, 1080, 0.0f}, Case{3840, 2160, 0.5f}, Case{1080, 2400, 0.2f}, Case{0, 0, 0.0f}})
        EXPECT_NEAR(QORTools::MatchFactor(c.w, c.h), c.match, 1e-6f) << c.w << "x" << c.h;
}

TEST_F(ConsentTest, TheCanvasIsOnePersistentCopyWithItsMatchFactor) {
    // The screen size is set before the canvas comes up, so that its scaler gets the factor for
    // 2400, which is 0.2.
    engine::Screen::width() = 2400;
    engine::Screen::height() = 1080;
    QORTools* tools = Canvas(Channel::NONE);
    ASSERT_NE(tools, nullptr);
    EXPECT_NEAR(tools->GetComponent<engine::CanvasScaler>()->matchWidthOrHeight, 0.2f, 1e-6f);
    // A second canvas made by hand has to be gone after one frame. The scene load that follows
    // must neither add another nor take the first one away.
    engine::Instantiate(engine::Resources::LoadPrefab("QORTools"));
    Step();
    EXPECT_EQ(Named("QORTools"), 1);
    Open("LevelSelection");
    EXPECT_EQ(Named("QORTools"), 1);
    EXPECT_STREQ(game::QORConfig::Version, "Version-2.9.1");
}

// A panel grows to its share of the canvas, bounded by the height above the
// banner's band less a 2 % margin at each edge: a taller one would be cut off.
TEST(ConsentFit, APanelGrowsToItsShareOfTheCanvasAndFitsAboveTheBanner) {
    // `grows` is the expected return value of FitScale. It is true whenever the scale has to
    // change, so also for a panel that must shrink; `scale` is the expected result in that case.
    struct Case {
        int sw, sh;
        engine::Vector2 canvas, panel;
        float band;
        bool grows;
        float scale;
    };
    // A wide screen aims at 85 % of the canvas height: 0.85 * 1080 = 918, and 918 / 600 = 1.53. An
    // upright or square one aims at 80 % of the width: 864 / 600 = 1.44. The height limit is 96 %
    // of the canvas less the band: 1920 * 0.96 = 1843.2, and 1843.2 / 1500 = 1.2288. A panel
    // already larger than its share stays as it is while it fits under the limit, and a panel
    // without a size is left alone.
    const Case cases[] = {
        {1920, 1080, {1920, 1080}, {700, 600}, 0, true, 1.53f},
        {1920, 1080, {1920, 1080}, {700, 1000}, 0, false, 1},
        {1920, 1080, {1920, 1080}, {700, 600}, 84, true, 1.53f},     // 918 fits in the 952.8 above the banner
        {1920, 1080, {1920, 1080}, {700, 1000}, 84, true, 0.9528f},  // shrunk into it
        {1080, 1920, {1080, 1920}, {600, 1000}, 0, true, 1.44f},
        {1080, 1920, {1080, 1920}, {600, 1500}, 0, true, 1.2288f},  // 80 % of the width would be too tall
        {1080, 1920, {1080, 1920}, {900, 300}, 0, false, 1},
        {1000, 1000, {1000, 1000}, {400, 400}, 0, true, 2.0f},  // square counts as portrait: width decides
        {1000, 1000, {1000, 1000}, {400, 900}, 0, true, 1.0667f},
        {1920, 1080, {1920, 1080}, {0, 0}, 84, false, 1},
    };
    for (const Case& c : cases) {
        float s = 1;
        EXPECT_EQ(QORPanel::FitScale(c.sw, c.sh, c.canvas, c.panel, s, c.band), c.grows)
            << c.panel.x << "x" << c.panel.y;
        // The scale is compared only where FitScale reports a change; in the other cases the
        // return value alone decides.
        if (c.grows) {
            EXPECT_NEAR(s, c.scale, 1e-3f) << c.panel.x << "x" << c.panel.y;
        }
    }
}

// A hand-made age panel with these channel variants and the template's own.
struct PanelCase {
    // One entry per channel, in the channels' order: VIVO reads entry 2 and OPPO entry 3. An entry
    // may be null and the list may be too short; the panel then falls back to `own`, which may be
    // null as well.
    std::vector<std::shared_ptr<game::QORPanelConfig>> configs;
    std::shared_ptr<game::QORPanelConfig> own;
};

// The four insets all differ, so two sides swapped by mistake would show up in the text area's
// offsets.
std::shared_ptr<game::QORPanelConfig> Config(const std::string& text, const engine::Sprite* panel,
                                             int color = 0) {
    auto c = std::make_shared<game::QORPanelConfig>();
    c->content = text;
    c->panel = panel;
    c->top = 30;
    c->bottom = 20;
    c->right = 15;
    c->left = 10;
    c->color = static_cast<game::QORWordColor>(color);
    return c;
}

// The panel is built through a prefab function so that its image, text and configs are already
// filled in when Instantiate returns it. The text hangs below the frame, so scaling the frame
// scales both. The function refers to the caller's panelCase and does not copy the struct.
game::QORAgeAppropriate* BuildAgePanel(const PanelCase& panelCase, engine::Transform* parent) {
    engine::FunctionPrefab prefab("Age", [&panelCase](engine::Transform* p) {
        engine::GameObject* root = engine::CreateGameObject("Age", p);
        root->SetLayer(engine::kUILayer);
        root->AddComponent<engine::RectTransform>();
        auto* panel = root->AddComponent<game::QORAgeAppropriate>();
        engine::GameObject* frame = engine::CreateGameObject("Panel", root->transform);
        frame->AddComponent<engine::RectTransform>();
        panel->panel = frame->AddComponent<engine::Image>();
        engine::GameObject* text = engine::CreateGameObject("Content", frame->transform);
        text->AddComponent<engine::RectTransform>();
        panel->content = text->AddComponent<engine::Text>();
        panel->configs = panelCase.configs;
        panel->config = panelCase.own;
        return root;
    });
    engine::GameObject* g = engine::Instantiate(&prefab, parent);
    return g ? g->GetComponent<game::QORAgeAppropriate>() : nullptr;
}

// Follows one panel from its config to the layout: the frame takes the sprite's size, is then
// scaled by the fit factor, and moves up by half the banner's band, 84 / 2 = 42. The text area is
// inset by the config's four margins.
TEST_F(ConsentTest, AdaptScalesThePanelOnTheCanvasAndInsetsTheText) {
    // The configs hold plain pointers to these sprites, and the panels stay alive after each pass
    // of the loop; static storage keeps the pointers valid.
    static const engine::Sprite p600{"p600", 700, 600}, p1000{"p1000", 700, 1000};
    QORTools* tools = Canvas(Channel::OPPO);
    ASSERT_NE(tools, nullptr);
    // 1920 x 1080: the banner's band is 84 units; a 1000 high panel is shrunk
    // into the 952.8 left above it.
    for (auto [sprite, scale] : {std::pair{&p600, 1.53f}, std::pair{&p1000, 0.9528f}}) {
        // Three null entries put the config at index 3, the one OPPO reads. The fallback has a
        // different text, so picking it by mistake would show.
        PanelCase panelCase{{nullptr, nullptr, nullptr, Config("oppo", sprite, 1)}, Config("own", nullptr)};
        game::QORAgeAppropriate* panel = BuildAgePanel(panelCase, tools->transform());
        ASSERT_NE(panel, nullptr);
        engine::Image* frame = panel->panel.get();
        // The frame keeps the sprite's own height as its size; fitting it to the screen is done by
        // the scale alone.
        EXPECT_EQ(frame->GetComponent<engine::RectTransform>()->sizeDelta().y, sprite->height);
        EXPECT_NEAR(frame->transform()->localScale().x, scale, 1e-3f);
        EXPECT_NEAR(frame->transform()->localScale().y, scale, 1e-3f);
        // Centred in the height above the band.
        EXPECT_NEAR(frame->GetComponent<engine::RectTransform>()->anchoredPosition().y, 42.0f, 1e-3f);
        EXPECT_EQ(panel->content->text, "oppo");
        EXPECT_EQ(panel->content->color, engine::Color::white());
        auto* area = panel->content->GetComponent<engine::RectTransform>();
        // The upper right corner moves inwards, so right 15 and top 30 appear as negative offsets,
        // while left 10 and bottom 20 are positive in offsetMin.
        EXPECT_EQ(area->offsetMax(), (engine::Vector2{-15, -30}));
        EXPECT_EQ(area->offsetMin(), (engine::Vector2{10, 20}));
        // The panel hangs below the persistent canvas, which is what carries it across scene
        // loads.
        EXPECT_TRUE(panel->gameObject->transform->root()->gameObject->persistent());
    }
}

TEST_F(ConsentTest, AMissingConfigForTheChannelKeepsTheTemplatesOwnText) {
    QORTools* tools = Canvas(Channel::VIVO);
    ASSERT_NE(tools, nullptr);
    static const engine::Sprite small{"small", 300, 200};
    // VIVO is entry 2: null in one panel, beyond the list in the other.
    for (PanelCase panelCase :
         {PanelCase{{Config("hw", &small), Config("xm", &small), nullptr, Config("oppo", &small)},
                    Config("own", &small)},
          PanelCase{{Config("hw", &small)}, Config("own", &small)}}) {
        // The log is cleared on each pass, so the message found below comes from this panel and
        // not from the one before.
        engine::Debug::ClearLog();
        game::QORAgeAppropriate* panel = BuildAgePanel(panelCase, tools->transform());
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(engine::Debug::Contains("no panel config for channel VIVO"));
        EXPECT_EQ(panel->content->text, "own");
    }
    // Nothing at all: an empty panel, still no crash.
    engine::Debug::ClearLog();
    // An empty list and a null `own` leave no config to fall back to, so this case logs a
    // different message and shows an empty text.
    game::QORAgeAppropriate* bare = BuildAgePanel(PanelCase{}, tools->transform());
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(engine::Debug::Contains("no panel config at all"));
    EXPECT_EQ(bare->content->text, "");
}

class ChannelPanelTest : public ConsentTest, public ::testing::WithParamInterface<const char*> {};

// Runs once per channel name. The name selects the channel and is also the folder of its assets
// under Consent, so a channel added to the list below needs both a name that ChannelFromName knows
// and its two text files.
TEST_P(ChannelPanelTest, EachChannelShowsItsOwnShippedTexts) {
    const std::string name = GetParam();
    QORTools* tools = Canvas(*game::ChannelFromName(name));
    ASSERT_NE(tools, nullptr);
    // Cleared once the canvas is up, so the two checks below cover only what opening the panels
    // logs.
    engine::Debug::ClearLog();
    tools->ShowPrivacyPolicy();
    tools->ShowAgeAppropriateTips();
    EXPECT_FALSE(engine::Debug::Contains("Consent config")) << "every shipped config loads";
    EXPECT_FALSE(engine::Debug::Contains("no panel config"));

    // The panel objects exist only once the matching Show call has run, which is why they are
    // fetched after both calls.
    auto* privacy = tools->privacyPolicyObj->GetComponent<game::QORPrivacyPolicy>();
    auto* age = tools->AgeAppropriateTipsObj->GetComponent<game::QORAgeAppropriate>();
    ASSERT_NE(privacy, nullptr);
    ASSERT_NE(age, nullptr);
    EXPECT_EQ(privacy->content->text, AssetText("Consent/" + name + "/PrivacyPolicy"));
    EXPECT_EQ(age->content->text, AssetText("Consent/" + name + "/AgeAppropriate"));
    // Our texts say what is kept and where, in both languages.
    for (const char* phrase : {"存档", "save file", "设备", "device"})
        EXPECT_NE(privacy->content->text.find(phrase), std::string::npos) << phrase;
    // The text sits inside the mask, which sits inside the frame.
    const engine::Json* cfg = engine::Resources::LoadJson("Consent/" + name + "/PrivacyPolicy");
    // `top` stays 0 if the config has no such entry. It must be above 0, or the check on the mask
    // would also hold for a mask that was never inset.
    int top = 0;
    engine::Read(*cfg, "top", top);
    EXPECT_GT(top, 0);
    EXPECT_EQ(privacy->maskView->GetComponent<engine::RectTransform>()->offsetMax().y,
              -static_cast<float>(top));
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelPanelTest,
                         ::testing::Values("NONE", "HUAWEI", "XIAOMI", "VIVO", "OPPO"));

TEST_F(ConsentTest, OpeningThePrivacyPanelTwiceCreatesItOnceAndClosingKeepsIt) {
    QORTools* tools = Canvas(Channel::NONE);
    ASSERT_NE(tools, nullptr);
    // Sent by method name, so this also covers opening the panel through a message and not just by
    // a direct call.
    engine::GameObject::Find("QORTools")->SendMessage("ShowPrivacyPolicy");
    engine::GameObject* first = tools->privacyPolicyObj.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Named("PrivacyPolicy"), 1);
    EXPECT_EQ(first->transform->parent(), tools->transform());
    Step();
    ASSERT_TRUE(engine::UI::Click(first->transform->Find("Panel/Close")->gameObject));
    EXPECT_FALSE(first->activeSelf());

    // A wrong scale set while the panel is closed shows that opening it again resets the scale to
    // one, on the same object.
    first->transform->SetLocalScale({2, 2, 2});
    tools->ShowPrivacyPolicy();
    EXPECT_EQ(tools->privacyPolicyObj.get(), first);
    EXPECT_EQ(Named("PrivacyPolicy"), 1);
    EXPECT_TRUE(first->activeInHierarchy());
    EXPECT_EQ(first->transform->localScale(), engine::Vector3::one());
    // The panel outlives scene loads with its canvas.
    Open("MainMenu");
    EXPECT_EQ(tools->privacyPolicyObj.get(), first);
}

// A consent button made inactive, given its fields, then shown.
game::QORBtn* MakeButton(Channel channel, bool isActive, game::BtnType type, const std::string& key = "",
                         const std::string& callBack = "") {
    // All buttons of a test share one canvas, found by name; the first call creates it.
    engine::GameObject* canvas = engine::GameObject::Find("BtnCanvas");
    if (!canvas) {
        canvas = engine::CreateGameObject("BtnCanvas");
        canvas->SetLayer(engine::kUILayer);
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::RectTransform>();
    }
    engine::GameObject* g = engine::CreateGameObject("Btn", canvas->transform);
    g->SetLayer(engine::kUILayer);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->SetSizeDelta({200, 80});
    // Side by side, so no button covers another.
    rt->SetAnchoredPosition({-600.0f + 220.0f * static_cast<float>(canvas->transform->childCount() - 1), 0});
    g->AddComponent<engine::Image>();
    // Switched off before the component is added, so that the button first comes up with its
    // channel, type and keys set and not with the defaults.
    g->SetActive(false);
    auto* b = g->AddComponent<game::QORBtn>();
    b->channel = channel;
    b->isActive = isActive;
    b->btnType = type;
    b->key = key;
    b->callBack = callBack;
    g->SetActive(true);
    return b;
}

// isActive matters only when the button belongs to another channel: false hides it, true leaves it
// visible without a click action. The third button has isActive false too, yet works, because its
// channel is the build's own.
TEST_F(ConsentTest, APrivacyButtonOfAnotherChannelIsHiddenOrInert) {
    QORTools* tools = Canvas(Channel::VIVO);
    ASSERT_NE(tools, nullptr);
    game::QORBtn* hidden = MakeButton(Channel::OPPO, false, game::BtnType::PRIVACY);
    game::QORBtn* inert = MakeButton(Channel::OPPO, true, game::BtnType::PRIVACY);
    game::QORBtn* own = MakeButton(Channel::VIVO, false, game::BtnType::AGE);
    Step();
    EXPECT_FALSE(hidden->gameObject->activeSelf());
    EXPECT_TRUE(inert->gameObject->activeSelf());
    EXPECT_EQ(inert->GetComponent<engine::Button>(), nullptr) << "no click action is wired";
    // A Button added by hand lets the click reach the object. That the panel still does not open
    // shows the consent component has attached nothing to it.
    inert->gameObject->AddComponent<engine::Button>();
    engine::UI::Click(inert->gameObject);
    EXPECT_FALSE(tools->privacyPolicyObj);

    // A button of the build's own channel opens its panel through the canvas.
    ASSERT_TRUE(engine::UI::Click(own->gameObject));
    ASSERT_TRUE(tools->AgeAppropriateTipsObj);
    EXPECT_TRUE(tools->AgeAppropriateTipsObj->activeInHierarchy());
}

TEST_F(ConsentTest, AnAccompanyingButtonRequestsItsPlacementEachTimeItIsShown) {
    SpawnScheduler(Channel::NONE);
    game::QORBtn* b = MakeButton(Channel::NONE, true, game::BtnType::ACCOMPANYING, "acc_key", "acc_follow");
    engine::GameObject* panel = b->gameObject;
    Step();
    // MakeButton has shown the button once already, and each pass hides and shows it again, so 1 +
    // 2 = 3 requests are expected.
    for (int i = 0; i < 2; ++i) {
        panel->SetActive(false);
        panel->SetActive(true);
    }
    EXPECT_EQ(AdRequests("acc_key"), 3);
    // The NONE channel runs the action at once, so the follow-up comes each time.
    EXPECT_EQ(AdRequests("acc_follow"), 3);
    // A click does nothing more.
    engine::UI::Click(panel);
    EXPECT_EQ(AdRequests("acc_key"), 3);
}

TEST_F(ConsentTest, AnAdButtonRequestsOnClickAndButtonsWithoutSchedulerDoNothing) {
    SpawnScheduler(Channel::NONE);
    game::QORBtn* ad = MakeButton(Channel::NONE, true, game::BtnType::AD_CLICK_EVENT, "click_key");
    game::QORBtn* collision = MakeButton(Channel::NONE, true, game::BtnType::AD_CLICK_EVENT, "col_key");
    // Changed after the button was shown but before the first frame. It still takes effect, so the
    // click action is wired during Step and not at the moment of showing.
    collision->useType = game::UseType::COLLISION;
    Step();
    EXPECT_EQ(AdRequests("click_key"), 0);
    ASSERT_TRUE(engine::UI::Click(ad->gameObject));
    EXPECT_EQ(AdRequests("click_key"), 1);
    EXPECT_EQ(collision->GetComponent<engine::Button>(), nullptr);

    // The reset drops the scheduler together with the earlier buttons, so `ad` and `collision`
    // must not be used from here on. A button made now finds no scheduler: it stays visible but
    // gets no click action.
    engine::Engine::Get().Reset();
    game::QORBtn* orphan = MakeButton(Channel::NONE, true, game::BtnType::PRIVACY);
    Step();
    EXPECT_EQ(orphan->GetComponent<engine::Button>(), nullptr);
    EXPECT_TRUE(orphan->gameObject->activeSelf());
}

TEST_F(ConsentTest, TheMenuConsentButtonsOpenTheirPanels) {
    // The canvas is created before the menu is loaded and survives the load, so the menu's buttons
    // find it there.
    QORTools* tools = Canvas(Channel::OPPO);
    ASSERT_NE(tools, nullptr);
    Open("MainMenu");
    Step();
    ASSERT_TRUE(Tap("PrivacyBtn"));
    ASSERT_TRUE(tools->privacyPolicyObj);
    EXPECT_TRUE(tools->privacyPolicyObj->activeInHierarchy());
    // The lookup by the base class QORPanel finds the privacy panel's own component.
    EXPECT_EQ(tools->privacyPolicyObj->GetComponent<QORPanel>()->content->text,
              AssetText("Consent/OPPO/PrivacyPolicy"));
}

TEST_F(ConsentTest, DisagreeingQuitsWithoutStoringAndTheDialogAsksAgain) {
    // With false the terms are left unanswered and the dialog stays up. The tests that open the
    // menu without this argument can tap its buttons right away.
    Open("MainMenu", false);
    ASSERT_TRUE(Shown("TermsDialog"));
    // The dialog covers the menu until it is answered.
    EXPECT_FALSE(Tap("PlayBtn"));
    ASSERT_TRUE(Tap("BuTongYiBtn"));
    EXPECT_TRUE(engine::Application::quitRequested());
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("tongyi"));
    // Reloading drops whatever is held only in memory, as a restart would, so the dialog's return
    // depends on what was really stored.
    engine::PlayerPrefs::Reload();
    Open("MainMenu", false);
    EXPECT_TRUE(Shown("TermsDialog"));
}

TEST_F(ConsentTest, AgreeingIsStoredAndTheDialogHidesItselfFromThenOn) {
    Open("MainMenu", false);
    ASSERT_TRUE(Tap("TongYiBtn"));
    EXPECT_FALSE(Shown("TermsDialog"));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("tongyi"), 1);
    // A new process reads the stored settings from the file.
    engine::Storage::SetDataDir(dir.string());
    // Loaded without a step, so the dialog can be seen in the state it is built in; the next Step
    // then lets it read the stored answer and hide.
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MainMenu"));
    EXPECT_TRUE(Shown("TermsDialog")) << "built up, then hidden before its first frame";
    Step();
    EXPECT_FALSE(Shown("TermsDialog"));
    // The tap gets through only because the dialog no longer covers the menu.
    EXPECT_TRUE(Tap("PlayBtn"));
}

TEST_F(ConsentTest, TheDialogLinksOpenThePagesTheGameShips) {
    const game::ConsentLinks links = game::LoadConsentLinks();
    namespace fs = std::filesystem;
    // The resolved absolute path is needed because the opened addresses are compared with it as
    // text. canonical throws if the folder does not exist, which ends the test there.
    const fs::path content = fs::canonical(engine::Resources::ContentDir());
    for (const std::string* page : {&links.PrivacyPolicy, &links.UserAgreement})
        EXPECT_TRUE(fs::is_regular_file(content / *page)) << *page;
    Open("MainMenu", false);
    ASSERT_TRUE(Tap("YinSiBtn"));
    EXPECT_EQ(engine::Application::OpenedUrls().back(), "file://" + (content / links.PrivacyPolicy).string());
    ASSERT_TRUE(Tap("YongHuBtn"));
    EXPECT_EQ(engine::Application::OpenedUrls().back(), "file://" + (content / links.UserAgreement).string());
    // Nothing outside the content folder opens, whatever the links say.
    const size_t before = engine::Application::OpenedUrls().size();
    // Four ways to miss: climbing out at the start, an absolute path, a file that is not there,
    // and a path that begins inside the folder and then climbs out. The absolute one matters
    // because joining it to a folder discards the folder.
    for (const char* bad : {"../README.md", "/etc/passwd", "Consent/Pages/missing.html", "Consent/../../x"})
        EXPECT_FALSE(game::OpenBuildLink(bad, "a test page")) << bad;
    EXPECT_EQ(engine::Application::OpenedUrls().size(), before);
    // Reading the pages is not an answer: the dialog stays up and nothing is stored.
    EXPECT_TRUE(Shown("TermsDialog"));
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("tongyi"));
}

TEST_F(ConsentTest, TheStartUpDialogsButtons) {
    engine::GameObject* root = engine::CreateGameObject("Start");
    engine::GameObject* dialog = engine::CreateGameObject("Dialog", root->transform);
    // Kept across the splash load it asks for, so the test can look at it after.
    engine::Object::DontDestroyOnLoad(root);
    auto* script = root->AddComponent<game::ConsentScript>();
    // The first frame lets the script find its dialog among the children and hide it; the test
    // never sets the field itself.
    Step();
    EXPECT_EQ(script->dialog.get(), dialog);
    EXPECT_FALSE(dialog->activeSelf());
    dialog->SetActive(true);
    // No() only closes the dialog. The stored value remains 0, so just Yes() marks the question as
    // answered.
    script->No();
    EXPECT_FALSE(dialog->activeSelf());
    EXPECT_EQ(engine::PlayerPrefs::GetInt("IsFirsttime"), 0);
    script->Yes();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("IsFirsttime"), 1);
    // Yes() stores the answer at once, but the splash scene arrives in a later frame, so the test
    // has to step until it is there.
    EXPECT_TRUE(StepUntilScene("SplashScreen", 2));
}

}  // namespace
}  // namespace frontend_test
