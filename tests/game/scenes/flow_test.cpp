// The scene flow: splash -> main menu -> level selection -> battle, the
// sandbox and store entries, and the way back.
#include "frontend_fixture.h"
#include "game/session/zuv_level_selection.h"
#include "game/session/zuv_splash_screen.h"

namespace frontend_test {
namespace {

using game::GameManager;
using game::SaveData;

// SetUp has emptied the data folder, so opening the splash scene is a true first start. One Open
// must bring up the session and write the save.
TEST_F(FrontEndTest, FirstStartInitialisesTheSessionWritesTheNewGameAndMovesOnAfterWaitTime) {
    ASSERT_FALSE(SaveExists());
    Open("SplashScreen");
    EXPECT_TRUE(GameManager::Instance().Initialized);
    ASSERT_TRUE(SaveExists());
    EXPECT_TRUE(engine::Debug::Contains("New Game Creation Successful --> "));
    // The file already holds the roster: a new process reads it back whole.
    SaveData saved = ReloadSave();
    EXPECT_EQ(saved.Level, 1);
    EXPECT_EQ(saved.CharacterIDs.size(), RegularRows());
    EXPECT_EQ(saved.EpicCharacters.size(), EpicRows());
    // ReloadSave has just read the new file back, so this also shows that a freshly written save
    // passes its own modification check.
    EXPECT_FALSE(engine::Debug::Contains("Save file modification detected"));

    auto* splash = Find("SplashScreen")->GetComponent<game::ZUV_SplashScreen>();
    ASSERT_NE(splash, nullptr);
    const float wait = splash->WaitTime;
    // Open has already run one frame of 1/64 s, so about wait - 0.08 s has passed here and the
    // splash must still be up. The next 0.2 s is 13 frames, which carries the clock past WaitTime
    // by roughly 0.1 s.
    Advance(wait - 0.1f);
    EXPECT_EQ(ActiveScene(), "SplashScreen");
    Advance(0.2f);
    EXPECT_TRUE(StepUntilScene("MainMenu", 2));
}

TEST_F(FrontEndTest, PlayThenALevelButtonOpensTheBattleWithThatLevel) {
    // The ad request is checked through the log, so the logging scheduler has to exist before the
    // button is tapped.
    SpawnScheduler();
    StartSession(3, 0);
    Open("MainMenu");
    ASSERT_TRUE(Tap("PlayBtn"));
    EXPECT_EQ(AdRequests("nat"), 1);
    ASSERT_TRUE(StepUntilScene("LevelSelection", 3));
    Step();

    ASSERT_TRUE(Tap("3"));
    // Read straight after the tap, with no frame between, and again once the battle is open: the
    // choice must be made at once and survive the scene change.
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 3);
    EXPECT_EQ(GameManager::Instance().SessionStatus, 1);
    EXPECT_TRUE(Shown("LoadingScreen"));
    ASSERT_TRUE(StepUntilScene("GamePlay"));
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 3);
}

TEST_F(FrontEndTest, SandboxIsSetBeforeTheBattleSceneOpens) {
    SpawnScheduler();
    Open("MainMenu");
    bool sandboxAtLoad = false;
    // The flag is sampled at the moment the battle scene loads. A check after the load alone would
    // also pass if the flag were set too late for the scene's own set-up.
    int handle = engine::SceneManager::AddSceneLoaded([&](const engine::Scene& s) {
        if (s.name == "GamePlay") sandboxAtLoad = GameManager::Instance().Sandbox;
    });
    ASSERT_TRUE(Tap("SandboxBtn"));
    EXPECT_TRUE(GameManager::Instance().Sandbox);
    EXPECT_TRUE(Shown("LoadingScreen"));
    ASSERT_TRUE(StepUntilScene("GamePlay"));
    engine::SceneManager::RemoveSceneLoaded(handle);
    EXPECT_TRUE(sandboxAtLoad);
}

TEST_F(FrontEndTest, TheStoreEntryOpensTheEpicStore) {
    SpawnScheduler();
    Open("MainMenu");
    ASSERT_TRUE(Tap("EpicBtn"));
    EXPECT_EQ(AdRequests("nat"), 1);
    EXPECT_FALSE(GameManager::Instance().Sandbox);
    EXPECT_TRUE(StepUntilScene("PlayerSelection"));
}

TEST_F(FrontEndTest, OpeningTheMainMenuClearsSandboxAndResetsThePlayer) {
    // Both values start different from the ones expected below, so a menu that left them alone
    // would fail.
    GameManager::Instance().Sandbox = true;
    GameManager::Instance().CurrentPlayer = 2;
    Open("MainMenu");
    EXPECT_FALSE(GameManager::Instance().Sandbox);
    EXPECT_EQ(GameManager::Instance().CurrentPlayer, 1);
    // The rewarded-video flag of an ad left behind is cleared too.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Video"), 0);
}

// The banner switch and the time scale are first put in the opposite state, so the checks show
// that opening the menu changes them. Opening asks for the ad code "flo", while the "nat" requests
// of other tests come from button taps.
TEST_F(FrontEndTest, TheMainMenuAsksForItsAdAndBannerAndUnpausesTime) {
    game::AdScheduler* s = SpawnScheduler();
    ASSERT_NE(s, nullptr);
    s->SetShowBannerAble(false);
    engine::Time::timeScale() = 0;
    Open("MainMenu");
    EXPECT_EQ(AdRequests("flo"), 1);
    EXPECT_TRUE(s->ShowBannerAble());
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(Shown("HelpScreen"));
    EXPECT_FALSE(Shown("ExitDialogue"));
}

TEST_F(FrontEndTest, TheBackKeyInLevelSelectionLoadsItsPreviousScene) {
    Open("LevelSelection");
    auto* select = game::ZUV_LevelSelection::Instance();
    ASSERT_NE(select, nullptr);
    // Not hard-wired to the menu: the field decides.
    select->PreviousScene = game::Scenes::PlayerSelection;
    // The key stays down while the frames run, so that one of them sees the press. It is released
    // after the scene change, since input state is shared by the whole process.
    engine::Input::SetKey(engine::KeyCode::Escape, true);
    EXPECT_TRUE(StepUntilScene("PlayerSelection", 3));
    engine::Input::SetKey(engine::KeyCode::Escape, false);
}

TEST_F(FrontEndTest, LevelSelectionBackButtonsReachTheMenu) {
    for (const char* button : {"BackBtn", "HomeBtn"}) {
        // Each tap leaves the scene, so it is opened afresh for the second button.
        Open("LevelSelection");
        ASSERT_TRUE(Tap(button)) << button;
        EXPECT_TRUE(StepUntilScene("MainMenu", 3)) << button;
    }
}

TEST_F(FrontEndTest, EveryFrontEndSceneStartsTheSessionWhenItOpensFirst) {
    for (const char* scene : {"SplashScreen", "MainMenu", "LevelSelection"}) {
        // The manager, the record in memory and the file are all dropped, so every round is a
        // first start. Otherwise the session begun by the previous scene would satisfy the checks.
        GameManager::ResetInstance();
        SaveData::Instance().reset();
        std::filesystem::remove(SavePath());
        Open(scene);
        EXPECT_TRUE(GameManager::Instance().Initialized) << scene;
        ASSERT_NE(SaveData::Instance(), nullptr) << scene;
        EXPECT_EQ(SaveData::Instance()->CharacterIDs.size(), RegularRows()) << scene;
        EXPECT_TRUE(SaveExists()) << scene;
    }
}

TEST_F(FrontEndTest, TheStartUpDialogPassesStraightOnToTheSplash) {
    // Loaded directly and not through Open, which would mark the terms as accepted and run a frame
    // before the dialog is looked up.
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Consent"));
    engine::GameObject* dialog = Find("Dialog");
    ASSERT_NE(dialog, nullptr);
    Step();
    EXPECT_TRUE(engine::Debug::Contains("tiaoguo"));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("IsFirsttime"), 0);
    EXPECT_TRUE(StepUntilScene("SplashScreen", 2));
}

}  // namespace
}  // namespace frontend_test
