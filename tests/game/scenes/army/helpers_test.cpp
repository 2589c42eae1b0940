// The screen helpers: panel switching with its ads and offers, timed showing
// and hiding, the pause panel's ads, team materials, the screenshot fades and
// the class-unlock test hook.
#include <string>

#include "engine/core/renderer.h"
#include "engine/services/tween.h"
#include "game/ads/reward_hooks.h"
#include "game/battle/change_texture.h"
#include "game/battle/npc_behaviour.h"
#include "game/scenes/pause_panel.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/active_deactive_objects.h"
#include "game/session/active_objs.h"
#include "game/session/hide_text.h"
#include "game/session/screenshot_manager.h"
#include "game/session/test_helper.h"
#include "meta_fixture.h"

namespace meta_test {
namespace {

// Logs when its object is shown, so the order against ad requests is visible.
class ShownProbe : public engine::Behaviour {
public:
    void OnEnable() override { engine::Debug::Log("probe shown: " + gameObject->name); }
};

class HelpersTest : public MetaTest {
protected:
    // Makes an object without a parent. With active false, a test can add components and fill in
    // their fields first, and SetActive(true) then starts them fully wired.
    engine::GameObject* Obj(const std::string& name, bool active = true) {
        engine::GameObject* g = engine::CreateGameObject(name);
        g->SetActive(active);
        return g;
    }
};

// The panel is recognised by its exact name: "upgrade" in lower case and "Upgrade " with a
// trailing space switch panels just the same but request no ad.
TEST_F(HelpersTest, ShowPanelAsksForTheAdOnlyBeforeTheUpgradePanel) {
    SpawnScheduler();
    struct {
        const char* panel;
        int ads;
    } cases[] = {{"Upgrade", 1}, {"Settings", 0}, {"upgrade", 0}, {"Upgrade ", 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.panel);
        engine::GameObject* menu = Obj("Menu");
        auto* switcher = menu->AddComponent<game::ActiveDeactiveObjects>();
        engine::GameObject* next = Obj(c.panel, false);
        // Added while the panel is still inactive, so its OnEnable line is not logged until
        // ShowPanel activates the panel.
        next->AddComponent<ShownProbe>();
        // The ad counts and positions are read from the log, so lines from the previous round have
        // to go first.
        engine::Debug::ClearLog();
        switcher->ShowPanel(next);
        EXPECT_EQ(AdRequests("nat"), c.ads);
        EXPECT_FALSE(menu->activeSelf());
        EXPECT_TRUE(next->activeSelf());
        if (c.ads) {
            // A smaller index means an earlier log line. Asking after the switch would put the
            // probe's line first and fail here.
            EXPECT_LT(LogIndex("→ nat"), LogIndex("probe shown")) << "the ad is asked for first";
        }
        // HidePanel is the exact reverse: the given panel goes and the switcher's own object comes
        // back.
        switcher->HidePanel(next);
        EXPECT_TRUE(menu->activeSelf());
        EXPECT_FALSE(next->activeSelf());
        engine::Object::Destroy(menu);
        engine::Object::Destroy(next);
        Step();
    }
}

TEST_F(HelpersTest, ShowPanelWithoutAPanelKeepsTheCurrentOne) {
    engine::GameObject* menu = Obj("Menu");
    auto* switcher = menu->AddComponent<game::ActiveDeactiveObjects>();
    // Hiding the menu before noticing the null would leave the player with no panel on screen, so
    // the check must come before either switch.
    switcher->ShowPanel(nullptr);
    switcher->HidePanel(nullptr);
    EXPECT_TRUE(menu->activeSelf());
    EXPECT_TRUE(engine::Debug::Contains("ShowPanel without a panel"));
}

TEST_F(HelpersTest, RewardedOffersOfThePanels) {
    SpawnScheduler();
    SetGems(5);
    auto* switcher = Obj("Menu")->AddComponent<game::ActiveDeactiveObjects>();
    // Drops the existing save file, so the 205 read from disk below can only have been written by
    // AddGemByAD itself.
    ForgetSaveFile();
    switcher->AddGemByAD();
    // 5 gems plus the reward of 200 gives 205, expected both in memory and in the file.
    EXPECT_EQ(Save().Gems, 205);
    EXPECT_EQ(SavedFile()["Gems"].get<int>(), 205);
    game::SDKManager::GetInstance()->doubleTimes = 1;
    switcher->threetimes();
    EXPECT_EQ(game::SDKManager::GetInstance()->doubleTimes, 3);
    // The two rewarded offers above asked for videos. Without clearing the log, the zero count for
    // "video" below would fail.
    engine::Debug::ClearLog();
    switcher->ShowSettingAd();
    EXPECT_EQ(AdRequests("nat"), 1);
    EXPECT_EQ(AdRequests("video"), 0);
}

// The gems are tied to the ad request going through, so when the request is dropped the balance
// stays at 5.
TEST_F(HelpersTest, NoSchedulerDropsTheRequestAndPaysNothing) {
    SetGems(5);
    auto* switcher = Obj("Menu")->AddComponent<game::ActiveDeactiveObjects>();
    switcher->AddGemByAD();
    EXPECT_EQ(Save().Gems, 5);
    EXPECT_TRUE(engine::Debug::Contains("No ad scheduler, ad request 'video' dropped"));
}

TEST_F(HelpersTest, ActiveObjsSwapsThePicturesAfterTwoSeconds) {
    // Kept inactive until the four pictures are assigned, because showing the holder is what
    // starts the two seconds.
    engine::GameObject* holder = Obj("Holder", false);
    auto* swap = holder->AddComponent<game::ActiveObjs>();
    engine::GameObject* img[4] = {Obj("I1"), Obj("I2"), Obj("I3", false), Obj("I4", false)};
    swap->Image1 = img[0];
    swap->Image2 = img[1];
    swap->Image3 = img[2];
    swap->Image4 = img[3];
    holder->SetActive(true);
    Advance(1.9f);
    EXPECT_TRUE(img[0]->activeSelf());
    EXPECT_FALSE(img[2]->activeSelf());
    // 1.9 and 0.2 make 2.1 seconds, just past the swap. All four pictures change together: the
    // first pair goes off and the second pair comes on.
    Advance(0.2f);
    EXPECT_FALSE(img[0]->activeSelf());
    EXPECT_FALSE(img[1]->activeSelf());
    EXPECT_TRUE(img[2]->activeSelf());
    EXPECT_TRUE(img[3]->activeSelf());
}

TEST_F(HelpersTest, HideTextHidesItselfOneSecondAfterEachShow) {
    engine::GameObject* note = Obj("Note", false);
    note->AddComponent<game::HideText>();
    note->SetActive(true);
    Advance(0.9f);
    EXPECT_TRUE(note->activeSelf());
    Advance(0.2f);
    EXPECT_FALSE(note->activeSelf());
    // The second show must start a full second of its own. A timer started just once would leave
    // the note up for good, and one left running from before would hide it too early.
    note->SetActive(true);
    Advance(0.9f);
    EXPECT_TRUE(note->activeSelf());
    Advance(0.2f);
    EXPECT_FALSE(note->activeSelf());
}

// The requests hang on the object being shown and hidden, not on a particular button, so plain
// SetActive calls are enough to trigger them.
TEST_F(HelpersTest, PausePanelAsksForItsAdsOnShowAndHide) {
    SpawnScheduler();
    engine::GameObject* panel = game::BuildPausePanel(MakeCanvas());
    EXPECT_EQ(panel->name, "PauseMenu");
    // The builder has to hand the panel back inactive; showing it during the build would already
    // count as a pause and ask for an ad.
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_NE(panel->GetComponent<game::PausePanel>(), nullptr);
    for (const char* b : {"ResumeBtn", "RetryBtn", "MainMenuBtn", "LevelSelectionBtn"})
        EXPECT_NE(panel->transform->Find(std::string("Buttons/") + b), nullptr) << b;
    EXPECT_EQ(AdRequests("pat"), 0) << "building it asks for nothing";
    panel->SetActive(true);
    EXPECT_EQ(AdRequests("pat"), 1);
    EXPECT_EQ(AdRequests("cpat"), 0);
    panel->SetActive(false);
    EXPECT_EQ(AdRequests("cpat"), 1);
}

TEST_F(HelpersTest, ChangeTextureTakesTheMaterialOfTheUnitsTeam) {
    for (game::NPCTeams team : {game::NPCTeams::TeamA, game::NPCTeams::TeamB}) {
        SCOPED_TRACE(static_cast<int>(team));
        engine::GameObject* unit = Obj("Unit");
        auto* npc = unit->AddComponent<game::NPCBehaviour>();
        npc->MaterialTeamA.name = "Blue";
        npc->MaterialTeamB.name = "Red";
        // The helmet sits two levels below the unit, so looking at the direct parent alone would
        // not find the NPCBehaviour.
        engine::GameObject* part =
            engine::CreateGameObject("Helmet", engine::CreateGameObject("Body", unit->transform)->transform);
        auto* mesh = part->AddComponent<engine::MeshRenderer>();
        // A starting name that belongs to neither team, so a material that was never replaced
        // cannot pass for a correct one.
        mesh->material.name = "Template";
        part->AddComponent<game::ChangeTexture>();
        // The creator sets the team in the frame it makes the unit.
        npc->Team = team;
        // The team is assigned after ChangeTexture was added, so the material must be chosen in
        // the coming frame. Choosing it on adding would read the team too early.
        Step();
        EXPECT_EQ(mesh->material.name, team == game::NPCTeams::TeamA ? "Blue" : "Red");
    }
}

TEST_F(HelpersTest, ChangeTextureAwayFromAUnitChangesNothing) {
    engine::GameObject* part = Obj("Loose");
    auto* mesh = part->AddComponent<engine::MeshRenderer>();
    mesh->material.name = "Template";
    part->AddComponent<game::ChangeTexture>();
    Step();
    EXPECT_EQ(mesh->material.name, "Template");
    EXPECT_TRUE(engine::Debug::Contains("ChangeTexture: no unit above Loose"));
}

TEST_F(HelpersTest, ScreenshotsFadeAtTheirTimes) {
    engine::Transform* canvas = MakeCanvas();
    engine::GameObject* holder = engine::CreateGameObject("Screens", canvas);
    auto* mgr = holder->AddComponent<game::ScreenshotManager>();
    engine::Image* pics[3];
    for (int i = 0; i < 3; ++i) {
        pics[i] =
            game::widgets::Picture("Shot" + std::to_string(i), canvas, {0, 0}, {100, 100}, {1, 1, 1, 0});
        // The order of the list is the order of the fades, so picture 0 appears first and picture
        // 2 last.
        mgr->screenshots.emplace_back(pics[i]->gameObject);
    }
    // (time, alpha of picture 0, 1, 2), sampled between and after the fades.
    struct {
        float t;
        float a0, a1, a2;
    } samples[] = {
        {0.9f, 0, 0, 0}, {1.25f, 0.5f, 0, 0}, {1.6f, 1, 0, 0},     {2.5f, 0.5f, 0, 0},
        {3.1f, 0, 0, 0}, {4.6f, 0, 1, 0},     {5.25f, 0, 0.5f, 0}, {5.6f, 0, 0, 0},
        {7.6f, 0, 0, 1}, {8.25f, 0, 0, 0.5f}, {8.6f, 0, 0, 0},
    };
    float now = 0;
    for (auto& s : samples) {
        SCOPED_TRACE(s.t);
        // Advance takes a duration while the samples hold absolute times, so the difference is
        // passed: from 0.9 to 1.25 it moves on by 0.35 seconds.
        Advance(s.t - now);
        now = s.t;
        // The tolerance allows for frames that do not land exactly on the sample time. Half faded
        // may read from 0.46 to 0.54.
        EXPECT_NEAR(pics[0]->color.a, s.a0, 0.04f);
        EXPECT_NEAR(pics[1]->color.a, s.a1, 0.04f);
        EXPECT_NEAR(pics[2]->color.a, s.a2, 0.04f);
    }
}

TEST_F(HelpersTest, ScreenshotManagerWithTooFewPicturesFadesThoseItHas) {
    engine::GameObject* holder = Obj("Screens");
    auto* mgr = holder->AddComponent<game::ScreenshotManager>();
    engine::Image* only = game::widgets::Picture("Shot", MakeCanvas(), {0, 0}, {10, 10}, {1, 1, 1, 0});
    mgr->screenshots.emplace_back(only->gameObject);
    // A null entry still counts towards the "2 screenshots set" in the log, but there is nothing
    // to fade for it, and it must not stop the first picture from appearing.
    mgr->screenshots.emplace_back(nullptr);
    Advance(1.6f);
    EXPECT_NEAR(only->color.a, 1.0f, 0.01f);
    EXPECT_TRUE(engine::Debug::Contains("2 screenshots set, 3 needed"));
}

// The picker's layout as the unlock hooks expect it: "Army" with tabs under
// its first child and class panels under its second.
struct ArmyLayout {
    engine::GameObject* army;
    // lock and panel share their index: 0 is Cavalary, 1 Tanks and 2 Special. The tests rely on
    // this pairing.
    engine::GameObject* lock[3];
    engine::GameObject* panel[3];
};
ArmyLayout MakeArmy() {
    ArmyLayout a{};
    a.army = engine::CreateGameObject("Army");
    engine::GameObject* tabs = engine::CreateGameObject("Tabs", a.army->transform);
    engine::GameObject* panels = engine::CreateGameObject("Panels", a.army->transform);
    const char* tabNames[] = {"Cavlary", "Tank", "Special"};
    const char* panelNames[] = {"Cavalary", "Tanks", "Special"};
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* tab = engine::CreateGameObject(tabNames[i], tabs->transform);
        a.lock[i] = engine::CreateGameObject("lock", tab->transform);
        a.panel[i] = engine::CreateGameObject(panelNames[i], panels->transform);
        // Locks are left showing and panels hidden, which is the state of three classes that are
        // still locked.
        a.panel[i]->SetActive(false);
    }
    return a;
}

// Two things must agree, the method called and the name in videoState. With "Tanks" pending, test2
// unlocks index 1, while test1 does nothing. An empty state and "0" match no class.
TEST_F(HelpersTest, TestHookUnlocksOnlyTheClassThePendingRewardNames) {
    struct {
        const char* state;
        int op;        // 1..3: test1..test3
        int unlocked;  // index of the class unlocked, -1 none
    } cases[] = {
        {"Cavalary", 1, 0}, {"Tanks", 2, 1}, {"Special", 3, 2}, {"Cavalary", 2, -1},
        {"Tanks", 1, -1},   {"", 3, -1},     {"0", 1, -1},
    };
    const char* keys[] = {"Cavalary", "Tanks", "Special"};
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " test" + std::to_string(c.op));
        // Gives each case a new world and settings. Tearing down first keeps the calls paired,
        // since gtest has already run SetUp before the body and will run TearDown after it.
        TearDown();
        SetUp();
        ArmyLayout a = MakeArmy();
        auto* hook = Obj("TestHook")->AddComponent<game::Test>();
        game::SDKManager::GetInstance()->videoState = c.state;
        if (c.op == 1) hook->test1();
        if (c.op == 2) hook->test2();
        if (c.op == 3) hook->test3();
        for (int i = 0; i < 3; ++i) {
            // For "Tanks" with test2, index 1 must have its lock hidden, its panel shown and 1
            // stored, while indexes 0 and 2 keep lock, hidden panel and 0.
            bool on = i == c.unlocked;
            EXPECT_EQ(a.lock[i]->activeSelf(), !on) << keys[i];
            EXPECT_EQ(a.panel[i]->activeSelf(), on) << keys[i];
            EXPECT_EQ(engine::PlayerPrefs::GetInt(keys[i]), on ? 1 : 0) << keys[i];
        }
        // A used reward is cleared. After a mismatch the name stays, so the reward remains pending
        // for the method it belongs to.
        EXPECT_EQ(game::SDKManager::GetInstance()->videoState, c.unlocked >= 0 ? "" : c.state);
    }
}

TEST_F(HelpersTest, TestHookUsesThePickersShowClass2WhenWired) {
    ArmyLayout a = MakeArmy();
    engine::GameObject* shown = nullptr;
    // The hooks are shared beyond this test, and the replacement captures local variables by
    // reference. It has to be put back before the test returns, or a later call would reach
    // variables that no longer exist.
    auto saved = game::GetRewardHooks().showClass2;
    game::GetRewardHooks().showClass2 = [&](engine::GameObject* army, engine::GameObject* panel) {
        EXPECT_EQ(army, a.army);
        shown = panel;
    };
    game::SDKManager::GetInstance()->videoState = "Tanks";
    Obj("TestHook")->AddComponent<game::Test>()->test2();
    game::GetRewardHooks().showClass2 = saved;
    // With the hook wired, the panel is handed to it, and index 1 is the Tanks panel that the
    // pending reward names.
    EXPECT_EQ(shown, a.panel[1]);
}

}  // namespace
}  // namespace meta_test
