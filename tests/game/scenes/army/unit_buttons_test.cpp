// Unit buttons: prices, the pick they make, locked epic units, and what a
// roster that does not fit the catalogue does to them.
#include <gtest/gtest.h>

#include "engine/storage/settings.h"
#include "game/army/class_container.h"
#include "picker_fixture.h"

namespace {

using game::GameManager;

// Exercises the unit buttons of a built picker by opening class panels, tapping buttons and
// reading the results from the GameManager singleton, the stats panel and the locked notice.
// Levels and epic unlocks come from the current SaveData, names, prices and stats from the
// GameMeta catalogue. The order of steps matters: a level must be in the save before Build,
// whereas an epic's unlock is still read when its button is first shown. Several tests therefore
// change the save between those points, or shrink it, to pin down which value the buttons use.
class UnitButtonsTest : public PickerTest {
protected:
    // Opens a class panel through its tab, unlocking the class first.
    void Open(const char* tab, const char* key = nullptr) {
        // Written before the click, so that the tab opens its panel as an unlocked class. Tabs
        // opened without a key need no such entry.
        if (key) engine::PlayerPrefs::SetInt(key, 1);
        ASSERT_TRUE(engine::UI::Click(Tab(tab))) << tab;
        Step();  // buttons of a panel shown for the first time set up in the next frame
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so later checks in the
    // test still run and may fail as a consequence.
    void Tap(int id) {
        engine::GameObject* b = Unit(id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(engine::UI::Click(b)) << id;
    }
    // Changes the saved roster only. Buttons that Build has already made keep the level they were
    // given.
    void SetLevel(int id, int level) {
        game::SaveData::Current().CharacterIDs[static_cast<size_t>(id)].UpgradeID = level;
    }
};

TEST_F(UnitButtonsTest, RegularUnitShowsAndPicksThePriceOfItsSavedLevel) {
    struct Case {
        int id, level;
        const char* tab;
        const char* key;
    };
    // One unit from each of five class tabs, at differing levels. Tab name and unlock key are
    // separate strings that need not match: unit 19 sits behind the tab "Tank" with the key
    // "Tanks".
    const Case cases[] = {{0, 0, "Ranged", nullptr},
                          {7, 2, "Melee", nullptr},
                          {12, 2, "Cavlary", "Cavalary"},
                          {19, 4, "Tank", "Tanks"},
                          {28, 1, "Special", "Special"}};
    // All levels are set before the single Build, which is when the buttons take them over.
    for (const Case& c : cases) SetLevel(c.id, c.level);
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.tab, c.key);
        EXPECT_EQ(PriceOn(Unit(c.id)), std::to_string(CoinsPrice(c.id, c.level)));
        Tap(c.id);
        GameManager& gm = GameManager::Instance();
        EXPECT_EQ(gm.UpgradeId, c.level);
        EXPECT_EQ(gm.PriceOfObjectToInstantiate, CoinsPrice(c.id, c.level));
        ASSERT_NE(gm.MetaOfPlayer, nullptr);
        EXPECT_EQ(gm.MetaOfPlayer->CharacterName,
                  game::GameMeta::GetMetaList()[static_cast<size_t>(c.id)].CharacterName);
        // Compares addresses: the pick points into the catalogue row itself, at the entry for the
        // saved level. Unit 7 at level 2 must give the address of element 2 of row 7.
        EXPECT_EQ(gm.MetaOfPlayer->CharacterAttributes,
                  &game::GameMeta::GetMetaList()[static_cast<size_t>(c.id)]
                       .CharacterAttributes[static_cast<size_t>(c.level)]);
        // Also a pointer comparison, so loading the same path again has to return the same
        // template object.
        EXPECT_EQ(gm.Prefab_to_Instantiate, engine::Resources::LoadPrefab(game::UnitTemplatePath(c.id)));
        EXPECT_EQ(Stats()->prefab_to_Instantiate, gm.Prefab_to_Instantiate);
    }
}

TEST_F(UnitButtonsTest, StatsPanelShowsTheNumbersUnderTheTappedButton) {
    Build();
    Tap(3);
    // No level was set for unit 3, so the expected numbers are those of level 0.
    const game::CharacterAttribute& a = game::GameMeta::GetMetaList()[3].CharacterAttributes[0];
    auto* s = Stats();
    EXPECT_EQ(s->damage.get()->text, game::FormatStat(a.Damage));
    EXPECT_EQ(s->speed.get()->text, game::FormatStat(a.Speed));
    EXPECT_EQ(s->health.get()->text, game::FormatStat(a.Health));
    // The damageRate box shows the catalogue's HitAccuracy.
    EXPECT_EQ(s->damageRate.get()->text, game::FormatStat(a.HitAccuracy));
    EXPECT_EQ(stats->transform->parent(), Unit(3)->transform);
    engine::Vector3 p = stats->transform->localPosition();
    EXPECT_EQ(p.x, game::kPanelUnderButton.x);
    EXPECT_EQ(p.y, game::kPanelUnderButton.y);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_TRUE(stats->activeInHierarchy());

    // The next tap moves it on, also when its local position stays the same.
    engine::Vector2 before = stats->GetComponent<engine::RectTransform>()->GetScreenCenter();
    Tap(4);
    EXPECT_EQ(stats->transform->parent(), Unit(4)->transform);
    engine::Vector2 after = stats->GetComponent<engine::RectTransform>()->GetScreenCenter();
    engine::Vector2 b3 = Unit(3)->GetComponent<engine::RectTransform>()->GetScreenCenter();
    engine::Vector2 b4 = Unit(4)->GetComponent<engine::RectTransform>()->GetScreenCenter();
    // Comparing the distance moved cancels out the panel's fixed offset from its button: the panel
    // must shift by exactly the gap between buttons 3 and 4. Both are in one row, so the height
    // stays.
    EXPECT_NEAR(after.x - before.x, b4.x - b3.x, 0.01f);
    EXPECT_NEAR(after.y, before.y, 0.01f);
}

TEST_F(UnitButtonsTest, StatsAreWrittenWithoutTrailingZeros) {
    struct Case {
        float value;
        const char* text;
    };
    // The last two values need seven significant digits. With the usual six, 1234567 would turn
    // into exponent form and a third would lose a digit.
    const Case cases[] = {{100.0f, "100"}, {2.5f, "2.5"},           {0.0f, "0"},
                          {0.85f, "0.85"}, {1234567.0f, "1234567"}, {1.0f / 3.0f, "0.3333333"}};
    for (const Case& c : cases) EXPECT_EQ(game::FormatStat(c.value), c.text) << c.value;
}

TEST_F(UnitButtonsTest, EveryTapWritesAllFourPickFieldsEvenWithoutATemplate) {
    // One unit with a template of its own, one whose template is missing: the
    // catalogue is already loaded, the content folder is now an empty one.
    engine::Resources::SetContentDir(dataDir.string());
    // Without this, templates cached from the real content folder could still be found and unit 11
    // would not lack one.
    engine::Resources::ClearCache();
    engine::FunctionPrefab knight("Knight",
                                  [](engine::Transform* p) { return engine::CreateGameObject("Knight", p); });
    auto shared = std::make_shared<engine::FunctionPrefab>(knight);
    engine::Resources::RegisterPrefab("Army/6/6", shared);
    // Confirms the setup: the second half of the test means nothing if unit 11 has a template
    // after all.
    ASSERT_EQ(engine::Resources::LoadPrefab("Army/11/11"), nullptr);
    SetLevel(11, 3);
    Build();
    Open("Melee");
    Tap(6);
    GameManager& gm = GameManager::Instance();
    EXPECT_EQ(gm.Prefab_to_Instantiate, shared.get());
    EXPECT_EQ(gm.UpgradeId, 0);

    // A template left over from unit 6 would be paired with unit 11's price and stats. Level 3 is
    // used because unit 6 left UpgradeId at 0, so a field that was not written would show.
    Tap(11);
    EXPECT_EQ(gm.Prefab_to_Instantiate, nullptr) << "the missing template empties the pick's template";
    ASSERT_NE(gm.MetaOfPlayer, nullptr);
    EXPECT_EQ(gm.MetaOfPlayer->CharacterName, game::GameMeta::GetMetaList()[11].CharacterName);
    EXPECT_EQ(gm.PriceOfObjectToInstantiate, CoinsPrice(11, 3));
    EXPECT_EQ(gm.UpgradeId, 3);
}

TEST_F(UnitButtonsTest, LockedEpicUnitShowsTheNoticeAndLeavesThePick) {
    // The epic list starts at unit 29, so an entry's index is the unit ID minus 29.
    auto& epics = game::SaveData::Current().EpicCharacters;
    ASSERT_GE(epics.size(), 2u);
    epics[1].Unlock = true;  // unit 30
    Build();
    Tap(0);  // a regular pick first
    // Kept as the reference for the locked tap below, which must leave this very pick in place.
    const auto pickedMeta = GameManager::Instance().MetaOfPlayer;

    Open("Epic");
    EXPECT_EQ(PriceOn(Unit(29)), "未解锁");
    EXPECT_EQ(PriceOn(Unit(30)), std::to_string(CoinsPrice(30, 0)));

    // The count below expects exactly one message, so earlier log lines must not be included.
    engine::Debug::ClearLog();
    Tap(29);
    EXPECT_TRUE(notice->activeInHierarchy());
    EXPECT_EQ(notice->transform->parent(), Unit(29)->transform);
    EXPECT_EQ(notice->transform->localPosition().y, game::kPanelUnderButton.y);
    EXPECT_EQ(notice->transform->localPosition().x, game::kPanelUnderButton.x);
    EXPECT_EQ(engine::Debug::Count("Unlock First"), 1);
    EXPECT_FALSE(stats->activeSelf());
    EXPECT_EQ(GameManager::Instance().MetaOfPlayer, pickedMeta);
    EXPECT_EQ(GameManager::Instance().UpgradeId, 0);

    // An unlocked epic reverses the locked state: the notice goes away and the stats panel returns
    // under the new button.
    Tap(30);
    EXPECT_FALSE(notice->activeSelf());
    EXPECT_TRUE(stats->activeInHierarchy());
    EXPECT_EQ(stats->transform->parent(), Unit(30)->transform);
    EXPECT_EQ(GameManager::Instance().MetaOfPlayer->CharacterName,
              game::GameMeta::GetMetaList()[30].CharacterName);
    EXPECT_EQ(GameManager::Instance().PriceOfObjectToInstantiate, CoinsPrice(30, 0));
    EXPECT_EQ(GameManager::Instance().UpgradeId, 0);
}

TEST_F(UnitButtonsTest, SwitchingTabsBringsBackTheStatsPanelThatALockedEpicHid) {
    Build();
    Tap(2);
    Open("Epic");
    Tap(29);
    ASSERT_FALSE(stats->activeSelf());
    // Unit 2's button is on the Ranged panel. The stats panel hangs under that button, so it can
    // be active in the hierarchy only while this panel is shown.
    Open("Ranged");
    EXPECT_FALSE(notice->activeSelf());
    EXPECT_TRUE(stats->activeInHierarchy()) << "back under the button of the pick it shows";
    EXPECT_EQ(stats->transform->parent(), Unit(2)->transform);
}

// The buttons tell regular from epic units by the ID alone.
TEST_F(UnitButtonsTest, IdBelow29IsRegularAndFrom29EpicWhateverTheRowsClass) {
    auto& rows = game::GameMeta::Instance().MetaData;
    // Swapping the two classes makes class and ID disagree, so a button that judged by
    // CharacterType would fail the first two cases.
    std::swap(rows[28].CharacterType, rows[29].CharacterType);  // 28 Epic, 29 Special
    struct Case {
        int id;
        bool unlocked;
        std::string price;
    };
    const Case cases[] = {{28, false, std::to_string(CoinsPrice(28, 1))},
                          {29, false, "未解锁"},
                          {29, true, std::to_string(CoinsPrice(29, 1))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Set before the Step that sets up the button, since the lock decides which text is
        // written.
        game::SaveData::Current().EpicCharacters[0].Unlock = c.unlocked;
        // A new button for each case, because a button writes its price only once.
        engine::GameObject* g = engine::CreateGameObject("Button");
        auto* b = g->AddComponent<game::ShowImageOnButtons>();
        b->PriceTextBox = g->AddComponent<engine::Text>();
        b->characterId = c.id;
        b->UpgradeId = 1;
        b->x = 0;
        Step();
        EXPECT_EQ(PriceOn(g), c.price);
    }
}

TEST_F(UnitButtonsTest, PriceIsWrittenOnceWhenTheButtonFirstShows) {
    Build();
    // The Melee panel is hidden, so its buttons have not set up yet.
    SetLevel(8, 4);
    Open("Melee");
    Step();
    // The roster says level 4 by now, but the button was made at level 0 and keeps that price even
    // though its panel is shown only afterwards.
    EXPECT_EQ(PriceOn(Unit(8)), std::to_string(CoinsPrice(8, 0)))
        << "the level read when the buttons were made";
    // Unlike the level, the unlock is read when the button first shows, so a change after Build
    // still counts here.
    game::SaveData::Current().EpicCharacters[0].Unlock = true;
    Open("Epic");
    Step();
    EXPECT_EQ(PriceOn(Unit(29)), std::to_string(CoinsPrice(29, 0)));
    // Locking the unit again and returning to the tab must not bring back the locked text.
    game::SaveData::Current().EpicCharacters[0].Unlock = false;
    Open("Ranged");
    Open("Epic");
    Step();
    EXPECT_EQ(PriceOn(Unit(29)), std::to_string(CoinsPrice(29, 0))) << "not rewritten in the same scene";
}

TEST_F(UnitButtonsTest, RosterOutsideTheCatalogueIsRefusedNotRead) {
    // A save from a longer catalogue: a level past the row's top one.
    SetLevel(1, 9);
    Build();
    EXPECT_EQ(PriceOn(Unit(1)), "");
    EXPECT_TRUE(engine::Debug::Contains("no unit 1 at level 9"));
    Tap(0);
    // The pick of unit 0 is the reference: tapping the refused unit must neither replace nor clear
    // it.
    auto before = GameManager::Instance().MetaOfPlayer;
    Tap(1);
    EXPECT_EQ(GameManager::Instance().MetaOfPlayer, before) << "the pick stays";
    EXPECT_EQ(GameManager::Instance().UpgradeId, 0);
}

TEST_F(UnitButtonsTest, EmptyRosterStillBuildsEveryButtonAtLevelZeroAndLocked) {
    // Replaces the whole save before Build, so no unit has a roster entry or an epic record to
    // read.
    game::SaveData::Instance() = std::make_shared<game::SaveData>();  // the roster sync has not run
    Build();
    EXPECT_TRUE(engine::Debug::Contains("is not in the saved roster"));
    EXPECT_EQ(PriceOn(Unit(5)), std::to_string(CoinsPrice(5, 0)));
    Open("Epic");
    Step();
    // An epic without a record counts as locked, while a regular unit falls back to level 0.
    EXPECT_EQ(PriceOn(Unit(31)), "未解锁");
    Tap(31);
    EXPECT_TRUE(notice->activeSelf());
    EXPECT_EQ(engine::Debug::Count("Unlock First"), 1);
}

TEST_F(UnitButtonsTest, ClassContainerBindsButtonsToTheRosterAsItIsAtTheCall) {
    Build();
    engine::GameObject* g = engine::CreateGameObject("Fixed");
    auto* cc = g->AddComponent<game::ClassContainer>();
    cc->specification = Stats();
    std::vector<engine::Button*> buttons;
    for (int i = 0; i < 3; ++i) {
        buttons.push_back(engine::CreateGameObject("B" + std::to_string(i))->AddComponent<engine::Button>());
        cc->ClassButtons.emplace_back(buttons.back());
    }
    auto& roster = game::SaveData::Current().CharacterIDs;
    roster.resize(2);  // the third button has no roster entry
    roster[1].UpgradeID = 2;
    // Binds each button to the roster entry at its own index, with the level held at this moment.
    cc->SetListener();
    roster[1].UpgradeID = 4;  // later changes do not reach the bound buttons

    EXPECT_TRUE(buttons[1]->Press());
    // Level 2 was current at SetListener, so the later 4 must not appear in the level or the
    // price.
    EXPECT_EQ(GameManager::Instance().UpgradeId, 2);
    EXPECT_EQ(GameManager::Instance().PriceOfObjectToInstantiate, CoinsPrice(1, 2));
    // No listener is bound without a roster entry, so a press cannot pick a unit that the save
    // does not hold.
    EXPECT_EQ(buttons[2]->onClick.GetListenerCount(), 0);
    EXPECT_TRUE(engine::Debug::Contains("no saved unit for button 2"));
}

}  // namespace
