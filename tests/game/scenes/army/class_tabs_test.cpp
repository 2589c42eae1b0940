// Class tabs: the three locks, the unlocking video and what survives a restart.
#include <gtest/gtest.h>

#include "engine/core/screen.h"
#include "engine/storage/settings.h"
#include "picker_fixture.h"

namespace {

using engine::PlayerPrefs::GetInt;

// Adds nothing to PickerTest. The separate name gives these cases their own suite, and gtest
// builds a new fixture object for each test.
class ClassTabsTest : public PickerTest {};

TEST_F(ClassTabsTest, LayoutHoldsTabsThenPanelsWithOneButtonPerCatalogueRow) {
    Build();
    ASSERT_NE(army, nullptr);
    EXPECT_EQ(army->name, "Army");
    EXPECT_EQ(engine::GameObject::Find("Army"), army);
    std::vector<std::string> tabs, panels;
    for (engine::Transform* t : Tabs()->children()) tabs.push_back(t->gameObject->name);
    for (engine::Transform* p : Panels()->children()) panels.push_back(p->gameObject->name);
    // The two lists differ in spelling on purpose of the lookups: the tab is "Cavlary" but its
    // panel "Cavalary", the tab "Tank" but its panel "Tanks". The panel's name also serves as the
    // settings key, so respelling one would lose unlocks that are already stored.
    EXPECT_EQ(tabs, (std::vector<std::string>{"Ranged", "Melee", "Cavlary", "Tank", "Special", "Epic"}));
    EXPECT_EQ(panels, (std::vector<std::string>{"Ranged", "Melee", "Cavalary", "Tanks", "Special", "Epic"}));
    EXPECT_EQ(ShownPanels(), "Ranged");

    // Every catalogue row has exactly one button, in its class's panel, in row order.
    const auto& rows = game::GameMeta::GetMetaList();
    ASSERT_EQ(rows.size(), 35u);
    // Indexed by the panel's position among its siblings, so this order has to follow the panel
    // names above.
    const game::CharacterTypes panelTypes[] = {game::CharacterTypes::Ranged,  game::CharacterTypes::Melee,
                                               game::CharacterTypes::Cavalry, game::CharacterTypes::Heavy,
                                               game::CharacterTypes::Special, game::CharacterTypes::Epic};
    // For each panel, want holds the row numbers of its class and got the characterId of its
    // buttons in child order. Comparing whole vectors catches a missing, doubled, misplaced or
    // reordered button at once.
    for (int p = 0; p < 6; ++p) {
        std::vector<int> want, got;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].CharacterType == panelTypes[p]) want.push_back(static_cast<int>(i));
        // Children without a ShowImageOnButtons component are passed over, so a panel may hold
        // other things besides unit buttons.
        for (engine::Transform* b : Panels()->GetChild(p)->children())
            if (auto* s = b->gameObject->GetComponent<game::ShowImageOnButtons>())
                got.push_back(s->characterId);
        EXPECT_EQ(got, want) << panels[static_cast<size_t>(p)];
    }
}

TEST_F(ClassTabsTest, FreshInstallShowsTheThreeLocksAndOnlyThose) {
    Build();
    for (const char* tab : {"Cavlary", "Tank", "Special"}) {
        ASSERT_NE(Lock(tab), nullptr) << tab;
        // activeInHierarchy also fails when a parent is hidden, so the sign must really be showing
        // and not merely be switched on itself.
        EXPECT_TRUE(Lock(tab)->activeInHierarchy()) << tab;
    }
    for (const char* tab : {"Ranged", "Melee", "Epic"}) EXPECT_EQ(Lock(tab), nullptr) << tab;
}

TEST_F(ClassTabsTest, OpenTabShowsItsPanelOnlyAndMovesTheHighlight) {
    Build();
    ASSERT_TRUE(engine::UI::Click(Tab("Melee")));
    EXPECT_EQ(ShownPanels(), "Melee");
    // There is one highlight frame, and opening a tab moves it under that tab instead of switching
    // between frames.
    engine::GameObject* frame = army->GetComponent<game::ArmySelection>()->HighlightedImage.get();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->transform->parent(), Tab("Melee")->transform);
    // The new parent alone does not prove the frame fits. The screen rectangles are compared too,
    // so an offset or size kept from the former tab would fail.
    engine::Rect want = Tab("Melee")->GetComponent<engine::RectTransform>()->GetScreenRect();
    engine::Rect got = frame->GetComponent<engine::RectTransform>()->GetScreenRect();
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.width, want.width);
    EXPECT_FLOAT_EQ(got.height, want.height);
    EXPECT_TRUE(engine::Debug::Contains("Melee"));
}

// The tab name finds the button and its lock sign. The panel name is what gets shown, and it is
// the settings key as well.
struct LockedTab {
    const char* tab;
    const char* panel;
};
const LockedTab kLockedTabs[] = {{"Cavlary", "Cavalary"}, {"Tank", "Tanks"}, {"Special", "Special"}};

// No Step runs between the tap and the checks, so request, reward, stored value and panel switch
// all have to happen inside the Click call.
TEST_F(ClassTabsTest, WithoutAnAdChannelALockedTabUnlocksAndOpensInTheSameTap) {
    for (const LockedTab& c : kLockedTabs) {
        SCOPED_TRACE(c.tab);
        // Each round needs a new engine and empty settings. Otherwise Cavalary, unlocked in the
        // first round, would still be open in the second and break the check that the other
        // classes stay locked.
        engine::Engine::Get().Reset();
        engine::PlayerPrefs::DeleteAll();
        SpawnAds(game::Channel::NONE);
        Build();
        ASSERT_TRUE(engine::UI::Click(Tab(c.tab)));
        EXPECT_EQ(engine::Debug::Count("qor:::广告调用 : → video"), 1);
        // The middle number is the stored value as it was at the tap: 0 here, although the same
        // tap goes on to store 1.
        EXPECT_TRUE(engine::Debug::Contains(std::string("111   0   ") + c.panel));
        EXPECT_FALSE(Lock(c.tab)->activeSelf());
        EXPECT_EQ(ShownPanels(), c.panel);
        EXPECT_EQ(GetInt(c.panel), 1);
        // The pending reward's name is cleared once it has been used, so a later reward cannot be
        // taken for this class again.
        EXPECT_EQ(game::SDKManager::GetInstance()->videoState, "");
        // The other classes stay locked.
        for (const LockedTab& o : kLockedTabs) {
            // This compares pointers, not text. It works because both sides come from the same
            // kLockedTabs array.
            if (o.tab != c.tab) {
                EXPECT_TRUE(Lock(o.tab)->activeSelf()) << o.tab;
            }
        }
    }
}

TEST_F(ClassTabsTest, LockedTabWaitsForTheRewardOfItsVideo) {
    SpawnAds(game::Channel::OPPO);
    Build();
    ASSERT_TRUE(engine::UI::Click(Tab("Cavlary")));
    Step();
    EXPECT_EQ(host->CountCalls("showWaterFallRewardAd"), 1);
    EXPECT_EQ(ShownPanels(), "Ranged") << "no panel before the reward";
    EXPECT_TRUE(Lock("Cavlary")->activeSelf());
    EXPECT_EQ(GetInt("Cavalary"), 0);
    // Thirty more frames show that waiting alone does not grant the unlock.
    Step(30);
    EXPECT_EQ(ShownPanels(), "Ranged") << "no reward, no change";

    // The completion notice is what opens the tab: the sign, the panel and the stored value change
    // together, and Tank, which was not asked for, stays locked.
    HostNotice("onAdComplete", "140", "1");
    EXPECT_FALSE(Lock("Cavlary")->activeSelf());
    EXPECT_EQ(ShownPanels(), "Cavalary");
    EXPECT_EQ(GetInt("Cavalary"), 1);
    EXPECT_TRUE(Lock("Tank")->activeSelf());
}

TEST_F(ClassTabsTest, AfterARestartAnUnlockedTabOpensDirectly) {
    SpawnAds(game::Channel::NONE);
    Build();
    ASSERT_TRUE(engine::UI::Click(Tab("Tank")));
    // Fatal on failure, because the rest of the test depends on this value having been stored.
    ASSERT_EQ(GetInt("Tanks"), 1);

    // A new process: nothing in memory, the stored settings read from disk again.
    engine::Engine::Get().Reset();
    // The directory has to be set before Reload reads from it, and both must come before the
    // picker is built, which uses the stored values straight away.
    engine::Storage::SetDataDir(dataDir.string());
    engine::PlayerPrefs::Reload();
    // A channel that does show videos is used here, so a needless request would appear as a host
    // call and spoil the zero count below.
    SpawnAds(game::Channel::OPPO);
    army = game::BuildArmyPicker(MakeCanvas());
    EXPECT_FALSE(Lock("Tank")->activeSelf()) << "hidden as soon as the picker exists";
    EXPECT_TRUE(Lock("Cavlary")->activeSelf());
    Step();
    ASSERT_TRUE(engine::UI::Click(Tab("Tank")));
    EXPECT_EQ(ShownPanels(), "Tanks");
    EXPECT_EQ(host->CountCalls("showWaterFallRewardAd"), 0);
    EXPECT_TRUE(engine::Debug::Contains("111   1   Tanks"));
}

TEST_F(ClassTabsTest, AStoredValueOtherThanOneKeepsTheLockSignButOpensTheTab) {
    // Only 0 asks for the video; only 1 hides the sign when the picker opens.
    engine::PlayerPrefs::SetInt("Special", 2);
    SpawnAds(game::Channel::OPPO);
    Build();
    EXPECT_TRUE(Lock("Special")->activeSelf());
    ASSERT_TRUE(engine::UI::Click(Tab("Special")));
    EXPECT_EQ(host->CountCalls("showWaterFallRewardAd"), 0);
    EXPECT_EQ(ShownPanels(), "Special");
    // The sign was left up by the build because 2 is not 1, yet opening the panel takes it down.
    EXPECT_FALSE(Lock("Special")->activeSelf());
}

// No SpawnAds call here, which is not the same as Channel::NONE: with that channel a scheduler
// exists and the tap unlocks at once, while without a scheduler the request is dropped and nothing
// is granted.
TEST_F(ClassTabsTest, WithoutAnAdSchedulerALockedTabStaysLockedQuietly) {
    Build();
    ASSERT_TRUE(engine::UI::Click(Tab("Cavlary")));
    EXPECT_EQ(ShownPanels(), "Ranged");
    EXPECT_TRUE(Lock("Cavlary")->activeSelf());
    EXPECT_EQ(GetInt("Cavalary"), 0);
    EXPECT_TRUE(engine::Debug::Contains("no ad scheduler"));
}

TEST_F(ClassTabsTest, MissingArgumentsAndCanvasAreRefusedWithALogLine) {
    EXPECT_EQ(game::BuildArmyPicker(nullptr), nullptr);
    EXPECT_TRUE(engine::Debug::Contains("no canvas"));
    Build();
    auto* sel = army->GetComponent<game::ArmySelection>();
    // A null panel must not hide the one that is showing, or the picker would be left with no
    // panel at all.
    sel->ShowClass(nullptr);
    sel->ShowClass2(nullptr);
    EXPECT_EQ(ShownPanels(), "Ranged");
    // No selection: the highlight stays where it is.
    engine::GameObject* frame = sel->HighlightedImage.get();
    engine::Transform* before = frame->transform->parent();
    engine::UI::SetSelectedGameObject(nullptr);
    sel->SwitchHighlighted();
    EXPECT_EQ(frame->transform->parent(), before);
}

}  // namespace

namespace {

// Touching an edge counts as inside: on a 1280 wide screen a button at x 1180 with width 100 ends
// at exactly 1280 and passes.
bool Inside(const engine::Rect& r, const engine::Rect& screen) {
    return r.x >= screen.x && r.y >= screen.y && r.x + r.width <= screen.x + screen.width &&
           r.y + r.height <= screen.y + screen.height;
}

// Every control of the picker can be tapped on common screens, also with the
// stats panel and the notice out, which must never cover another button.
TEST_F(ClassTabsTest, EveryTabAndUnitButtonIsOnScreenAndTappable) {
    struct Size {
        int w, h;
    };
    // The first two sizes share the 16:9 shape and differ in scale; the third is wider, at 20:9,
    // which moves anything anchored to the sides.
    const Size sizes[] = {{1280, 720}, {1920, 1080}, {2400, 1080}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        engine::Engine::Get().Reset();
        // The size is set before Build, so the picker is laid out for it.
        engine::Screen::width() = s.w;
        engine::Screen::height() = s.h;
        // Stored as unlocked beforehand because no scheduler is spawned here, and a locked tab
        // would then never open its panel.
        for (const LockedTab& c : kLockedTabs) engine::PlayerPrefs::SetInt(c.panel, 1);
        Build();
        engine::Rect screen{0, 0, static_cast<float>(s.w), static_cast<float>(s.h)};
        for (engine::Transform* tab : Tabs()->children()) {
            ASSERT_TRUE(engine::UI::Click(tab->gameObject)) << tab->gameObject->name;
            Step();
            // Tabs and panels come in the same order.
            engine::Transform* panel = Panels()->GetChild(tab->GetSiblingIndex());
            EXPECT_TRUE(panel->gameObject->activeSelf()) << panel->gameObject->name;
            for (engine::Transform* b : panel->children()) {
                engine::Rect r = b->gameObject->GetComponent<engine::RectTransform>()->GetScreenRect();
                EXPECT_TRUE(Inside(r, screen)) << b->gameObject->name;
                // A tap may bring out the stats panel or the notice. The buttons tapped afterwards
                // must still be reachable with it on screen, so tapping them in sequence is part
                // of the check.
                EXPECT_TRUE(engine::UI::Click(b->gameObject)) << b->gameObject->name;
                for (engine::GameObject* shown : {stats, notice})
                    if (shown->activeInHierarchy()) {
                        engine::Rect p = shown->GetComponent<engine::RectTransform>()->GetScreenRect();
                        EXPECT_TRUE(Inside(p, screen)) << shown->name << " under " << b->gameObject->name;
                    }
            }
        }
    }
}

}  // namespace
