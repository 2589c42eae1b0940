/*
 * Checks how the character catalogue and the player's saved roster stay in step. The tests swap in
 * small made-up catalogues, or keep the shipped one, run the sync, then read back the save record,
 * the save file and the log. Saved entries line up with catalogue rows by position, regular rows
 * first and epic rows after them, and this is why the last test pins the shipped file's row order
 * as well as its prices.
 */
#include "engine/core/json.h"
#include "progress_fixture.h"

using game::CharacterTypes;
using game::GameMeta;
using game::SaveData;
using progress_test::UseCatalogue;

TEST_F(ProgressTest, RosterSyncFillsOnceAndAppendsOnlyNewEpicRows) {
    UseCatalogue(29, 5);
    GameMeta::InitializeMetaList();
    auto& s = SaveData::Current();
    ASSERT_EQ(s.CharacterIDs.size(), 29u);
    ASSERT_EQ(s.EpicCharacters.size(), 5u);
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(s.CharacterIDs[static_cast<size_t>(i)], game::CharacterIdentification(i, 0));
    // Epic ids carry on from the regular rows: with 29 of those, k = 4 gives id 33.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s.EpicCharacters[static_cast<size_t>(k)], game::EpicCharacterInfo(29 + k, false));
    EXPECT_TRUE(std::filesystem::exists(SavePath()));

    // With the file gone, finding it again proves that the second sync wrote it.
    std::filesystem::remove(SavePath());
    GameMeta::InitializeMetaList();  // nothing to add, still saves
    EXPECT_EQ(s.CharacterIDs.size(), 29u);
    EXPECT_EQ(s.EpicCharacters.size(), 5u);
    EXPECT_TRUE(std::filesystem::exists(SavePath()));

    // Progress set before the catalogue grows; the sync must append without resetting these
    // entries.
    s.CharacterIDs[3].UpgradeID = 4;
    s.EpicCharacters[1].Unlock = true;
    UseCatalogue(29, 6);
    GameMeta::InitializeMetaList();
    ASSERT_EQ(s.EpicCharacters.size(), 6u);
    EXPECT_EQ(s.EpicCharacters[5], game::EpicCharacterInfo(34, false));
    EXPECT_EQ(s.CharacterIDs[3].UpgradeID, 4);
    EXPECT_TRUE(s.EpicCharacters[1].Unlock);
    EXPECT_EQ(s.CharacterIDs.size(), 29u);
}

TEST_F(ProgressTest, CharacterMetaBoundsAndUpgradeAvailability) {
    UseCatalogue(29, 5);
    GameMeta::InitializeMetaList();
    EXPECT_EQ(GameMeta::GetCharacterMeta(0, 5), nullptr);
    EXPECT_EQ(GameMeta::GetCharacterMeta(-1, 0), nullptr);
    // 29 + 5 rows give ids 0 to 33, so 34 is the first one past the end.
    EXPECT_EQ(GameMeta::GetCharacterMeta(34, 0), nullptr);
    auto top = GameMeta::GetCharacterMeta(0, 4);
    ASSERT_NE(top, nullptr);
    // The attributes are compared by address: the result points into the catalogue's own row
    // instead of holding a copy.
    EXPECT_EQ(top->CharacterAttributes, &GameMeta::GetMetaList()[0].CharacterAttributes[4]);
    EXPECT_NE(GameMeta::GetCharacterMeta(0, 4), top);  // a new object every call

    // Level 3 can still go to 4, the last level. Id 29 is the first epic row, and 99 and -1 are in
    // no list.
    struct Case {
        int id;
        int level;
        bool available;
    } cases[] = {{0, 0, true}, {5, 3, true}, {5, 4, false}, {29, 0, false}, {99, 0, false}, {-1, 0, false}};
    for (auto& c : cases) {
        // Only the 29 regular ids have a saved entry to set; the others would index outside the
        // list.
        if (c.id >= 0 && c.id < 29)
            SaveData::Current().CharacterIDs[static_cast<size_t>(c.id)].UpgradeID = c.level;
        EXPECT_EQ(GameMeta::IsUpgradeAvailable(c.id), c.available) << c.id << " at " << c.level;
    }
}

TEST_F(ProgressTest, MissingCatalogueIsEmptyAndSyncOnlySaves) {
    engine::Resources::SetContentDir((dir / "no-content").string());
    GameMeta::ResetForTests();
    EXPECT_TRUE(GameMeta::GetMetaList().empty());
    EXPECT_EQ(GameMeta::GetCharacterMeta(0, 0), nullptr);
    GameMeta::InitializeMetaList();
    EXPECT_TRUE(SaveData::Current().CharacterIDs.empty());
    EXPECT_TRUE(std::filesystem::exists(SavePath()));
    // A missing catalogue is a quiet case, with no log line naming it.
    EXPECT_FALSE(engine::Debug::Contains("GameMeta"));
}

// The shipped catalogue keeps the layout the game relies on.
TEST_F(ProgressTest, ShippedCatalogueFollowsTheLayoutRules) {
    const auto& rows = GameMeta::GetMetaList();
    ASSERT_GE(rows.size(), 35u);
    bool sawGiant = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        bool epic = r.CharacterType == CharacterTypes::Epic;
        // Holds both ways: no epic row before 29 and no regular row from 29 on.
        EXPECT_EQ(epic, i >= 29) << "row " << i << " " << r.CharacterName;
        EXPECT_EQ(r.CharacterAttributes.size(), 5u) << r.CharacterName;
        EXPECT_FALSE(r.CharacterName.empty());
        sawGiant |= r.CharacterName == "Giant" && !epic;
        for (size_t l = 0; l < r.CharacterAttributes.size(); ++l) {
            const auto& a = r.CharacterAttributes[l];
            EXPECT_EQ(static_cast<size_t>(a.UpgradeLevel), l);
            EXPECT_GT(a.Health, 0);
            EXPECT_GT(a.CoinsPrice, 0);
            if (l > 0) {
                const auto& p = r.CharacterAttributes[l - 1];
                EXPECT_GE(a.Health, p.Health) << r.CharacterName;
                EXPECT_GE(a.Damage, p.Damage) << r.CharacterName;
                EXPECT_GE(a.CoinsPrice, p.CoinsPrice) << r.CharacterName;
                // Regular rows need a strictly rising gem price, while epic rows are exempt and
                // use level 0 for the unlock price.
                if (!epic) {
                    EXPECT_GT(a.GemsPrice, p.GemsPrice) << r.CharacterName;
                }
            }
        }
        if (epic) {
            EXPECT_GT(r.CharacterAttributes[0].GemsPrice, 0) << "epic unlock price of " << r.CharacterName;
        }
    }
    EXPECT_TRUE(sawGiant);
}
