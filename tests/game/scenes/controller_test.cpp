// The level controller on a small hand-built scene: opening, countdown,
// instructions, player slots, results and buttons.
#include <cmath>
#include <functional>

#include "engine/core/renderer.h"
#include "engine/ui/canvas.h"
#include "level_fixture.h"

namespace level_test {
namespace {

// Records the object whose OnEnable ran.
class OnEnableProbe : public Behaviour {
public:
    // Address of a variable owned by the test. The last object enabled overwrites it, and a null
    // address turns the probe into a no-op.
    GameObject** shown = nullptr;
    void OnEnable() override {
        // The test can set the address only after AddComponent has returned, so an enable that
        // came earlier has to be tolerated here.
        if (shown) *shown = gameObject;
    }
};

// A level controller with the objects it looks up, and `levels` empty entries.
class ControllerTest : public LevelTest {
protected:
    // Builds the scene but opens nothing. Tests change entries, slots and save data between Make
    // and Open, because the controller reads them when its Start runs in the first frame.
    ZUV_GameController* Make(int levels = 3) {
        // Not stored in any field of the controller, which looks for it by name and logs the name
        // when it is missing.
        CreateGameObject("SFXController");
        GameObject* g = CreateGameObject("ZUV_GameController");
        g->tag = "GameController";
        gc = g->AddComponent<ZUV_GameController>();
        gc->GraphicsSettings = g->AddComponent<GraphicsSettings>();
        gc->PlayableLevels = levels;
        gc->ReasonBased = true;
        // The position in this list is the loss reason: a countdown that runs out shows entry 0,
        // and GameLoose(1) shows entry 1.
        gc->States = {{"UI/TimeUp", "时间到"}, {"UI/Lost", "全军覆没"}};
        auto& e = gc->Game_Elements;
        e.Timer = CreateGameObject("Timer");
        e.Timer_txt = Label("Timer_txt");
        e.InstructionText = Label("InstructionText");
        e.GameOverText = Label("GameOverText");
        // The result screens and the reason panel start inactive, so a later Shown() is proof that
        // the controller turned them on.
        e.ReasonObject = Hidden("ReasonObject");
        e.LevelComplete = Hidden("LevelComplete");
        e.FinalComplete = Hidden("FinalComplete");
        e.LevelFailed = Hidden("LevelFailed");
        e.LoadingScreen = Hidden("LoadingScreen");
        gc->RewardText_win = Label("RewardText_win");
        gc->RewardText_fail = Label("RewardText_fail");
        gc->SFX_Elements.CountDown = Hidden("CountDown");
        gc->SFX_Elements.LevelCompleteSFX = AudioClips::Get("win");
        gc->SFX_Elements.LevelFailedSFX = AudioClips::Get("lose");
        // Starts active, unlike the screens above, because the sandbox test expects the opening to
        // hide it.
        gc->LevelEnd = CreateGameObject("LevelEnd");
        gc->Sandbox = Hidden("SandboxRoot");
        // Sized before the loop takes references into the list; growing it inside the loop could
        // leave `d` dangling.
        gc->Levels.resize(static_cast<size_t>(levels));
        for (int i = 0; i < levels; ++i) {
            Level_Data& d = gc->Levels[static_cast<size_t>(i)];
            // Level numbers start at 1 while the list starts at 0, so entry 0 owns "Level_1",
            // "Spawn_1" and the text "LEVEL 1".
            d.LevelObject = Hidden("Level_" + std::to_string(i + 1));
            d.PrimaryPlayer.SpawnPoint = CreateGameObject("Spawn_" + std::to_string(i + 1))->transform;
            d.Objectives.push_back({nullptr, "LEVEL " + std::to_string(i + 1)});
            d.GiveReward = true;
            // The window runs from 0 to 100 percent of time left, so it matches any result. The
            // amount 100 is not what gets paid: an Other entry pays by level number, 100 gems per
            // level for a win and 50 for a loss.
            d.RewardLevels.push_back({0, 100, {{RewardTypes::Other, 100}}});
        }
        // One slot is enough for most openings. A test that needs another number calls AddSlots
        // again after Make.
        AddSlots(1);
        return gc;
    }
    // Replaces the slots instead of adding to them, so AddSlots(0) gives a controller without
    // players. Player objects start inactive, which lets a test tell a slot that was shown from
    // one that was only placed.
    void AddSlots(int n) {
        gc->Players.clear();
        for (int i = 0; i < n; ++i) {
            GameObject* p = Hidden("Player_" + std::to_string(i + 1));
            GameObject* c = CreateGameObject("Controls_" + std::to_string(i + 1));
            gc->Players.push_back({p, c->AddComponent<CanvasGroup>()});
        }
    }
    // Takes a level number counted from 1, as GameManager::CurrentLevel does. `n` must lie between
    // 1 and the count given to Make, since the index is not checked: 0 would wrap round to a huge
    // one.
    Level_Data& LevelEntry(int n) { return gc->Levels[static_cast<size_t>(n - 1)]; }
    static Text* Label(const std::string& name) { return CreateGameObject(name)->AddComponent<Text>(); }
    static GameObject* Hidden(const std::string& name) {
        GameObject* g = CreateGameObject(name);
        g->SetActive(false);
        return g;
    }
    // Opens level `n` (the controller's Start runs in the first frame).
    void Open(int n, int sessionStatus = 0) {
        // Level and status must be in place before the Step, because the opening reads them in
        // that frame. Status 0 uses the level's own primary slot, status 1 the slot chosen in
        // CurrentPlayer.
        GameManager& gm = GameManager::Instance();
        gm.CurrentLevel = n;
        gm.SessionStatus = sessionStatus;
        Step();
    }
    // Null until Make has run. Tests that loop over cases call Make after every engine reset,
    // which points it at the new controller.
    ZUV_GameController* gc = nullptr;
};

// ------------------------------------------------------------ countdown

TEST_F(ControllerTest, CountdownOfOneMinuteFiveTicksTurnsRedAndLosesAtZero) {
    // One minute and five seconds make 65. The first tick already falls in the opening frame, so
    // the text reads 01:04 and not 01:05 right after Open.
    Make();
    LevelEntry(1).isTimeBased = true;
    LevelEntry(1).Minutes = 1;
    LevelEntry(1).Seconds = 5;
    Open(1);
    ASSERT_TRUE(gc->isTimerEnabled);
    EXPECT_TRUE(Shown(gc->Game_Elements.Timer));
    EXPECT_EQ(TextOf(gc->Game_Elements.Timer_txt), "01:04");

    // Up to 16 s left the text keeps its colour and the warning stays silent.
    while (gc->LevelTime > 16) Step();
    // Ticks take off whole seconds, so the loop stops at exactly 16, the last value before the
    // warning.
    EXPECT_EQ(TextOf(gc->Game_Elements.Timer_txt), "00:16");
    EXPECT_FALSE(gc->Game_Elements.Timer_txt->color == Color::red());
    EXPECT_FALSE(Shown(gc->SFX_Elements.CountDown));
    while (gc->LevelTime > 15) Step();
    // One tick later, at 15, the red text and the countdown sound object come on together.
    EXPECT_TRUE(gc->Game_Elements.Timer_txt->color == Color::red());
    EXPECT_TRUE(Shown(gc->SFX_Elements.CountDown));

    while (gc->LevelTime > 1) Step();
    // With one second left the level is still undecided; the loss belongs to the tick that reaches
    // zero, not to the one before it.
    EXPECT_TRUE(GameManager::Instance().GameStatus.empty());
    while (gc->LevelTime > 0) Step();
    EXPECT_EQ(TextOf(gc->Game_Elements.Timer_txt), "00:00");
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
    EXPECT_EQ(TextOf(gc->Game_Elements.GameOverText), "时间到");  // reason 0
    // The warning sound object is switched off by the loss itself, with no further frame needed.
    EXPECT_FALSE(Shown(gc->SFX_Elements.CountDown));
    // The result routine stops the countdown: the time stays where it ran out.
    RunSeconds(5);
    EXPECT_EQ(gc->LevelTime, 0.0f);
    EXPECT_FALSE(gc->IsInvoking("GameTimer"));
    EXPECT_TRUE(Shown(gc->Game_Elements.LevelFailed));
    // A timer that kept ticking at zero would report the loss again and leave this message, so a
    // count of zero shows that it was reported once.
    EXPECT_EQ(Debug::Count("Game loose being called multiple times !"), 0);
}

TEST_F(ControllerTest, LevelWithoutCountdownHidesTheTimerAndNeverTicks) {
    Make();
    LevelEntry(1).Minutes = 1;  // a length, but no countdown
    LevelEntry(2).Minutes = 0;
    // A marker text: a single tick would overwrite it with a formatted time.
    gc->Game_Elements.Timer_txt->text = "untouched";
    Open(1);
    RunSeconds(3);
    EXPECT_FALSE(gc->isTimerEnabled);
    EXPECT_FALSE(Shown(gc->Game_Elements.Timer));
    EXPECT_FALSE(gc->IsInvoking("GameTimer"));
    // The configured length is still converted, 1 minute to 60 seconds, even though nothing counts
    // it down. The reward percentage relies on this: a level with a length but no countdown counts
    // as 100 percent left.
    EXPECT_EQ(gc->LevelTime, 60.0f);
    EXPECT_TRUE(gc->time.empty());
    EXPECT_EQ(TextOf(gc->Game_Elements.Timer_txt), "untouched");
}

TEST_F(ControllerTest, PausedTimerHoldsAndResumes) {
    Make();
    LevelEntry(1).isTimeBased = true;
    LevelEntry(1).Seconds = 30;
    Open(1);
    GameManager::Instance().PauseTimer();
    // Read after the pause, so the tick of the opening frame is already taken off.
    float held = gc->LevelTime;
    RunSeconds(3);
    EXPECT_EQ(gc->LevelTime, held);
    GameManager::Instance().ResumeTimer();
    RunSeconds(3);
    // Only "less than" is checked, so the test does not depend on which frame the resumed tick
    // falls in.
    EXPECT_LT(gc->LevelTime, held);
}

// Time based with neither minutes nor seconds set, so the countdown starts at 0. The first tick
// has to end the level there and show 00:00 instead of going below zero.
TEST_F(ControllerTest, ZeroLengthCountdownLosesAtItsFirstTickInsteadOfRunningNegative) {
    Make();
    LevelEntry(1).isTimeBased = true;
    Open(1);
    RunSeconds(3);
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
    EXPECT_EQ(TextOf(gc->Game_Elements.Timer_txt), "00:00");
}

// ------------------------------------------------------------ sandbox

TEST_F(ControllerTest, SandboxSetsUpNothingButStillAppliesTheSettings) {
    Make();
    // A countdown is configured on purpose, so that the missing GameTimer below is due to the
    // sandbox and not to an untimed level.
    LevelEntry(1).isTimeBased = true;
    LevelEntry(1).Seconds = 40;
    auto* mainFx = CreateGameObject("MainCam")->AddComponent<PostProcessVolume>();
    auto* actionFx = CreateGameObject("ActionCam")->AddComponent<PostProcessVolume>();
    // Both effects start disabled, so finding them enabled later shows that the saved setting was
    // applied.
    mainFx->SetEnabled(false);
    actionFx->SetEnabled(false);
    gc->effectMainCamera = mainFx;
    gc->effectActionCamera = actionFx;
    SaveData::Current().Sound = false;
    SaveData::Current().qualitysetting = 2;
    SaveData::Current().Postprocessing = true;
    GameManager::Instance().Sandbox = true;
    // A marker value: a normal opening of this level would replace it with 1, the number of its
    // objectives.
    GameManager::Instance().Objectives = 7;
    Open(1);

    EXPECT_EQ(GameManager::Instance().Objectives, 7);  // no objectives set up
    EXPECT_EQ(gc->FinishCount, 0);
    EXPECT_FALSE(gc->IsInvoking("GameTimer"));
    EXPECT_FALSE(Shown(gc->Players[0].PlayerObject));  // no spawning
    EXPECT_FALSE(Shown(gc->LevelEnd));
    EXPECT_TRUE(Shown(gc->Sandbox));
    // The sandbox text is written again in every frame, so whatever is put there in between lasts
    // only until the next Step.
    for (int frame = 0; frame < 3; ++frame) {
        gc->Game_Elements.InstructionText->text = "something else";
        Step();
        EXPECT_EQ(TextOf(gc->Game_Elements.InstructionText), "沙盒模式");
    }
    // Saved settings are mapped, not copied: Sound off becomes a paused listener, and quality
    // setting 2 becomes engine quality level 4.
    EXPECT_TRUE(AudioListener::pause());
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 4);
    EXPECT_TRUE(mainFx->enabled());
    EXPECT_TRUE(actionFx->enabled());
    // Make creates no object of this name, so it shows that the effect player is set up in the
    // sandbox too.
    EXPECT_NE(GameObject::Find("FX_AudioSource"), nullptr);
}

TEST_F(ControllerTest, NormalOpeningAppliesSavedSettingsAndObjective) {
    Make();
    auto* fx = CreateGameObject("MainCam")->AddComponent<PostProcessVolume>();
    gc->effectMainCamera = fx;
    SaveData::Current().qualitysetting = 0;
    SaveData::Current().Postprocessing = false;
    // Starts from the opposite state, so the opening has to unpause the listener itself for the
    // check below to pass.
    AudioListener::pause() = true;
    Open(2);
    EXPECT_FALSE(AudioListener::pause());
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_FALSE(fx->enabled());
    // Make gives each level one objective, and both the manager's counter and the controller's
    // FinishCount are filled from that list.
    EXPECT_EQ(GameManager::Instance().Objectives, 1);
    EXPECT_EQ(gc->FinishCount, 1);
    EXPECT_EQ(TextOf(gc->Game_Elements.InstructionText), "关卡 2");
    EXPECT_TRUE(Shown(LevelEntry(2).LevelObject));
    Step();  // destruction takes effect at the end of the frame
    // Opening a level destroys the objects of the other levels along with their spawn points, and
    // get() then returns null. Only the opened level keeps its own.
    EXPECT_FALSE(LevelEntry(1).LevelObject.get());
    EXPECT_FALSE(LevelEntry(3).LevelObject.get());
    EXPECT_FALSE(LevelEntry(1).PrimaryPlayer.SpawnPoint.get());
    EXPECT_TRUE(LevelEntry(2).PrimaryPlayer.SpawnPoint.get());
}

// ------------------------------------------------------------ instructions

TEST_F(ControllerTest, InstructionsReplaceLevelFirstThenSandBox) {
    struct Case {
        const char* instruction;
        const char* shown;
    };
    // LEVEL is replaced wherever it occurs in the text. SandBox is replaced only when there is no
    // LEVEL, which is why the second row keeps the word as it is.
    const Case cases[] = {
        {"LEVEL 3", "关卡 3"},
        {"LEVEL SandBox", "关卡 SandBox"},
        {"SandBox only", "沙盒模式 only"},
        {"LEVEL and LEVEL", "关卡 and 关卡"},
        {"nothing to replace", "nothing to replace"},
    };
    for (const Case& c : cases) {
        // Each row starts with a fresh engine and manager, so no text or controller is carried
        // over. Make has to come after the reset because it builds scene objects.
        Engine::Get().Reset();
        GameManager::ResetInstance();
        GameManager::Instance().Initialized = true;
        Make();
        LevelEntry(1).Objectives = {{nullptr, c.instruction}};
        Open(1);
        EXPECT_EQ(TextOf(gc->Game_Elements.InstructionText), c.shown) << c.instruction;
    }
}

TEST_F(ControllerTest, ObjectivesAreWorkedThroughInOrder) {
    Make();
    GameObject* first = Hidden("Finish1");
    GameObject* second = Hidden("Finish2");
    // Both finish objects start hidden. The opening shows only the first, and each completed task
    // hides the current one before the next takes over.
    LevelEntry(1).Objectives = {{first, "one"}, {second, "two"}};
    Open(1);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(TextOf(gc->Game_Elements.InstructionText), "one");
    GameManager::Instance().TaskComplete();  // one objective left: next one
    EXPECT_FALSE(first->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    EXPECT_EQ(TextOf(gc->Game_Elements.InstructionText), "two");
    // The log text tells the branches of TaskComplete apart: this one marks the move to the next
    // objective, "3333" below marks the win path.
    EXPECT_TRUE(Debug::Contains("winchech2222"));
    GameManager::Instance().TaskComplete();  // none left: the win path
    EXPECT_FALSE(second->activeSelf());
    EXPECT_TRUE(Debug::Contains("3333"));
}

// ------------------------------------------------------------ player slots

TEST_F(ControllerTest, InvalidPrimaryIndexIsLoggedAndSecondariesAreStillPlaced) {
    Make();
    AddSlots(3);
    Level_Data& l = LevelEntry(1);
    // Only slots 0 to 2 exist, so 5 is outside the list. The opening logs this and carries on with
    // the secondaries.
    l.PrimaryPlayer.PlayerIndex = 5;
    l.EnableSecondarySpawns = true;
    Transform* s1 = CreateGameObject("S1")->transform;
    s1->SetPosition({4, 0, 2});
    Transform* s2 = CreateGameObject("S2")->transform;
    s2->SetPosition({-3, 0, 7});
    // One entry for each outcome: 1 is placed, 5 repeats the primary index and is refused for that
    // reason although it is also out of range, and 9 is simply out of range.
    l.SecondaryPlayers = {{1, s1}, {5, s2}, {9, s2}};
    Open(1);
    EXPECT_TRUE(Debug::Contains("Player at Index->5 has not been assigned in the inspector !"));
    EXPECT_TRUE(Debug::Contains("Secondary player at Index->5 already specified as primary !"));
    EXPECT_TRUE(Debug::Contains("Player at Index->9 has not been assigned in the inspector !"));
    EXPECT_EQ(gc->Players[1].PlayerObject->transform->position(), (Vector3{4, 0, 2}));
    EXPECT_FALSE(gc->Players[1].PlayerObject->activeSelf());  // placed, not shown
}

TEST_F(ControllerTest, SessionStatusOnePlacesTheChosenSlot) {
    Make();
    AddSlots(3);
    LevelEntry(1).PrimaryPlayer.SpawnPoint->SetPosition({10, 0, -5});
    // CurrentPlayer counts from 1, so 3 means slot index 2, the value expected in
    // gc->currentPlayer below.
    GameManager::Instance().CurrentPlayer = 3;
    Open(1, 1);
    GameObject* chosen = gc->Players[2].PlayerObject.get();
    EXPECT_EQ(chosen->transform->position(), (Vector3{10, 0, -5}));
    EXPECT_TRUE(chosen->activeSelf());
    EXPECT_EQ(gc->PlayerMain.get(), chosen);
    EXPECT_EQ(gc->currentPlayer, 2);
    EXPECT_FALSE(gc->Players[0].PlayerObject->activeSelf());
    // Only the chosen slot's controls are visible and usable. The others are made transparent and
    // also stop blocking raycasts, since a transparent group could still catch touches.
    EXPECT_EQ(gc->Players[2].PlayerControls->alpha, 1.0f);
    EXPECT_TRUE(gc->Players[2].PlayerControls->interactable);
    EXPECT_EQ(gc->Players[0].PlayerControls->alpha, 0.0f);
    EXPECT_FALSE(gc->Players[0].PlayerControls->blocksRaycasts);
}

TEST_F(ControllerTest, SessionStatusZeroPlacesThePrimarySlot) {
    Make();
    AddSlots(2);
    LevelEntry(1).PrimaryPlayer.PlayerIndex = 1;
    // Would select slot 0 if it were used, while PrimaryPlayer.PlayerIndex selects slot 1. The two
    // rules therefore give different objects, and the check can tell which one applied.
    GameManager::Instance().CurrentPlayer = 1;
    Open(1, 0);
    EXPECT_EQ(gc->PlayerMain.get(), gc->Players[1].PlayerObject.get());
}

TEST_F(ControllerTest, SlotFaultsAreLoggedAndTheOpeningGoesOn) {
    struct Case {
        int slots;
        int currentPlayer;
        const char* log;
    };
    // The rows cover an empty list, a number above the two slots and a number below them.
    // CurrentPlayer counts from 1, so 0 is already out of range.
    const Case cases[] = {
        {0, 1, "No Players have been assigned in the inspector !"},
        {2, 5, "Player->5 has not been assigned in the inspector !"},
        {2, 0, "Player->0 has not been assigned in the inspector !"},
    };
    for (const Case& c : cases) {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        GameManager::Instance().Initialized = true;
        Debug::ClearLog();
        Make();
        AddSlots(c.slots);
        GameManager::Instance().CurrentPlayer = c.currentPlayer;
        Open(1, 1);
        EXPECT_TRUE(Debug::Contains(c.log)) << c.log;
        // The objective count is filled only if the opening went past the failed player placement.
        EXPECT_EQ(GameManager::Instance().Objectives, 1) << c.log;  // the rest went on
    }
}

TEST_F(ControllerTest, SwitchPlayerRefusesSlotsThatDoNotExist) {
    Make();
    AddSlots(2);
    Open(1);
    // Takes a slot index counted from 0, unlike CurrentPlayer. With two slots only 0 and 1 are
    // valid, and a refused index is repeated in the log.
    GameManager::Instance().SwitchPlayer(4, true);
    EXPECT_TRUE(Debug::Contains("Player at index-> 4 does not exist !"));
    GameManager::Instance().SwitchPlayer(-1, true);
    EXPECT_TRUE(Debug::Contains("Player at index-> -1 does not exist !"));
    // A valid index hides the old slot's object and shows the new one, and the two refused calls
    // before it do not get in the way.
    GameManager::Instance().SwitchPlayer(1, true);
    EXPECT_EQ(gc->currentPlayer, 1);
    EXPECT_FALSE(gc->Players[0].PlayerObject->activeSelf());
    EXPECT_TRUE(gc->Players[1].PlayerObject->activeSelf());
}

// ------------------------------------------------------------ bad configuration

TEST_F(ControllerTest, LevelWithoutObjectivesOrRewardsIsLoggedAndStillPlays) {
    Make();
    LevelEntry(1).Objectives.clear();
    LevelEntry(1).RewardLevels.clear();
    Open(1);
    // The opening logs "No Rewards" and the result logs "No rewards". Only the capital letter
    // separates the two messages, so keep it when editing either check.
    EXPECT_TRUE(Debug::Contains("No Objectives have been defined in the inspector !"));
    EXPECT_TRUE(Debug::Contains("No Rewards have been defined in the inspector !"));
    EXPECT_EQ(GameManager::Instance().Objectives, 0);
    // With an objective count of 0 the first TaskComplete goes straight to the win path.
    GameManager::Instance().TaskComplete();  // the win path, without rewards
    EXPECT_TRUE(Debug::Contains("No rewards have been defined in the inspector !"));
    RunSeconds(1);
    EXPECT_TRUE(Shown(gc->Game_Elements.LevelComplete));
}

TEST_F(ControllerTest, EmptyInstructionIsLoggedWithItsNumbers) {
    Make();
    // The second objective is the empty one. Both numbers in the message count from 1, giving
    // Level->2 and Objective->2, and it is logged at the opening, long before that objective's
    // turn.
    LevelEntry(2).Objectives = {{nullptr, "x"}, {nullptr, ""}};
    Open(2);
    // The text is compared letter by letter, spelling included, so it has to change together with
    // the controller's message.
    EXPECT_TRUE(Debug::Contains("Please write insctruction for Level->2 Objective->2 in the inspector !"));
}

TEST_F(ControllerTest, MissingSfxControllerStillGivesAnEffectPlayer) {
    Make();
    Object::Destroy(GameObject::Find("SFXController"));
    Step();
    Open(1);
    EXPECT_TRUE(Debug::Contains("SFXController"));
    ASSERT_NE(gc->FX_AudioSource.get(), nullptr);
    GameManager::Instance().TaskComplete();
    // Having an effect player is not enough; the win clip must really be played, and only once.
    EXPECT_EQ(Audio::CountPlays("win"), 1);
}

TEST_F(ControllerTest, LevelOutsideTheTableGoesBackToLevelSelection) {
    // Make builds levels 1 to 3. The values 0 and 4 lie just outside either end, the other two far
    // outside.
    for (int level : {0, 4, -2, 1000}) {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        GameManager::Instance().Initialized = true;
        // All rows expect the same message, so the log is emptied to make sure the one found below
        // belongs to this row.
        Debug::ClearLog();
        Make();
        // Fresh for each row. It must still be null after Open, which shows that no level object
        // was enabled even for a moment before the scene was left.
        GameObject* shown = nullptr;
        for (int n = 1; n <= 3; ++n)  // a level object shown by the opening would leave a trace
            LevelEntry(n).LevelObject->AddComponent<OnEnableProbe>()->shown = &shown;
        Open(level);  // the scene is left at the end of this frame
        EXPECT_TRUE(Debug::Contains("is not in the level table")) << level;
        EXPECT_EQ(shown, nullptr) << level;
        EXPECT_EQ(GameManager::Instance().Objectives, 0) << level;
        EXPECT_EQ(SceneManager::GetActiveScene().name, "LevelSelection") << level;
        // The controller goes away with its scene, so `gc` must not be used after this Open.
        EXPECT_EQ(ZUV_GameController::Instance(), nullptr) << level;
    }
}

// ------------------------------------------------------------ results

struct ResultCase {
    // Becomes part of the test's name through the lambda at the end of the suite, so it must be
    // unique and use only letters, digits and underscores.
    const char* name;
    bool win;
    int level;
    // Progress before the result. It goes up by one only when the level won is the saved one:
    // winning level 3 turns 3 into 4 but leaves 5 and 1 alone.
    int savedLevel;
    // Doublings left. A result with at least one left pays double and uses up one, so 3 becomes 2;
    // at 0 it stays 0.
    int doubleTimes;
    int lengthSeconds;  // countdown length configured (0: none)
    bool timeBased;
    float leftSeconds;  // time left when the result comes (timed levels)
    // Percent ranges of time left, each with its own rewards. A result outside every range pays
    // nothing and shows +0.
    std::vector<Reward_Data> windows;
    int gems;           // gems granted
    const char* label;  // the result label
    int doubleTimesAfter;
    int savedLevelAfter;
};

// Adds GetParam() to the controller fixture, so the rows can use Make, Open and LevelEntry.
class ResultTest : public ControllerTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultTest, PaysGemsShowsTheLabelAndSavesAtOnce) {
    const ResultCase& c = GetParam();
    // Four levels, because the rows play up to level 3. With three, a win there would be on the
    // last level and show the final screen instead of LevelComplete.
    Make(4);
    Level_Data& l = LevelEntry(c.level);
    l.RewardLevels = c.windows;
    l.isTimeBased = c.timeBased;
    l.Seconds = c.lengthSeconds;
    SaveData::Current().Level = c.savedLevel;
    SaveData::Current().Gems = 40;
    // Writes the starting values to the file first, so any difference read back later was saved by
    // the result itself.
    ZUV_SaveLoad::SaveProgress();
    SDKManager::GetInstance()->doubleTimes = c.doubleTimes;
    Open(c.level);
    // Has to follow Open, which sets LevelTime from the configured length. With 30 of 60 seconds
    // left the share is 50 percent: it misses the window 60 to 100 and hits 0 to 59.
    if (c.timeBased) gc->LevelTime = c.leftSeconds;
    // Keeps ticks from moving the time away from the row's value.
    gc->TimerPaused = true;
    if (c.win)
        GameManager::Instance().TaskComplete();
    else
        GameManager::Instance().GameLoose(1);

    EXPECT_EQ(SaveData::Current().Gems, 40 + c.gems);
    EXPECT_EQ(TextOf(c.win ? gc->RewardText_win : gc->RewardText_fail), c.label);
    EXPECT_EQ(SDKManager::GetInstance()->doubleTimes, c.doubleTimesAfter);
    EXPECT_EQ(SaveData::Current().Level, c.savedLevelAfter);
    // Whatever the result granted is already in the file.
    Json file = SavedFile();
    // The default of -1 makes a missing key fail instead of passing as a real value.
    EXPECT_EQ(file.value("Gems", -1), 40 + c.gems);
    EXPECT_EQ(file.value("Level", -1), c.savedLevelAfter);
    if (!c.win) {
        EXPECT_EQ(TextOf(gc->Game_Elements.GameOverText), "全军覆没");
    }
    // The gems are paid at once, but the result screen comes up after a delay, so the frames have
    // to run before it is checked.
    RunSeconds(2);
    EXPECT_TRUE(Shown(c.win ? gc->Game_Elements.LevelComplete : gc->Game_Elements.LevelFailed));
    EXPECT_EQ(Audio::CountPlays(c.win ? "win" : "lose"), 1);
}

// Matches any share of time left. The amount 10 does not set the payment: at level 3 it pays 300
// for a win, 150 for a loss, and twice that with a doubling.
const Reward_Data kOther{0, 100, {{RewardTypes::Other, 10}}};

// Values follow the field order of ResultCase. A level without a length counts as 0 percent left,
// so it misses a window of 1 to 100 but matches 0 to 0. A level with a length but no countdown
// counts as 100 percent and matches 100 to 100. Coins entries pay no gems.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultTest,
    ::testing::Values(
        ResultCase{"WonHighest", true, 3, 3, 0, 0, false, 0, {kOther}, 300, "+300", 0, 4},
        ResultCase{"WonDoubled", true, 3, 3, 3, 0, false, 0, {kOther}, 600, "+600", 2, 4},
        ResultCase{"WonAlreadyBeaten", true, 3, 5, 0, 0, false, 0, {kOther}, 300, "+300", 0, 5},
        ResultCase{"Lost", false, 3, 3, 0, 0, false, 0, {kOther}, 150, "+150", 0, 3},
        ResultCase{"LostDoubled", false, 3, 3, 1, 0, false, 0, {kOther}, 300, "+300", 0, 3},
        ResultCase{
            "CoinsOnly", true, 3, 3, 0, 0, false, 0, {{0, 100, {{RewardTypes::Coins, 50}}}}, 0, "+0", 0, 4},
        ResultCase{"NoLengthIsZeroPercent",
                   true,
                   2,
                   1,
                   0,
                   0,
                   false,
                   0,
                   {{1, 100, {{RewardTypes::Other, 1}}}},
                   0,
                   "+0",
                   0,
                   1},
        ResultCase{"NoLengthMatchesZero",
                   true,
                   2,
                   1,
                   0,
                   0,
                   false,
                   0,
                   {{0, 0, {{RewardTypes::Other, 1}}}},
                   200,
                   "+200",
                   0,
                   1},
        ResultCase{"LengthWithoutCountdownIsFull",
                   true,
                   2,
                   1,
                   0,
                   60,
                   false,
                   0,
                   {{100, 100, {{RewardTypes::Other, 1}}}},
                   200,
                   "+200",
                   0,
                   1},
        ResultCase{"HalfTimeMissesUpperWindow",
                   true,
                   2,
                   1,
                   0,
                   60,
                   true,
                   30,
                   {{60, 100, {{RewardTypes::Other, 1}}}},
                   0,
                   "+0",
                   0,
                   1},
        ResultCase{"HalfTimeHitsLowerWindow",
                   true,
                   2,
                   1,
                   0,
                   60,
                   true,
                   30,
                   {{0, 59, {{RewardTypes::Other, 1}}}},
                   200,
                   "+200",
                   0,
                   1},
        ResultCase{"TwoOtherEntries",
                   true,
                   3,
                   1,
                   0,
                   0,
                   false,
                   0,
                   {{0, 100, {{RewardTypes::Other, 1}, {RewardTypes::Other, 2}}}},
                   600,
                   "+300",
                   0,
                   1}),
    [](const ::testing::TestParamInfo<ResultCase>& i) { return std::string(i.param.name); });

TEST_F(ControllerTest, ResultLogsItsRewardLines) {
    Make();
    LevelEntry(1).RewardLevels = {{0, 100, {{RewardTypes::Coins, 50}, {RewardTypes::Other, 70}}}};
    Open(1);
    GameManager::Instance().TaskComplete();
    EXPECT_TRUE(Debug::Contains("Reward # 0-> 50 Coins"));
    EXPECT_TRUE(Debug::Contains("Reward # 1-> 70 Other"));
    // Only the Other entry pays gems, and level 1 makes that 100, whatever the configured 70 says.
    // The run of spaces is part of the logged text.
    EXPECT_TRUE(Debug::Contains("游戏胜利结算获得的宝石数量     100"));
    RunSeconds(2);
    EXPECT_TRUE(Debug::Contains("结算插屏！"));
}

TEST_F(ControllerTest, WinningTheLastLevelShowsTheFinalScreen) {
    // Three entries make level 3 the last one, which swaps the usual win screen for the final one.
    Make(3);
    SaveData::Current().Level = 3;
    Open(3);
    GameManager::Instance().TaskComplete();
    RunSeconds(1);
    EXPECT_TRUE(Shown(gc->Game_Elements.FinalComplete));
    EXPECT_FALSE(Shown(gc->Game_Elements.LevelComplete));
    EXPECT_EQ(SaveData::Current().Level, 4);  // no upper bound
}

TEST_F(ControllerTest, SecondLossReportRunsTheFailurePathOnce) {
    Make();
    Open(1);
    GameManager::Instance().GameLoose(1);
    GameManager::Instance().GameLoose(1);
    // This text is logged once per run of the failure path, so a count of 1 shows that the second
    // report stopped early.
    EXPECT_EQ(Debug::Count("winchech"), 1);
    EXPECT_TRUE(Debug::Contains("Game loose being called multiple times !"));
    // 50 gems is one loss at level 1; paying both reports would give 100.
    EXPECT_EQ(SaveData::Current().Gems, 50);
}

TEST_F(ControllerTest, MissingLossReasonIsLogged) {
    Make();
    // Leaves only reason 0, so reason 1 has no text and the reason panel must stay hidden.
    gc->States.resize(1);
    Open(1);
    GameManager::Instance().GameLoose(1);
    EXPECT_TRUE(Debug::Contains("Game over reason for index 1 does not exist !"));
    EXPECT_FALSE(Shown(gc->Game_Elements.ReasonObject));
}

// ------------------------------------------------------------ buttons

TEST_F(ControllerTest, NextLevelOnTheLastLevelOnlyRequestsItsAd) {
    Make(3);
    // Logging is switched on so that the ad request leaves a trace the test can look for.
    AdScheduler::Instance()->isLog = true;
    Open(3);
    gc->NextLevel();
    EXPECT_TRUE(Debug::Contains("nat"));
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 3);
    EXPECT_FALSE(SceneManager::LoadPending());
    EXPECT_FALSE(Shown(gc->Game_Elements.LoadingScreen));
}

TEST_F(ControllerTest, ButtonsLoadTheirScenes) {
    struct Case {
        const char* name;
        bool sandbox;
        std::function<void(ZUV_GameController&)> press;
        const char* scene;
        int levelAfter;
        bool sandboxAfter;
    };
    // Next level raises CurrentLevel from 1 to 2. The main menu button clears the sandbox flag,
    // while level selection from the sandbox also ends in the main menu but keeps the flag.
    const Case cases[] = {
        {"next", false, [](ZUV_GameController& c) { c.NextLevel(); }, "GamePlay", 2, false},
        {"menu", true, [](ZUV_GameController& c) { c.MainMenu(); }, "MainMenu", 1, false},
        {"selection", false, [](ZUV_GameController& c) { c.LevelSelection(); }, "LevelSelection", 1, false},
        {"selection from sandbox", true, [](ZUV_GameController& c) { c.LevelSelection(); }, "MainMenu", 1,
         true},
        {"shop", false, [](ZUV_GameController& c) { c.LoadPlayerShop(); }, "PlayerSelection", 1, false},
    };
    for (const Case& c : cases) {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        GameManager::Instance().Initialized = true;
        // The buttons pressed here involve ads, so the ad singletons are created again after the
        // engine reset.
        CreateAdSingletons();
        Make();
        gc->PreviousScene = Scenes::MainMenu;
        gc->NextScene = Scenes::GamePlay;
        GameManager::Instance().Sandbox = c.sandbox;
        Open(1);
        c.press(*gc);
        // Pressing a button only requests the load; the active scene changes in the Step below.
        // The manager's values are therefore checked while the request is still pending.
        EXPECT_TRUE(SceneManager::LoadPending()) << c.name;
        EXPECT_EQ(GameManager::Instance().CurrentLevel, c.levelAfter) << c.name;
        EXPECT_EQ(GameManager::Instance().Sandbox, c.sandboxAfter) << c.name;
        Step();
        EXPECT_EQ(SceneManager::GetActiveScene().name, c.scene) << c.name;
    }
}

TEST_F(ControllerTest, RewardedOffersPayThroughTheDispatcher) {
    Make();
    Open(2);
    SaveData::Current().Gems = 0;
    gc->ThreeTimesDouble();
    EXPECT_EQ(SDKManager::GetInstance()->doubleTimes, 3);
    // The controller is never handed this object and has to find it itself, so it must exist
    // before the call that hides it.
    GameObject* addfree = CreateGameObject("addfree");
    gc->FreeAddGemByAD();
    // No frame runs between the call and the check: the reward is paid and saved before
    // FreeAddGemByAD returns.
    EXPECT_EQ(SaveData::Current().Gems, 200);
    EXPECT_EQ(SavedFile().value("Gems", -1), 200);
    EXPECT_FALSE(addfree->activeSelf());
    gc->ZhiYuan();
    EXPECT_TRUE(SDKManager::GetInstance()->Zhiyuan);
    EXPECT_TRUE(Shown(gc->Game_Elements.LoadingScreen));
}

TEST_F(ControllerTest, PauseStopsTimeAndResumeKeepsSoundOff) {
    Make();
    Open(1);
    gc->PauseGame();
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(AudioListener::pause());
    EXPECT_TRUE(Debug::Contains("暂停界面插屏！"));
    gc->ResumeGame();
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(AudioListener::pause());
    // Resuming restores the saved sound setting instead of simply unpausing, so with Sound off the
    // listener stays paused while time runs again.
    SaveData::Current().Sound = false;
    gc->PauseGame();
    gc->ResumeGame();
    EXPECT_TRUE(AudioListener::pause());
}

}  // namespace
}  // namespace level_test
