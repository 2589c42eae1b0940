// The upgrade screen: rows from the roster, prices on the buttons, gems paid
// level by level, the top level, and the save after every tap.
#include <string>

#include "game/army/upgrade_characters.h"
#include "game/army/upgrade_info.h"
#include "game/army/upgrade_logic.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/active_deactive_objects.h"
#include "meta_fixture.h"

namespace meta_test {
namespace {

using game::UpgradeCharacters;

// Drives the upgrade screen by building its panel, showing it and tapping its row buttons, then
// comparing the labels, the session's gems and levels, and the written save file. Open puts level
// and gems into the session first, because the rows are created from the roster only when the
// panel is first shown. From then on the tests reach the rows through the UpgradeCharacters
// instance, whose Info and ClassButtons lists share one index per unit. The two tests that do not
// call Open build the panel themselves, to check its hidden state and its way back to the menu.
class UpgradeTest : public MetaTest {
protected:
    // Opens the panel with unit `row` at `level` and the given gems.
    UpgradeCharacters* Open(int gems, int row = 0, int level = 0) {
        Save().CharacterIDs[static_cast<size_t>(row)].UpgradeID = level;
        SetGems(gems);
        panel = game::BuildUpgradePanel(MakeCanvas());
        // The panel is built inactive. Activating it and taking one step creates the rows, so the
        // instance returned below is not set before that.
        panel->SetActive(true);
        Step();
        return UpgradeCharacters::Instance();
    }
    engine::Button* Button(int row) {
        return UpgradeCharacters::Instance()->ClassButtons[static_cast<size_t>(row)].get();
    }
    std::string Label(int row) { return game::ButtonLabel(Button(row))->text; }
    game::UpgradeInfo* Info(int row) {
        return UpgradeCharacters::Instance()->Info[static_cast<size_t>(row)].get();
    }
    // Goes through the UI click, which a disabled button refuses. Use it only where the tap is
    // expected to land.
    void Tap(int row) { ASSERT_TRUE(engine::UI::Click(Button(row)->gameObject)); }
    engine::GameObject* NotEnough() { return panel->transform->Find("notEnough")->gameObject; }
    // Reads the level from the file on disk, unlike Save(), which gives the session's state in
    // memory. Comparing both shows that the tap was really saved.
    int SavedLevel(int row) {
        return SavedFile()["CharacterIDs"][static_cast<size_t>(row)]["UpgradeID"].get<int>();
    }

    // Set by Open only, so NotEnough() must not be called in a test that builds its own panel.
    engine::GameObject* panel = nullptr;
};

TEST_F(UpgradeTest, PanelBuildsOneRowPerRosterEntryWhenFirstShown) {
    engine::GameObject* p = game::BuildUpgradePanel(MakeCanvas());
    EXPECT_EQ(p->name, "Upgrade");
    EXPECT_FALSE(p->activeSelf());
    Step();
    EXPECT_EQ(UpgradeCharacters::Instance(), nullptr) << "rows wait until the panel is shown";
    p->SetActive(true);
    Step();
    UpgradeCharacters* screen = UpgradeCharacters::Instance();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->Info.size(), 3u);
    ASSERT_EQ(screen->ClassButtons.size(), 3u);
    const char* names[] = {"Archer", "Swordsman", "Knight"};
    for (int i = 0; i < 3; ++i) {
        game::UpgradeInfo* info = screen->Info[static_cast<size_t>(i)].get();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->characterId, i);
        EXPECT_EQ(info->TroopName->text, names[i]);
        // Levels are stored from 0 but shown from 1, so saved level 0 of five reads "1/5" and the
        // top level, 4, reads "5/5".
        EXPECT_EQ(info->LevelCount->text, "1/5");
        EXPECT_EQ(info->Health->text, "100");
        EXPECT_EQ(info->Damage->text, "20");
        EXPECT_EQ(info->Speed->text, "2.5");
        EXPECT_EQ(info->Icon->spriteName, "Army/" + std::to_string(i) + "/Icon/" + std::to_string(i));
    }
    // Each row is placed from the one before it, one step on.
    for (int i = 1; i < 3; ++i) {
        engine::Vector2 prev = screen->Info[static_cast<size_t>(i - 1)]
                                   ->GetComponent<engine::RectTransform>()
                                   ->anchoredPosition();
        engine::Vector2 here =
            screen->Info[static_cast<size_t>(i)]->GetComponent<engine::RectTransform>()->anchoredPosition();
        EXPECT_FLOAT_EQ(here.x - prev.x, screen->rowStep.x);
        EXPECT_FLOAT_EQ(here.y - prev.y, screen->rowStep.y);
    }
    // With a step of zero the checks above would also pass for rows stacked on one spot.
    EXPECT_NE(screen->rowStep.x, 0.0f);
}

// One tap: the saved level and gems before it, then what must hold afterwards. The label is the
// price of the following level, or the text for the top level.
struct UpgradeCase {
    const char* what;
    int level, gems;
    int gemsAfter, levelAfter;
    const char* count;
    const char* label;
    bool interactable, notEnough;
};

TEST_F(UpgradeTest, OneTapTable) {
    // With 500 gems at level 0 the tap costs 120, leaving 380, and the button moves on to 250.
    // Exactly 120 gems are enough and leave 0, while 119 change nothing but the notice. From level
    // 3, 1000 less 800 leaves 200 and the button is disabled.
    const UpgradeCase cases[] = {
        {"level 0, plenty", 0, 500, 380, 1, "2/5", "250", true, false},
        {"level 0, exact gems", 0, 120, 0, 1, "2/5", "250", true, false},
        {"level 0, too few", 0, 119, 119, 0, "1/5", "120", true, true},
        {"level 1, too few", 1, 100, 100, 1, "2/5", "250", true, true},
        {"level 3 to the top", 3, 1000, 200, 4, "5/5", "满级", false, false},
    };
    for (const UpgradeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new session and panel. Tearing down first keeps the calls paired with
        // the framework's own SetUp before the test and TearDown after it.
        TearDown();
        SetUp();
        Open(c.gems, 1, c.level);
        // Removes any file written up to now, so the file found below must come from the tap.
        ForgetSaveFile();
        Tap(1);
        EXPECT_EQ(Save().Gems, c.gemsAfter);
        EXPECT_EQ(Save().CharacterIDs[1].UpgradeID, c.levelAfter);
        EXPECT_EQ(Info(1)->LevelCount->text, c.count);
        EXPECT_EQ(Info(1)->upgradeid, c.levelAfter);
        EXPECT_EQ(Label(1), c.label);
        EXPECT_EQ(Button(1)->interactable, c.interactable);
        EXPECT_EQ(NotEnough()->activeSelf(), c.notEnough);
        EXPECT_EQ(UpgradeCharacters::Instance()->GemsText->text, std::to_string(c.gemsAfter));
        // Saved on every tap, paid or not.
        ASSERT_TRUE(SaveFileExists());
        EXPECT_EQ(SavedFile()["Gems"].get<int>(), c.gemsAfter);
        EXPECT_EQ(SavedLevel(1), c.levelAfter);
        // The other rows are untouched.
        EXPECT_EQ(Save().CharacterIDs[0].UpgradeID, 0);
        EXPECT_EQ(Info(0)->LevelCount->text, "1/5");
    }
}

TEST_F(UpgradeTest, StatsFollowTheNewLevel) {
    Open(500);
    Tap(0);
    // The rise from 100 to 110.5 also shows that fractions are kept in the text.
    EXPECT_EQ(Info(0)->Health->text, "110.5");
    EXPECT_EQ(Info(0)->Damage->text, "22.1");
    EXPECT_EQ(Info(0)->Speed->text, "3.5");
    EXPECT_EQ(Info(0)->TroopName->text, "Archer");
}

TEST_F(UpgradeTest, RepeatedTapsClimbLevelByLevelToTheTop) {
    Open(5000);
    // Prices for leaving levels 0 to 3, 1620 in total, so 5000 gems never run short and only the
    // top level ends the climb.
    const int prices[] = {120, 250, 450, 800};
    int gems = 5000;
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        Tap(0);
        gems -= prices[step];
        EXPECT_EQ(Save().Gems, gems);
        EXPECT_EQ(Save().CharacterIDs[0].UpgradeID, step + 1);
        EXPECT_EQ(Info(0)->LevelCount->text, std::to_string(step + 2) + "/5");
    }
    EXPECT_EQ(Label(0), "满级");
    EXPECT_FALSE(Button(0)->interactable);
    // A disabled button takes no tap; a call from code at the top only saves.
    engine::UI::Click(Button(0)->gameObject);
    EXPECT_EQ(Save().Gems, gems);
    ForgetSaveFile();
    // Bypasses the disabled button. The second argument is the level the caller believes the unit
    // has, here the top one, so there is nothing left to buy.
    UpgradeCharacters::Instance()->upgrade->Upgrade(0, 4, nullptr, Button(0));
    EXPECT_EQ(Save().Gems, gems);
    EXPECT_EQ(Save().CharacterIDs[0].UpgradeID, 4);
    EXPECT_TRUE(SaveFileExists());
}

TEST_F(UpgradeTest, UnitAtTheTopOpensDisabled) {
    Open(1000, 2, 4);
    EXPECT_EQ(Label(2), "满级");
    EXPECT_FALSE(Button(2)->interactable);
    EXPECT_EQ(Info(2)->LevelCount->text, "5/5");
    EXPECT_EQ(Label(0), "120");
    EXPECT_TRUE(Button(0)->interactable);
}

TEST_F(UpgradeTest, TapWithoutUiSelectionStillRebindsTheRow) {
    // A tap driven from code leaves no UI selection; the row's own button is
    // rebound, so the next tap buys the next level, not the same one again.
    Open(1000);
    // Cleared before both presses, so the handler cannot find its button through the selection.
    engine::UI::SetSelectedGameObject(nullptr);
    ASSERT_TRUE(Button(0)->Press());
    engine::UI::SetSelectedGameObject(nullptr);
    ASSERT_TRUE(Button(0)->Press());
    EXPECT_EQ(Save().CharacterIDs[0].UpgradeID, 2);
    // 1000 - 120 - 250 leaves 630. Buying the first level twice would have cost 240 and left the
    // unit at level 1.
    EXPECT_EQ(Save().Gems, 1000 - 120 - 250);
    EXPECT_EQ(Label(0), "450");
}

TEST_F(UpgradeTest, StaleLevelNamingNoCatalogueLevelChargesNothing) {
    Open(1000);
    ForgetSaveFile();
    // The level passed in is 7 while the roster holds 0. Neither gems nor the saved level may
    // change, but the save is still written.
    UpgradeCharacters::Instance()->upgrade->Upgrade(0, 7, nullptr, Button(0));
    EXPECT_EQ(Save().Gems, 1000);
    EXPECT_EQ(Save().CharacterIDs[0].UpgradeID, 0);
    EXPECT_TRUE(engine::Debug::Contains("has no level 8"));
    EXPECT_TRUE(SaveFileExists());
}

TEST_F(UpgradeTest, MenuReachesThePanelThroughShowPanelAndBack) {
    engine::Transform* canvas = MakeCanvas();
    engine::GameObject* menu = engine::CreateGameObject("MenuPanel", canvas);
    auto* switcher = menu->AddComponent<game::ActiveDeactiveObjects>();
    // The menu is handed to the builder so that the back button can show it again when it hides
    // this panel.
    engine::GameObject* upgrade = game::BuildUpgradePanel(canvas, menu);
    switcher->ShowPanel(upgrade);
    Step();
    EXPECT_FALSE(menu->activeSelf());
    EXPECT_TRUE(upgrade->activeSelf());
    ASSERT_NE(UpgradeCharacters::Instance(), nullptr);
    ASSERT_TRUE(engine::UI::Click(upgrade->transform->Find("UpgradeBackBtn")->gameObject));
    EXPECT_TRUE(menu->activeSelf());
    EXPECT_FALSE(upgrade->activeSelf());
}

TEST_F(UpgradeTest, NotEnoughNoticeClosesWithItsButton) {
    // 10 gems are below the first price of 120, so the tap is refused and opens the notice.
    Open(10);
    Tap(0);
    ASSERT_TRUE(NotEnough()->activeSelf());
    ASSERT_TRUE(engine::UI::Click(NotEnough()->transform->Find("OkBtn")->gameObject));
    EXPECT_FALSE(NotEnough()->activeSelf());
}

}  // namespace
}  // namespace meta_test
