// The epic unit store: browsing, unlocking with gems, level requirements, the
// play button's loading and the gem offers, in the built "PlayerSelection"
// scene and on hand-made entry lists.
#include <string>

#include "game/army/zuv_player_selection.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "meta_fixture.h"

namespace meta_test {
namespace {

using game::ZUV_PlayerSelection;

// Checks the epic unit store mainly through its built scene, clicking widgets by name, and through
// hand-made stores where a test needs its own entries or none. OpenScene loads the scene and runs
// a frame, after which labels, buttons and entries can be read. Widgets are looked up anew at each
// call, but a store pointer belongs to one loaded scene. Purchases are checked in the save record
// and, where saving matters, in the file. With the default catalogue the entries are IDs 3, 4 and
// 5 at 200, 300 and 400 gems, held in save slots 0, 1 and 2.
class StoreTest : public MetaTest {
protected:
    void SetUp() override {
        // Has to come before the registrations below, because it resets the engine and installs
        // the scene manager.
        MetaTest::SetUp();
        // The play button's target; a plain scene stands in for the battle.
        engine::SceneManager::Register("GamePlay", [] { engine::CreateGameObject("GamePlayMarker"); });
        // The back button's target, likewise cut down to one object that a test can look for.
        engine::SceneManager::Register("MainMenu", [] { engine::CreateGameObject("MainMenuMarker"); });
    }

    ZUV_PlayerSelection* OpenScene() {
        // EXPECT and not ASSERT, since a fatal assertion needs a function returning void. After a
        // failed load the caller may therefore get null.
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("PlayerSelection"));
        Step();
        return Store();
    }
    static ZUV_PlayerSelection* Store() {
        engine::GameObject* g = engine::GameObject::Find("ZUV_PlayerSelection");
        return g ? g->GetComponent<ZUV_PlayerSelection>() : nullptr;
    }
    // Inactive objects are included, because many checks concern widgets that are hidden at that
    // moment.
    static engine::GameObject* Ui(const std::string& name) {
        return engine::GameObject::FindIncludingInactive(name);
    }
    // False for a widget that is missing, hidden itself or hidden by a parent.
    static bool Shown(const std::string& name) {
        engine::GameObject* g = Ui(name);
        return g && g->activeInHierarchy();
    }
    static bool UnlockOffered(ZUV_PlayerSelection* s) {
        return s->PriceButton->GetComponent<engine::Button>()->interactable;
    }
    // A failed assertion leaves only this helper; the calling test goes on.
    static void Click(const std::string& name) { ASSERT_TRUE(engine::UI::Click(name)) << name; }
};

TEST_F(StoreTest, SceneListsEveryEpicUnitInCatalogueOrder) {
    ZUV_PlayerSelection* s = OpenScene();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Players.size(), 3u);
    // An ID is the row's position in the catalogue: the three ordinary units take 0 to 2, so the
    // epic ones start at 3.
    const char* ids[] = {"3", "4", "5"};
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_NE(s->Players[k].PlayerObject.get(), nullptr);
        EXPECT_EQ(s->Players[k].PlayerObject->name, ids[k]);
        EXPECT_EQ(s->Players[k].PlayerObject->activeSelf(), k == 0);
    }
    EXPECT_EQ(s->CharacterName->text, "Dragon");
    EXPECT_EQ(s->PriceText->text, "200");
    EXPECT_TRUE(Shown("LockImage"));
    EXPECT_TRUE(UnlockOffered(s));
    EXPECT_FALSE(Shown("LoadingScreen"));
    EXPECT_FALSE(Shown("EnoughPanel"));
}

TEST_F(StoreTest, UnlockPaysSavesAndStaysUnlockedOnRevisit) {
    SetGems(250);
    ZUV_PlayerSelection* s = OpenScene();
    // SetGems has already written a file, so it is removed here; the file found further down can
    // then only come from a save made after this point.
    ForgetSaveFile();
    Click("PriceButton");
    EXPECT_EQ(Save().Gems, 50);
    EXPECT_TRUE(Save().EpicCharacters[0].Unlock);
    EXPECT_EQ(s->PriceText->text, "已解锁");
    EXPECT_FALSE(Shown("LockImage"));
    EXPECT_FALSE(UnlockOffered(s));
    EXPECT_EQ(s->TotalGems->text, "50");
    ASSERT_TRUE(SaveFileExists());
    EXPECT_EQ(SavedFile()["Gems"].get<int>(), 50);
    EXPECT_TRUE(SavedFile()["EpicCharacters"][0]["Unlock"].get<bool>());
    EXPECT_FALSE(Save().EpicCharacters[1].Unlock);

    // Browsing away and back, and opening the scene anew, show the same state.
    Click("NextBtn");
    EXPECT_EQ(s->PriceText->text, "300");
    EXPECT_TRUE(Shown("LockImage"));
    Click("PrevBtn");
    EXPECT_EQ(s->PriceText->text, "已解锁");
    EXPECT_FALSE(Shown("LockImage"));
    EXPECT_FALSE(UnlockOffered(s));
    // The reload makes a new store, so the pointer is taken again. Its unlocked state has to come
    // from the save record.
    s = OpenScene();
    EXPECT_EQ(s->PriceText->text, "已解锁");
    EXPECT_FALSE(Shown("LockImage"));
    EXPECT_FALSE(UnlockOffered(s));
}

TEST_F(StoreTest, GemsAgainstPriceTable) {
    // The Dragon costs 200: exactly 200 gems are enough and leave 0, while 199 are refused and
    // stay 199.
    struct {
        int gems;
        bool unlocked;
        int after;
        bool enoughPanel;
    } cases[] = {
        {250, true, 50, false}, {200, true, 0, false}, {199, false, 199, true}, {150, false, 150, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.gems);
        // Every case needs a fresh record and scene, so the fixture is restarted by hand. The
        // framework's own SetUp ran before the first case, and its TearDown follows the last.
        TearDown();
        SetUp();
        SetGems(c.gems);
        ZUV_PlayerSelection* s = OpenScene();
        s->UnlockEpic();
        EXPECT_EQ(Save().EpicCharacters[0].Unlock, c.unlocked);
        EXPECT_EQ(Save().Gems, c.after);
        EXPECT_EQ(Shown("EnoughPanel"), c.enoughPanel);
        EXPECT_EQ(s->PriceText->text, c.unlocked ? "已解锁" : "200");
        EXPECT_EQ(UnlockOffered(s), !c.unlocked);
        // After a refusal the file still holds the amount that SetGems wrote, so the same check
        // fits both outcomes.
        EXPECT_EQ(SavedFile()["Gems"].get<int>(), c.after);
    }
}

TEST_F(StoreTest, UnlockingTwiceChargesOnce) {
    SetGems(1000);
    ZUV_PlayerSelection* s = OpenScene();
    s->UnlockEpic();
    s->UnlockEpic();
    // One charge leaves 1000 - 200 = 800; a second would leave 600.
    EXPECT_EQ(Save().Gems, 800);
    EXPECT_TRUE(engine::Debug::Contains("already unlocked"));
}

TEST_F(StoreTest, PreviousAndNextShowOnlyInsideTheList) {
    ZUV_PlayerSelection* s = OpenScene();
    EXPECT_FALSE(Shown("PrevBtn"));
    EXPECT_TRUE(Shown("NextBtn"));
    Click("NextBtn");
    EXPECT_EQ(s->current, 1);
    EXPECT_TRUE(Shown("PrevBtn"));
    EXPECT_TRUE(Shown("NextBtn"));
    EXPECT_EQ(s->CharacterName->text, "Titan");
    EXPECT_TRUE(s->Players[1].PlayerObject->activeSelf());
    EXPECT_FALSE(s->Players[0].PlayerObject->activeSelf());
    Click("NextBtn");
    EXPECT_EQ(s->current, 2);
    EXPECT_TRUE(Shown("PrevBtn"));
    EXPECT_FALSE(Shown("NextBtn"));
    // Calls past the ends (the buttons are hidden there) stay inside.
    s->Next();
    EXPECT_EQ(s->current, 2);
    // Sets only the index, without refreshing the widgets, to test the lower end without clicking
    // back.
    s->current = 0;
    s->Previous();
    EXPECT_EQ(s->current, 0);
}

TEST_F(StoreTest, SingleEntryHidesBothButtons) {
    WriteCatalogue({{"Archer", 0, {{100, 0}, {110, 120}}}, {"Dragon", 5, {{1500, 200}}}});
    // SetUp synced three epic units into the record. The slots are emptied so that the sync below
    // fills them from the new two-row catalogue.
    Save().EpicCharacters.clear();
    game::GameMeta::InitializeMetaList();
    ZUV_PlayerSelection* s = OpenScene();
    ASSERT_EQ(s->Players.size(), 1u);
    EXPECT_FALSE(Shown("PrevBtn"));
    EXPECT_FALSE(Shown("NextBtn"));
}

TEST_F(StoreTest, LevelRequirementLocksPlayButNotUnlock) {
    engine::GameObject* g = engine::CreateGameObject("Store");
    auto* s = g->AddComponent<ZUV_PlayerSelection>();
    engine::Transform* canvas = MakeCanvas();
    auto* play = game::widgets::TextButton("Play", canvas, {0, 0}, {100, 50}, "", engine::Color::white());
    // Only the widgets this test reads are connected. The other references stay unset, and the
    // store has to run without them.
    s->Selection_UI.PlayBtn = play;
    s->Selection_UI.InfoText = game::widgets::Label("Info", canvas, {0, 100}, {400, 50}, "", 20);
    s->Selection_UI.Speed_Bar =
        game::widgets::Picture("Bar", canvas, {0, -100}, {300, 20}, engine::Color::white());
    s->PriceButton =
        game::widgets::TextButton("Price", canvas, {0, -200}, {100, 50}, "", engine::Color::white())
            ->gameObject;
    game::PlayerAttributes entry;
    entry.Info = "Win level 4 first";
    entry.LevelRequired = 5;
    entry.Speed = 50;
    // The object's name ties the entry to catalogue row 3, the Dragon at 200 gems, whose save slot
    // is 0.
    entry.PlayerObject = engine::CreateGameObject("3");
    s->Players.push_back(entry);
    Save().Level = 3;
    SetGems(300);
    // The store reads its entries in this first frame, so widgets, entry, level and gems must be
    // in place before it.
    Step();
    EXPECT_TRUE(s->Players[0].Locked);
    EXPECT_EQ(s->Selection_UI.InfoText->text, "Win level 4 first");
    EXPECT_FALSE(play->interactable);
    // A speed of 50 fills half the bar, so the bar's full length stands for 100.
    EXPECT_FLOAT_EQ(s->Selection_UI.Speed_Bar->fillAmount(), 0.5f);
    // The level requirement holds back only the play button; the purchase goes through and 300 -
    // 200 leaves 100.
    s->UnlockEpic();
    EXPECT_TRUE(Save().EpicCharacters[0].Unlock);
    EXPECT_EQ(Save().Gems, 100);

    // Reaching the level opens the play button and empties the info text.
    Save().Level = 5;
    // Called by hand to judge the lock again with the new level; 5 meets a requirement of 5.
    s->GetPlayerInfo();
    EXPECT_FALSE(s->Players[0].Locked);
    EXPECT_EQ(s->Selection_UI.InfoText->text, "");
    EXPECT_TRUE(play->interactable);
}

TEST_F(StoreTest, PlayWaitsThreeSecondsAndTheBarJumpsToFullAtNinetyPercent) {
    Save().Level = 10;  // past every entry's level requirement
    ZUV_PlayerSelection* s = OpenScene();
    // Chooses the delayed path with the loading screen; the next test leaves this flag alone and
    // gets its load at once.
    s->LoadingSequence = true;
    Click("NextBtn");
    Click("PlayBtn");
    EXPECT_TRUE(Shown("LoadingScreen"));
    EXPECT_EQ(game::GameManager::Instance().SessionStatus, 1);
    // CurrentPlayer counts from 1, so the second entry, index 1, is stored as 2.
    EXPECT_EQ(game::GameManager::Instance().CurrentPlayer, 2);
    // Advance turns 2.9 s into 186 frames of 1/64 s, about 2.906 s, still short of the 192 frames
    // that make 3 s.
    Advance(2.9f);
    EXPECT_EQ(s->async, nullptr) << "the load starts only after 3 s";
    int frames = 0;
    // About 6 frames are left to 3 s; the check below allows 8. The cap of 64 ends the loop if the
    // load does not start.
    while (!s->async && frames < 64) {
        Step();
        ++frames;
    }
    ASSERT_NE(s->async, nullptr);
    EXPECT_LE(frames, 8) << "the load starts once the 3 s are over";
    // Hold the activation so the bar can be seen at each progress value; the
    // bar shows the progress of the frame before.
    s->async->allowSceneActivation = false;
    engine::Slider* bar = s->Selection_UI.FillBar.get();
    for (int i = 0; i < 4; ++i) {
        // Read before the step, because the bar shows the progress from before that frame. A p of
        // 0.9 must show as 1, a smaller one as itself.
        float p = s->async->progress;
        Step();
        EXPECT_FLOAT_EQ(bar->value(), p >= 0.9f ? 1.0f : p) << p;
    }
    EXPECT_FLOAT_EQ(s->async->progress, 0.9f);
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    s->async->allowSceneActivation = true;
    Step(2);
    EXPECT_NE(engine::GameObject::Find("GamePlayMarker"), nullptr);
}

TEST_F(StoreTest, PlayWithoutSequenceLoadsAtOnceAndOnlyOnce) {
    ZUV_PlayerSelection* s = OpenScene();
    s->PlayLevel();
    s->PlayLevel();
    // No frame has run since the calls, so the load must have been started inside PlayLevel
    // itself.
    EXPECT_NE(s->async, nullptr);
    Step(4);
    EXPECT_NE(engine::GameObject::Find("GamePlayMarker"), nullptr);
    EXPECT_EQ(game::GameManager::Instance().CurrentPlayer, 1);
}

TEST_F(StoreTest, BackLoadsThePreviousScene) {
    OpenScene();
    Click("BackBtn");
    Step();
    EXPECT_NE(engine::GameObject::Find("MainMenuMarker"), nullptr);
}

TEST_F(StoreTest, GemOffersPayTwoHundredAndOneHundredAndSave) {
    // Without a channel a rewarded request pays at once, so the gems can be checked right after
    // the click, with no host answer in between.
    SpawnScheduler();
    SetGems(10);
    ZUV_PlayerSelection* s = OpenScene();
    ForgetSaveFile();
    Click("FreeGemsBtn");
    EXPECT_EQ(Save().Gems, 210);
    EXPECT_EQ(SavedFile()["Gems"].get<int>(), 210);
    s->AddGemByADInStore();
    EXPECT_EQ(Save().Gems, 310);
    EXPECT_EQ(SavedFile()["Gems"].get<int>(), 310);
    // The label is read only after a frame, while the record and file are checked straight after
    // each offer.
    Step();
    EXPECT_EQ(s->TotalGems->text, "310");
    EXPECT_EQ(game::SDKManager::GetInstance()->videoState, "");
    // The store panel's offer is on the not-enough notice.
    s->UnlockEpic();
    s->UnlockEpic();  // 310 - 200 leaves 110: the next entry is out of reach
    Click("NextBtn");
    // The second unlock above hit the already unlocked Dragon and cost nothing. The Titan costs
    // 300 against 110 gems, which brings up the notice.
    s->UnlockEpic();
    ASSERT_TRUE(Shown("EnoughPanel"));
    Click("StoreGemsBtn");
    // This offer pays 100: 110 + 100 = 210. That it equals the balance after the first offer is
    // only a matter of the chosen numbers.
    EXPECT_EQ(Save().Gems, 210);
}

TEST_F(StoreTest, OpeningFirstStartsTheSession) {
    // Undoes the session that SetUp started, in the manager, the record and the file, so the scene
    // has to start one by itself.
    game::GameManager::ResetInstance();
    game::SaveData::Instance().reset();
    std::filesystem::remove(game::ZUV_SaveLoad::GetSavePath());
    OpenScene();
    EXPECT_TRUE(game::GameManager::Instance().Initialized);
    // The default catalogue has six rows, three of them epic, so both lists end up with three
    // entries.
    EXPECT_EQ(Save().EpicCharacters.size(), 3u);
    EXPECT_EQ(Save().CharacterIDs.size(), 3u);
    EXPECT_TRUE(SaveFileExists());
}

TEST_F(StoreTest, SoundOffPausesAudio) {
    // Set before the scene opens, since the store applies the setting while opening.
    Save().Sound = false;
    OpenScene();
    EXPECT_TRUE(engine::AudioListener::pause());
    // StartListener lifts the pause although Sound is still false in the record.
    Store()->StartListener();
    EXPECT_FALSE(engine::AudioListener::pause());
}

// Entries the store cannot sell: the entry is refused with a log line naming
// it, no gems go, and the other entries still work.
TEST_F(StoreTest, BadEntriesAreRefusedWithoutLosingGems) {
    // The names reach different checks: some do not parse as an ID, "77" parses but has no row,
    // and "4" is a real unit whose ID differs from the 3 held in slot 0.
    struct {
        const char* what;
        const char* objectName;  // null: no object
        const char* log;
    } cases[] = {
        {"missing object", nullptr, "has no PlayerObject"},
        {"name not a number", "Dragon", "object 'Dragon' is not named with a character ID"},
        {"number with a tail", "3a", "object '3a' is not named with a character ID"},
        {"empty name", "", "is not named with a character ID"},
        {"id out of range", "99999999999", "is not named with a character ID"},
        {"no catalogue row", "77", "no catalogue row for character 77"},
        {"another unit's slot", "4", "save slot holds 3"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // More than any price, so a refusal cannot be due to a lack of gems.
        SetGems(1000);
        ZUV_PlayerSelection* s = OpenScene();
        engine::GameObject* old = s->Players[0].PlayerObject.get();
        if (c.objectName) {
            old->name = c.objectName;
        } else {
            engine::Object::Destroy(old);
        }
        engine::Debug::ClearLog();
        s->current = 0;
        // The scene opened with a valid entry, so the changed one must be read again before the
        // store can refuse it.
        s->GetPlayerInfo();
        EXPECT_TRUE(engine::Debug::Contains(c.log));
        EXPECT_FALSE(UnlockOffered(s));
        // Called directly, as the button is no longer offered; the method has to refuse on its
        // own.
        s->UnlockEpic();
        EXPECT_EQ(Save().Gems, 1000);
        EXPECT_FALSE(Save().EpicCharacters[0].Unlock);
        Click("NextBtn");
        EXPECT_EQ(s->PriceText->text, "300");
        s->UnlockEpic();
        // The Titan at 300 is still sold from slot 1: 1000 - 300 = 700.
        EXPECT_EQ(Save().Gems, 700);
        EXPECT_TRUE(Save().EpicCharacters[1].Unlock);
    }
}

TEST_F(StoreTest, MissingSaveSlotIsRefused) {
    SetGems(1000);
    ZUV_PlayerSelection* s = OpenScene();
    // Leaves only the Dragon's slot, so the second entry is listed in the store but has nowhere to
    // record a purchase.
    Save().EpicCharacters.resize(1);
    Click("NextBtn");
    EXPECT_TRUE(engine::Debug::Contains("no epic slot 1"));
    s->UnlockEpic();
    EXPECT_EQ(Save().Gems, 1000);
}

TEST_F(StoreTest, EmptyEntryListShowsNothingAndSurvivesEveryButton) {
    engine::GameObject* g = engine::CreateGameObject("Store");
    auto* s = g->AddComponent<ZUV_PlayerSelection>();
    SetGems(500);
    // The first frame already asks for entry 0 of an empty list, which must end in a log line.
    Step();
    EXPECT_TRUE(engine::Debug::Contains("no store entry 0 of 0"));
    s->Next();
    s->Previous();
    s->UnlockEpic();
    s->GetPrice();
    EXPECT_EQ(Save().Gems, 500);
}

TEST(ParseWholeNumber, StrictDecimal) {
    EXPECT_EQ(game::ParseWholeNumber("29"), 29);
    EXPECT_EQ(game::ParseWholeNumber("0"), 0);
    // The largest 32-bit int is accepted; one more, in the list below, must give no value instead
    // of wrapping round.
    EXPECT_EQ(game::ParseWholeNumber("2147483647"), 2147483647);
    // Signs, spaces, fractions, letters and digits outside ASCII are refused, even where a looser
    // parser would read a number from part of the text.
    for (const char* bad : {"", "-1", "+3", " 3", "3 ", "3.0", "x", "2147483648", "٣"})
        EXPECT_FALSE(game::ParseWholeNumber(bad).has_value()) << bad;
}

}  // namespace
}  // namespace meta_test
