// Level buttons: their order, which of them can be tapped, and panels whose
// buttons are badly named or too few.
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/resources.h"
#include "frontend_fixture.h"
#include "game/session/zuv_level_selection.h"

namespace frontend_test {
namespace {

using game::ZUV_LevelSelection;

// The expected count is the smaller of savedLevel and playable when locked is set, and playable
// alone when it is not: {8, true, 6} gives 6, {2, false, 6} gives 6 and {0, true, 6} gives 0.
struct UnlockCase {
    int savedLevel;
    bool locked;
    int playable;
    int expectInteractable;  // buttons 1..n interactable, the rest not
};

class LevelUnlockTest : public FrontEndTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(LevelUnlockTest, ButtonsUpToTheReachedAndPlayableLevelCanBeTapped) {
    const UnlockCase c = GetParam();
    StartSession(c.savedLevel, 0);
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("LevelSelection"));
    ZUV_LevelSelection* select = ZUV_LevelSelection::Instance();
    ASSERT_NE(select, nullptr);
    // Both fields are overwritten after the scene is built but before its next frame, so the step
    // below has to turn them into button states.
    select->Locked = c.locked;
    select->PlayableLevels = c.playable;
    Step();
    ASSERT_EQ(select->LevelButtons.size(), static_cast<size_t>(game::kLevelButtonCount));
    for (size_t i = 0; i < select->LevelButtons.size(); ++i) {
        engine::Button* b = select->LevelButtons[i].get();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->gameObject->name, std::to_string(i + 1));
        // i counts from 0 and the names from 1: with 3 expected, indices 0 to 2 are interactable,
        // which are buttons 1 to 3.
        EXPECT_EQ(b->interactable, static_cast<int>(i) < c.expectInteractable) << "button " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelUnlockTest,
                         ::testing::Values(UnlockCase{3, true, 20, 3}, UnlockCase{8, true, 6, 6},
                                           UnlockCase{1, true, 6, 1}, UnlockCase{2, false, 6, 6},
                                           UnlockCase{25, true, 20, 20}, UnlockCase{0, true, 6, 0}));

TEST_F(FrontEndTest, ALockedButtonCannotStartItsLevel) {
    StartSession(2, 0);
    Open("LevelSelection");
    Tap("5");
    // Whether the tap landed does not matter; what counts is that no session was started and no
    // scene load was queued.
    EXPECT_EQ(game::GameManager::Instance().SessionStatus, 0);
    EXPECT_FALSE(engine::SceneManager::LoadPending());
}

// A level selection over a hand-made panel whose buttons carry these names.
class HandMadePanel : public FrontEndTest {
protected:
    ZUV_LevelSelection* Build(const std::vector<std::string>& names, int playable = 6) {
        // Saved level 20 lies above the default of 6 playable levels, so saved progress is not
        // what limits a button here.
        StartSession(20, 0);
        engine::GameObject* panel = engine::CreateGameObject("LevelsPanel");
        for (const std::string& n : names)
            engine::CreateGameObject(n, panel->transform)->AddComponent<engine::Button>();
        // A button on the panel itself is not one of its level buttons.
        panel->AddComponent<engine::Button>();
        engine::GameObject* obj = engine::CreateGameObject("LevelSelection");
        // The object stays inactive until the panel, the count and the next scene are set, because
        // a component added to an active object can wake at once and would then find no
        // LevelsPanel.
        obj->SetActive(false);
        auto* s = obj->AddComponent<ZUV_LevelSelection>();
        s->LevelsPanel = panel;
        s->PlayableLevels = playable;
        s->NextScene = game::Scenes::GamePlay;
        obj->SetActive(true);
        Step();
        return s;
    }
    static int LevelStartedBy(engine::Button* b) {
        // -1 stands for "no level started": a button without a level leaves it in place, a wired
        // one overwrites it with its own number.
        game::GameManager::Instance().CurrentLevel = -1;
        b->Press();
        return game::GameManager::Instance().CurrentLevel;
    }
};

TEST_F(HandMadePanel, ButtonsAreSortedByTheNumberInTheirNames) {
    ZUV_LevelSelection* s = Build({"3", "1", "2"});
    ASSERT_EQ(s->LevelButtons.size(), 3u);
    for (int level = 1; level <= 3; ++level) {
        engine::Button* b = s->LevelButtons[static_cast<size_t>(level - 1)].get();
        EXPECT_EQ(b->gameObject->name, std::to_string(level));
        EXPECT_EQ(LevelStartedBy(b), level);
    }
}

TEST_F(HandMadePanel, ABadlyNamedButtonIsSkippedWithAnErrorAndTheOthersStillWork) {
    ZUV_LevelSelection* s = Build({"2", "Back", "1", "3.5"});
    EXPECT_TRUE(engine::Debug::Contains("level button 'Back' is not named with a whole number"));
    EXPECT_TRUE(engine::Debug::Contains("level button '3.5' is not named with a whole number"));
    // Of the four names only "2" and "1" parse; sorted, they sit at indices 0 and 1 and start
    // levels 1 and 2.
    ASSERT_EQ(s->LevelButtons.size(), 2u);
    EXPECT_EQ(s->LevelButtons[0]->gameObject->name, "1");
    EXPECT_EQ(LevelStartedBy(s->LevelButtons[0].get()), 1);
    EXPECT_EQ(LevelStartedBy(s->LevelButtons[1].get()), 2);
    // The skipped button starts nothing.
    engine::Button* back = Find("Back")->GetComponent<engine::Button>();
    EXPECT_EQ(LevelStartedBy(back), -1);
}

TEST_F(HandMadePanel, TooFewButtonsAreLoggedAndTheRestWork) {
    ZUV_LevelSelection* s = Build({"1", "2", "3"}, 6);
    EXPECT_TRUE(engine::Debug::Contains("3 level buttons for 6 playable levels"));
    ASSERT_EQ(s->LevelButtons.size(), 3u);
    // Both limits, 20 saved and 6 playable, lie above 3, so none of the existing buttons may be
    // locked.
    for (auto& b : s->LevelButtons) EXPECT_TRUE(b->interactable);
    EXPECT_EQ(LevelStartedBy(s->LevelButtons[2].get()), 3);
}

TEST_F(FrontEndTest, NoLevelsPanelIsAConfigurationErrorNotACrash) {
    StartSession(1, 0);
    auto* s = engine::CreateGameObject("LevelSelection")->AddComponent<ZUV_LevelSelection>();
    Step();
    EXPECT_TRUE(engine::Debug::Contains("no LevelsPanel assigned in the inspector !"));
    EXPECT_TRUE(s->LevelButtons.empty());
}

// The parser is static, so no engine or scene is set up. It takes an optional sign and leading
// zeros over the whole int range, and refuses empty text, spaces, fractions, exponents, digits
// outside ASCII and numbers that overflow.
TEST(LevelNumber, OnlyWholeNumbersAreLevelNumbers) {
    struct Case {
        const char* name;
        bool ok;
        int value;
    };
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit in
    // an int, so negating it would give a wider type.
    const Case cases[] = {
        {"7", true, 7},
        {"007", true, 7},
        {"+3", true, 3},
        {"-2", true, -2},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"3.5", false, 0},
        {" 3", false, 0},
        {"3 ", false, 0},
        {"Level1", false, 0},
        {"1e3", false, 0},
        {"١", false, 0},
    };
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(ZUV_LevelSelection::ParseLevelNumber(c.name, v), c.ok) << '"' << c.name << '"';
        // The value is compared only after a success; what v holds after a refusal is left open.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.name;
        }
    }
}

TEST_F(FrontEndTest, OnlyTheFirstLevelSelectionIsTheInstance) {
    auto* first = engine::CreateGameObject("A")->AddComponent<ZUV_LevelSelection>();
    engine::CreateGameObject("B")->AddComponent<ZUV_LevelSelection>();
    EXPECT_EQ(ZUV_LevelSelection::Instance(), first);
    // The second component is still alive at this point, yet it does not inherit the role:
    // Instance() is null once the first is destroyed.
    engine::Object::Destroy(first->gameObject);
    EXPECT_EQ(ZUV_LevelSelection::Instance(), nullptr);
}

// A mod with more levels than one page holds: the selection opens on the page
// of the level the player has reached, and its buttons start their levels.
TEST_F(FrontEndTest, ModdedLevelsPastTheFirstPageOpenOnThePageReached) {
    const std::filesystem::path mod = dir / "mods" / "more" / "Levels";
    std::filesystem::create_directories(mod);
    const std::filesystem::path content = ARMYBATTLE_CONTENT_DIR;
    engine::Json set;
    {
        std::ifstream in(content / "Levels/Levels.json");
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_TRUE(engine::ParseJson(text.str(), set));
    }
    // Only the count changes; the other fields of the mod's table stay as in the game's own
    // content.
    set["PlayableLevels"] = 27;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // LoadMods runs.
    std::ofstream(mod / "Levels.json") << set.dump(1);
    for (int n = 21; n <= 27; ++n)
        std::filesystem::copy_file(content / "Levels/Level_20.json",
                                   mod / ("Level_" + std::to_string(n) + ".json"));
    engine::Resources::LoadMods((dir / "mods").string(), false);
    // Anything cached from the plain content is dropped, so the next read can find the mod's
    // files.
    engine::Resources::ClearCache();
    // Mods and cache outlive a single test, so they are cleared in a destructor, which also runs
    // when an ASSERT below returns early.
    struct ClearOnExit {
        ~ClearOnExit() {
            engine::Resources::ClearMods();
            engine::Resources::ClearCache();
        }
    } clear;

    StartSession(24, 0);
    Open("LevelSelection");
    ZUV_LevelSelection* select = ZUV_LevelSelection::Instance();
    ASSERT_NE(select, nullptr);
    // The list covers all pages, hidden ones included, so index 23 is level 24 whichever page is
    // open.
    ASSERT_EQ(select->LevelButtons.size(), 27u);
    EXPECT_FALSE(Shown("1"));
    EXPECT_TRUE(Shown("24"));
    EXPECT_TRUE(Shown("27"));
    EXPECT_TRUE(select->LevelButtons[23].get()->interactable);
    EXPECT_FALSE(select->LevelButtons[24].get()->interactable) << "level 25 is not reached yet";

    // To the first page and back; then the button plays its own level.
    ASSERT_TRUE(Tap("PreviousPage"));
    EXPECT_TRUE(Shown("3"));
    EXPECT_FALSE(Shown("24"));
    ASSERT_TRUE(Tap("NextPage"));
    ASSERT_TRUE(Tap("24"));
    // The button keeps its own level after paging away and back; it does not start a level by its
    // position on the page.
    EXPECT_EQ(game::GameManager::Instance().CurrentLevel, 24);
}

}  // namespace
}  // namespace frontend_test
