/*
 * Plays unit placement and removal through simulated pointer touches in a small scene built in
 * code. A test adjusts the spawner's tables or the session, calls Open so that Start runs, picks a
 * unit and touches world points. Results are read back from the price and member texts, the hint
 * object and the children of the two team objects. Tables and flags that Start reads must be set
 * before Open, while picks can change at any time after it.
 */
#include <gtest/gtest.h>

#include "../../support/battle_install.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/ads/sdk_manager.h"
#include "game/army/npc_spawner.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_movement.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/register_battle.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"

using namespace engine;
using namespace game;

namespace {
constexpr float kFrame = 1 / 60.0f;

// Catalogue rows: 0 costs 40, 1 costs 0, 2 is a dragon type costing 10.
Json Row(const std::string& name, int type, int price) {
    Json attrs = Json::array();
    // The coin price grows by 5 a level, so row 0 costs 40 at level 0 and 40 + 5 * 2 = 50 at level
    // 2.
    for (int l = 0; l < 5; ++l)
        attrs.push_back({{"UpgradeLevel", l},
                         {"Health", 150 + l},
                         {"Damage", 12 + l},
                         {"Speed", 6},
                         {"HitAccuracy", 70},
                         {"CoinsPrice", price + 5 * l},
                         {"GemsPrice", 10 * l}});
    return {{"CharacterName", name}, {"CharacterType", type}, {"CharacterAttributes", attrs}};
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        test_support::InstallBattleModules();
        Engine::Get().Reset();
        Debug::ClearLog();
        GameManager::ResetInstance();
        GameMeta::ResetForTests();
        GameMeta::Instance() = GameMeta::FromJson(
            {{"MetaData",
              Json::array({Row("Swordsman", 1, 40), Row("Peasant", 1, 0), Row("Drake", 5, 10)})}});
        for (int id = 0; id < 3; ++id) prefabs.push_back(MakeUnitPrefab(id));

        CreateGameObject("Projectiles")->AddComponent<SpawnPool>()->poolName = "Projectiles";
        GameObject* cam = CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        // From 40 units up, turned 90 degrees about x, the camera looks straight down, so a ground
        // point and its screen point match simply.
        cam->transform->SetPosition({0, 40, 0});
        cam->transform->SetRotation(Quaternion::Euler(90, 0, 0));
        cam->AddComponent<Camera>();
        MakeSurface("TeamA", {-10, 0, 0});
        MakeSurface("TeamB", {10, 0, 0});
        GameObject* levels = CreateGameObject("GameLevels");
        CreateGameObject("Level_3", levels->transform);
        CreateGameObject("addLevelCrash");

        GameObject* bm = CreateGameObject("BattleManager");
        bm->AddComponent<NPCManager>();
        spawner = bm->AddComponent<NPCSpawner>();
        spawner->TeamAObjects = CreateGameObject("TeamA")->transform;
        spawner->TeamBObjects = CreateGameObject("TeamB")->transform;
        spawner->hintText = CreateGameObject("hint");
        spawner->hintText.get()->SetActive(false);
        spawner->TeamA_Price = MakeText("0");
        spawner->TeamA_Members = MakeText("0/0");
        spawner->TeamB_Price = MakeText("0");
        spawner->TeamB_Members = MakeText("0/0");
        // Level numbers start at 1 and table entries at 0, so CurrentLevel 1 uses the first cash
        // and the first cap. Tests that replace a table therefore need just one entry.
        spawner->LevelCash = {100, 100, 100};
        spawner->LevelSpawnNumber = {3, 10, 3};
        spawner->sandboxNumberTeamA = 5;
        spawner->sandboxNumberTeamB = 3;
        GameManager::Instance().CurrentLevel = 1;
    }
    void TearDown() override {
        Input::Reset();
        Engine::Get().Reset();
        GameManager::ResetInstance();
        GameMeta::ResetForTests();
    }

    // A small unit: behaviour, driver, mover and a picking box on the unit's layer.
    std::shared_ptr<Prefab> MakeUnitPrefab(int id) {
        // The id is captured by value because the factory runs long after this function has
        // returned.
        return std::make_shared<FunctionPrefab>("unit" + std::to_string(id), [id](Transform* parent) {
            GameObject* g = CreateGameObject("Unit", parent);
            auto* b = g->AddComponent<NPCBehaviour>();
            b->CharacterId = id;
            if (id == 2) b->Era = NPCEra::Dragon;
            g->AddComponent<NPCStateManager>();
            g->AddComponent<NPCMovement>();
            auto* box = g->AddComponent<BoxCollider>();
            box->SetSize({1, 2, 1});
            // A box 2 high centred at y 1 reaches from the unit's feet at 0 up to 2, so a touch
            // aimed at the spot where it stands hits it.
            box->SetCenter({0, 1, 0});
            return g;
        });
    }
    void MakeSurface(const std::string& tag, Vector3 at) {
        // The object's name differs from its tag on purpose: looking up "TeamA" by name must find
        // the parent of the placed units, not the ground.
        GameObject* s = CreateGameObject("Surface" + tag);
        s->tag = tag;
        // The box is 1 high, so lowering its centre by 0.5 puts the top at the given height. With
        // size 10 by 20, team A's ground spans x -15 to -5 and z -10 to 10.
        s->transform->SetPosition(at - Vector3(0, 0.5f, 0));
        s->AddComponent<BoxCollider>()->SetSize({10, 1, 20});
    }
    Text* MakeText(const std::string& initial) {
        auto* t = CreateGameObject("text")->AddComponent<Text>();
        t->text = initial;
        return t;
    }
    // Fills the session fields that describe the current choice. The id must be a catalogue row, 0
    // to 2, and the level 0 to 4, because the metadata is dereferenced for the price.
    void Pick(int id, int level = 0) {
        auto& gm = GameManager::Instance();
        gm.Prefab_to_Instantiate = prefabs[static_cast<size_t>(id)].get();
        gm.MetaOfPlayer = GameMeta::GetCharacterMeta(id, level);
        gm.PriceOfObjectToInstantiate = gm.MetaOfPlayer->CharacterAttributes->CoinsPrice;
        gm.UpgradeId = level;
    }
    // One frame with the pointer held over a world point, then released.
    void Touch(Vector3 world) {
        Vector3 s = Camera::main()->WorldToScreenPoint(world);
        Input::SetPointerPosition({s.x, s.y});
        Input::SetButton(0, true);
        Engine::Get().Step(kFrame);
        // The release gets a frame of its own, so that the next touch counts as a new press.
        Input::SetButton(0, false);
        Engine::Get().Step(kFrame);
    }
    void Open() { Engine::Get().Step(kFrame); }  // runs Start
    std::string Cash() const { return spawner->TeamA_Price.get()->text; }
    std::string Members() const { return spawner->TeamA_Members.get()->text; }
    bool HintShown() const { return spawner->hintText.get()->activeSelf(); }
    int Placed(const char* parent) const { return GameObject::Find(parent)->transform->childCount(); }

    std::vector<std::shared_ptr<Prefab>> prefabs;
    NPCSpawner* spawner = nullptr;
};
}  // namespace

TEST_F(PlacementTest, LevelCashAndCapTable) {
    Open();
    EXPECT_EQ(Cash(), "100");
    EXPECT_EQ(Members(), "0/3");
    EXPECT_FALSE(spawner->TeamB_Price.get()->gameObject->activeSelf());
    Pick(0);
    // Two units at 40 take 100 down to 60 and 20. The third is refused for lack of cash although
    // the cap of 3 has room, and the totals stay as they were.
    struct Step {
        Vector3 at;
        const char* cash;
        const char* members;
        bool hint;
    } steps[] = {
        {{-10, 0, -6}, "60", "1/3", false},
        {{-10, 0, 0}, "20", "2/3", false},
        {{-10, 0, 6}, "20", "2/3", true},  // 20 < 40
    };
    for (auto& s : steps) {
        Touch(s.at);
        EXPECT_EQ(Cash(), s.cash);
        EXPECT_EQ(Members(), s.members);
        EXPECT_EQ(HintShown(), s.hint);
    }
    EXPECT_EQ(Placed("TeamA"), 2);
    EXPECT_FALSE(GameManager::Instance().placed);
    NPCBehaviour* first =
        GameObject::Find("TeamA")->transform->GetChild(0)->gameObject->GetComponent<NPCBehaviour>();
    // The name comes from the catalogue, not from the prefab's "Unit", and the health of 150 is
    // that of level 0.
    EXPECT_EQ(first->gameObject->name, "Swordsman");
    EXPECT_FLOAT_EQ(first->Health, 150);
    EXPECT_EQ(first->Team, NPCTeams::TeamA);
    EXPECT_NEAR(first->transform()->eulerAngles().y, 270, 1e-3);
}

TEST_F(PlacementTest, CashEqualToPriceIsAcceptedThenNothingMoreEvenForFree) {
    spawner->LevelCash = {40};
    Open();
    Pick(0);
    Touch({-10, 0, -6});
    EXPECT_EQ(Cash(), "0");
    // Once cash is 0 even a free unit is refused. The count of 1/3 shows that the cap is not the
    // reason.
    Pick(1);  // priced 0
    Touch({-10, 0, 0});
    EXPECT_TRUE(HintShown());
    EXPECT_EQ(Members(), "1/3");
}

// The unit is free and cash is plentiful, so only the cap of 2 can refuse the last two of the four
// touches.
TEST_F(PlacementTest, CapRefusesWhateverTheCash) {
    spawner->LevelCash = {100000};
    spawner->LevelSpawnNumber = {2};
    Open();
    Pick(1);
    for (float z : {-6.0f, -2.0f, 2.0f, 6.0f}) Touch({-10, 0, z});
    EXPECT_EQ(Members(), "2/2");
    EXPECT_TRUE(HintShown());
    EXPECT_EQ(Placed("TeamA"), 2);
}

TEST_F(PlacementTest, RemovalRefundsThePlacedUnitsOwnPriceAndWorksWithNothingPicked) {
    Open();
    Pick(0, 2);  // level 2 costs 50
    Touch({-10, 0, -6});
    EXPECT_EQ(Cash(), "50");
    Pick(1);  // a different, free pick: the refund must still be 50
    // ToggleAdd switches between adding and removing, so the same touch now takes the unit away.
    // The refund of 50 belongs to the placed unit, not to the free one picked since.
    spawner->ToggleAdd();
    Touch({-10, 0, -6});
    EXPECT_EQ(Cash(), "100");
    EXPECT_EQ(Members(), "0/3");
    Engine::Get().Step(kFrame);
    EXPECT_EQ(Placed("TeamA"), 0);
    EXPECT_EQ(NPCManager::Instance()->TeamACount, 0);

    spawner->ToggleAdd();
    Pick(0);
    Touch({-10, 0, 0});
    // With the pick cleared, removal can rely only on what the unit itself carries: 100 - 40 + 40
    // is 100 again.
    GameManager::Instance().Prefab_to_Instantiate = nullptr;
    GameManager::Instance().MetaOfPlayer = nullptr;
    spawner->ToggleAdd();
    Touch({-10, 0, 0});
    EXPECT_EQ(Cash(), "100");
}

TEST_F(PlacementTest, TeamBUnitsOfALevelCannotBeRemovedOrPlaced) {
    Open();
    // This unit stands for one that the level brings along. It is not put under the TeamB object,
    // so the child count at the end would show only units placed by touch.
    Instantiate(prefabs[0].get(), {10, 0, 0}, Quaternion::identity())->GetComponent<NPCBehaviour>()->Team =
        NPCTeams::TeamB;
    Engine::Get().Step(kFrame);
    spawner->ToggleAdd();
    Touch({10, 0, 0});
    EXPECT_EQ(NPCManager::Instance()->TeamBCount, 1);
    spawner->ToggleAdd();
    Pick(0);
    Touch({10, 0, 6});
    EXPECT_EQ(Placed("TeamB"), 0);
}

TEST_F(PlacementTest, SandboxTotalsUpAndDown) {
    GameManager::Instance().Sandbox = true;
    Open();
    EXPECT_EQ(spawner->TeamB_Members.get()->text, "0/3");
    EXPECT_FALSE(GameObject::Find("addLevelCrash"));
    Pick(2);  // priced 10
    // Three dragons at 10 make 30 and fill team B's cap of 3, so the fourth touch changes nothing.
    // In the sandbox the price text counts spending upwards, and a removal takes it down again.
    for (float z : {-6.0f, 0.0f, 6.0f, 8.0f}) Touch({10, 0, z});
    EXPECT_EQ(spawner->TeamB_Price.get()->text, "30");
    EXPECT_EQ(spawner->TeamB_Members.get()->text, "3/3");
    spawner->ToggleAdd();
    Touch({10, 0, 0});
    EXPECT_EQ(spawner->TeamB_Price.get()->text, "20");
    EXPECT_EQ(spawner->TeamB_Members.get()->text, "2/3");
    spawner->ToggleAdd();
    Touch({-10, 0, 0});
    EXPECT_EQ(Cash(), "10");
    EXPECT_EQ(Members(), "1/5");
    spawner->CheckCount();
    EXPECT_TRUE(spawner->CanAdd);
    Touch({10, 0, 0});
    // Team A is at 1/5 and still has room, yet one full team is enough to make CanAdd false.
    spawner->CheckCount();
    EXPECT_FALSE(spawner->CanAdd);  // team B is at its cap again
}

TEST_F(PlacementTest, TeamADragonIsRaisedTeamBDragonIsNot) {
    GameManager::Instance().Sandbox = true;
    Open();
    Pick(2);
    Touch({-10, 0, 0});
    Touch({10, 0, 0});
    // Both touches hit ground at height 0, so the 2 units of height come from the spawner and
    // apply to team A's dragon only.
    float ya = GameObject::Find("TeamA")->transform->GetChild(0)->position().y;
    float yb = GameObject::Find("TeamB")->transform->GetChild(0)->position().y;
    EXPECT_NEAR(ya, 2.0f, 1e-3);
    EXPECT_NEAR(yb, 0.0f, 1e-3);
}

TEST_F(PlacementTest, ReinforcementBonusRaisesTheCapForThisAttempt) {
    spawner->LevelSpawnNumber = {10};
    // The flag must be set before Open, as Start uses it: the cap goes from 10 to 15, cash is
    // unchanged and the flag is cleared.
    CreateGameObject("SDKManager1")->AddComponent<SDKManager>()->Zhiyuan = true;
    Open();
    EXPECT_EQ(Members(), "0/15");
    EXPECT_EQ(Cash(), "100");
    EXPECT_FALSE(SDKManager::Existing()->Zhiyuan);
}

TEST_F(PlacementTest, ExtraCashByLevelObjectName) {
    Open();
    // Cash adds up from case to case, starting at 100. Level 12 gives 300, making 400; level 21
    // gives 0 but is still logged; the two names without a number leave 400 and log an error;
    // level 1 gives 100, making 500.
    struct Case {
        const char* name;
        const char* cash;
        bool error;
    } cases[] = {{"Level_12", "400", false},
                 {"Level_21", "400", false},
                 {"Lvl", "400", true},
                 {"Level_x", "400", true},
                 {"Level_1", "500", false}};
    GameObject* levels = GameObject::Find("GameLevels");
    for (auto& c : cases) {
        levels->transform->GetChild(0)->gameObject->name = c.name;
        Debug::ClearLog();
        spawner->AddLevelCrash2();
        EXPECT_EQ(Cash(), c.cash) << c.name;
        EXPECT_EQ(Debug::Contains("carries no level number"), c.error) << c.name;
        EXPECT_EQ(Debug::Contains("addcoin"), !c.error) << c.name;
    }
    EXPECT_EQ(Members(), "0/3");
}

TEST_F(PlacementTest, NoPickBattleStartedOrLevelOutsideTablesPlaceNothing) {
    Open();
    Touch({-10, 0, 0});
    EXPECT_EQ(Placed("TeamA"), 0);
    Pick(1);
    GameManager::Instance().BattleStarted = true;
    Touch({-10, 0, 0});
    EXPECT_EQ(Placed("TeamA"), 0);
    GameManager::Instance().BattleStarted = false;
    // The tables hold three levels, so level 9 has no entry and must be refused with a message
    // instead of being read past the end.
    GameManager::Instance().CurrentLevel = 9;
    Touch({-10, 0, 0});
    EXPECT_EQ(Placed("TeamA"), 0);
    EXPECT_TRUE(Debug::Contains("has no cash or unit cap"));
}

TEST_F(PlacementTest, TouchesOverTheUIDoNothing) {
    Open();
    // The free unit rules out cash as a reason for refusal, which leaves the panel covering the
    // whole canvas.
    Pick(1);
    GameObject* canvas = CreateGameObject("Canvas");
    canvas->SetLayer(5);
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    GameObject* panel = CreateGameObject("Panel", canvas->transform);
    panel->SetLayer(5);
    auto* rt = panel->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    panel->AddComponent<Image>();
    CreateGameObject("EventSystem")->AddComponent<EventSystem>();
    Touch({-10, 0, 0});
    EXPECT_EQ(Placed("TeamA"), 0);
}

TEST(PlacementTexts, MembersAndPriceForms) {
    // Spaces around the slash are accepted. A missing number, a missing slash or a number too big
    // for an int makes the parse fail.
    struct Case {
        const char* text;
        bool ok;
        int placed, cap;
    } cases[] = {{"3/10", true, 3, 10}, {"0/0", true, 0, 0}, {"12 / 15", true, 12, 15},
                 {"/10", false, 0, 0},  {"7", false, 0, 0},  {"99999999999/1", false, 0, 0}};
    for (auto& c : cases) {
        // Starting at -1 shows that "0/0" really writes its zeros. After a failed parse the two
        // values are not looked at.
        int p = -1, m = -1;
        EXPECT_EQ(ParseMembers(c.text, p, m), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(p, c.placed);
            EXPECT_EQ(m, c.cap);
        }
    }
    int v = 0;
    EXPECT_TRUE(ParsePrice("-20", v));
    EXPECT_EQ(v, -20);
    EXPECT_FALSE(ParsePrice("2a", v));
    // The bonus goes by bands of levels: 5 is the last to give 100 and 6 the first to give 200.
    // Level 0 lies outside them and gives nothing.
    EXPECT_EQ(NPCSpawner::LevelCashBonus(5), 100);
    EXPECT_EQ(NPCSpawner::LevelCashBonus(6), 200);
    EXPECT_EQ(NPCSpawner::LevelCashBonus(20), 400);
    EXPECT_EQ(NPCSpawner::LevelCashBonus(0), 0);
}
