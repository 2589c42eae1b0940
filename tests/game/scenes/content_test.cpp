// Level content and the graphics settings.
#include "level_fixture.h"

namespace level_test {
namespace {

class ContentTest : public LevelTest {};

TEST_F(ContentTest, ShippedLevelsAreComplete) {
    LevelSetContent set = LoadLevelSetContent();
    EXPECT_EQ(set.PlayableLevels, 20);
    ASSERT_EQ(set.States.size(), 2u);
    // Starts below zero so that level 1 passes even with an army worth 0; from level 2 on the
    // value must strictly rise.
    int previousValue = -1;
    for (int n = 1; n <= set.PlayableLevels; ++n) {
        // Cleared per level, so an entry found below belongs to loading level n.
        Debug::ClearLog();
        LevelContent l = LoadLevelContent(n);
        ASSERT_TRUE(l.found) << n;
        // The streamed message is evaluated only when the check fails, so Entries()[0] is not read
        // from an empty log.
        EXPECT_TRUE(Debug::Entries().empty()) << n << ": " << Debug::Entries()[0].text;
        EXPECT_GT(l.cash, 0) << n;
        EXPECT_GT(l.unitCap, 0) << n;
        // An ASSERT, because the next line indexes element 0.
        ASSERT_EQ(l.instructions.size(), 1u) << n;
        EXPECT_NE(l.instructions[0].find("LEVEL"), std::string::npos) << n;
        EXPECT_TRUE(l.giveReward) << n;
        // One Other entry in any window is enough; the windows are not checked one by one.
        bool other = false;
        for (const Reward_Data& r : l.rewardLevels)
            for (const Reward_Info& i : r.RewardInfo) other = other || i.RewardType == RewardTypes::Other;
        EXPECT_TRUE(other) << n;
        int value = 0;
        for (const LevelUnit& u : l.teamB) {
            auto meta = GameMeta::GetCharacterMeta(u.id, u.upgrade);
            ASSERT_TRUE(meta) << n;
            EXPECT_NE(Resources::LoadPrefab("Army/" + std::to_string(u.id) + "/" + std::to_string(u.id)),
                      nullptr);
            EXPECT_LT(u.position.x, -5.0f) << n;  // on team B's side
            value += meta->CharacterAttributes->CoinsPrice;
        }
        EXPECT_GT(value, previousValue) << "level " << n << " brings no stronger army";
        previousValue = value;
    }
}

TEST_F(ContentTest, BadLevelAssetsNeverCrashAndKeepDefaults) {
    struct Case {
        const char* json;
        int cash, cap, units, objectives;
    };
    // Each text parses as JSON; what varies is its types and values. In the fourth, four teamB
    // entries give one unit, the last being the only one with both an id and a position. In the
    // fifth, three malformed objectives still give three instructions.
    const Case cases[] = {
        {"[]", 0, 0, 0, 0},
        {"{}", 0, 0, 0, 0},
        {R"({"cash": "lots", "unitCap": -4, "teamB": 7})", 0, 0, 0, 0},
        {R"({"cash": 10, "teamB": [{"id": 7}, {"position": [1,2,3]}, 5, {"id": 0, "position": [-9,0,1]}]})",
         10, 0, 1, 0},
        {R"({"objectives": [{"instruction": 3}, "x", {}], "rewardLevels": {"MinTime": 0}})", 0, 0, 0, 3},
        {R"({"minutes": -1, "seconds": 99999999, "rewardLevels": [{"RewardInfo": [{"RewardType": 9}]}]})", 0,
         0, 0, 0},
    };
    for (const Case& c : cases) {
        Json doc;
        ASSERT_TRUE(ParseJson(c.json, doc)) << c.json;
        LevelContent l = LevelContentFromJson(doc, 9);
        EXPECT_EQ(l.cash, c.cash) << c.json;
        EXPECT_EQ(l.unitCap, c.cap) << c.json;
        EXPECT_EQ(static_cast<int>(l.teamB.size()), c.units) << c.json;
        EXPECT_EQ(static_cast<int>(l.instructions.size()), c.objectives) << c.json;
        // Minutes of -1 and seconds of 99999999 must both come out non-negative; no upper limit is
        // checked here.
        EXPECT_GE(l.minutes, 0);
        EXPECT_GE(l.seconds, 0);
        for (const Reward_Data& r : l.rewardLevels)
            for (const Reward_Info& i : r.RewardInfo)
                EXPECT_TRUE(i.RewardType == RewardTypes::Coins || i.RewardType == RewardTypes::Other);
    }
    // 5000 units test the cap on army size: at most 200 may be kept.
    Json huge = {{"teamB", Json::array()}};
    for (int i = 0; i < 5000; ++i) huge["teamB"].push_back({{"id", 7}, {"position", {-10, 0, 0}}});
    EXPECT_LE(LevelContentFromJson(huge, 9).teamB.size(), 200u);
}

TEST_F(ContentTest, QualityStepsMapToEngineLevels) {
    struct Case {
        int step;
        int level;  // -1: left as it was
    };
    const Case cases[] = {{0, 0}, {1, 2}, {2, 4}, {3, -1}, {-1, -1}, {1000, -1}};
    GraphicsSettings* gs = CreateGameObject("Settings")->AddComponent<GraphicsSettings>();
    for (const Case& c : cases) {
        // Level 3 is set again before each call because no valid step maps to it (they give 0, 2
        // and 4), so an unchanged level can be told from an applied one.
        QualitySettings::SetQualityLevel(3);
        gs->value(c.step);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), c.level < 0 ? 3 : c.level) << c.step;
    }
}

TEST_F(ContentTest, SlidersAndSwitchesSaveWithoutApplying) {
    GraphicsSettings* gs = CreateGameObject("Settings")->AddComponent<GraphicsSettings>();
    auto* slider = CreateGameObject("Slider")->AddComponent<Slider>();
    slider->SetMaxValue(2);
    slider->SetValue(1.9f);
    QualitySettings::SetQualityLevel(5);
    // Step 1 maps to engine level 2; rounding 1.9 up to step 2 would give level 4.
    gs->value(slider);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);  // 1.9 counts as step 1

    QualitySettings::SetQualityLevel(5);
    gs->SaveQuality(slider);
    EXPECT_EQ(SaveData::Current().qualitysetting, 1);
    EXPECT_EQ(SavedFile().value("qualitysetting", -1), 1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);  // applied only when a scene opens

    // Differs from the slider's 1.9 and from the 1 in the file, so reading 2 proves the value came
    // from SaveData in memory.
    SaveData::Current().qualitysetting = 2;
    gs->SetSliderValueToLastTime(slider);
    EXPECT_EQ(slider->value(), 2.0f);
    // Takes an engine level directly: 1 gives level 1, where value(1) would give level 2.
    gs->ChangeQuality(1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);

    auto* toggle = CreateGameObject("Toggle")->AddComponent<Toggle>();
    SaveData::Current().Postprocessing = false;
    // Toggle copies the saved flag to the control; ToggleChange goes the other way and also writes
    // the file.
    gs->Toggle(toggle);
    EXPECT_FALSE(toggle->isOn());
    toggle->SetIsOn(true);
    gs->ToggleChange(toggle);
    EXPECT_TRUE(SaveData::Current().Postprocessing);
    EXPECT_TRUE(SavedFile().value("Postprocessing", false));
    // Missing controls are refused quietly.
    gs->value(static_cast<Slider*>(nullptr));
    gs->SaveQuality(nullptr);
    gs->ToggleChange(nullptr);
    // Converting NaN to an integer is undefined in C++, so it needs a defined step of its own.
    EXPECT_EQ(GraphicsSettings::StepOfSlider(std::nanf("")), 0);
}

}  // namespace
}  // namespace level_test
