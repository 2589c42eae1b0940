// A fair fight is even: the demo mix against its own mirror image wins about
// as often on either side of the field, and a seed still names one battle.
#include <string>

#include "engine/core/time.h"
#include "game/battle/register_battle.h"
#include "game/scenes/battle_test_scene.h"
#include "tests/game/battle/battle_fixture.h"

namespace battle_test {
namespace {

class FairnessTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        RegisterBattleTestScene();
    }
    void TearDown() override {
        SetBattleTestUnits(0);
        BattleFixture::TearDown();
    }
    // Plays the mirror battle of `perTeam` a side: 0 team A won, 1 team B, -1 neither.
    static int Mirror(int perTeam, uint64_t seed, std::string* dump = nullptr) {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        Random::InitState(seed);
        SetBattleTestUnits(perTeam);
        if (!SceneManager::LoadSceneNow(kBattleTestScene)) return -1;
        constexpr float frame = 1.0f / 30.0f;
        Step(1, frame);
        NPCManager* m = NPCManager::Instance();
        m->StartBattle();
        const double start = Time::time();
        while (m->TeamACount > 0 && m->TeamBCount > 0 && !m->BattleDrawn && Time::time() - start < 600)
            Step(1, frame);
        if (dump) *dump = DumpBattle().dump();
        if (m->BattleDrawn || (m->TeamACount == 0) == (m->TeamBCount == 0)) return -1;
        return m->TeamBCount == 0 ? 0 : 1;
    }
};

// Starting one team's units before the other's gave that order's second team
// every mirror battle; over many seeds now each team takes a fair share.
TEST_F(FairnessTest, MirrorBattlesSplitTheWins) {
    int wins[2] = {0, 0};
    constexpr int kSeeds = 16;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        int w = Mirror(60, static_cast<uint64_t>(seed));
        if (w >= 0) wins[w] += 1;
    }
    EXPECT_GE(wins[0], kSeeds / 4) << "team A " << wins[0] << ", team B " << wins[1];
    EXPECT_GE(wins[1], kSeeds / 4) << "team A " << wins[0] << ", team B " << wins[1];
}

TEST_F(FairnessTest, TheSameSeedPlaysTheSameBattle) {
    for (uint64_t seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        std::string first, second;
        int a = Mirror(12, seed, &first);
        int b = Mirror(12, seed, &second);
        EXPECT_EQ(a, b);
        EXPECT_EQ(first, second);
    }
}

}  // namespace
}  // namespace battle_test
