// A battle on a shaped field stands on it: the ground the rays and bodies
// meet, the navmesh the units walk and the units themselves follow the
// heights; water outside the fords is no way across; a broken height map
// gives a flat battle that still plays.
#include <algorithm>
#include <cmath>

#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/physics/terrain.h"
#include "engine/physics/terrain_collider.h"
#include "game/battle/npc_behaviour.h"
#include "game/scenes/battlefield.h"
#include "game/scenes/gameplay_parts.h"
#include "game/session/game_constants.h"
#include "level_fixture.h"

namespace level_test {
namespace {

namespace fs = std::filesystem;

class FieldBattleTest : public LevelTest {
protected:
    static float Ground(Vector3 p) { return TerrainField::GroundAt(p.x, p.z); }
    static GameObject* GroundObject() { return GameObject::Find("Ground"); }
    // The height a ray from high above meets at (x, z); NaN for no hit.
    static float RayDown(float x, float z) {
        RaycastHit hit;
        if (!Physics::Raycast(Vector3{x, 200, z}, Vector3{0, -1, 0}, hit, Mathf::Infinity,
                              LayerMask::Of(game::kBuryLayer)))
            return NAN;
        return hit.point.y;
    }
    // Living units walking on the navmesh (fliers keep their own height).
    static std::vector<NPCBehaviour*> Walkers() {
        std::vector<NPCBehaviour*> out;
        for (GameObject* g : Engine::Get().Objects())
            if (auto* u = g->GetComponent<NPCBehaviour>();
                u && u->alive() && g->activeInHierarchy() && u->Health > 0 && u->Era != NPCEra::Dragon) {
                auto* f = g->GetComponent<PathFollower>();
                if (f && f->hasAgent()) out.push_back(u);
            }
        return out;
    }
    static void Place(int characterId, const char* tab, int count) {
        ASSERT_TRUE(TapUnitButton(characterId, tab));
        for (int k = 0; k < count; ++k) TouchWorld(FrontSlot(k));
    }
    // A walker from the middle of one pad to the middle of the other: true
    // when it arrives; `worst` is the farthest its feet left the ground.
    static bool Crossing(float& worst, float& highest) {
        GameObject* g = CreateGameObject("Walker");
        Vector3 from = game::gameplay::kGridACenter, to = game::gameplay::kGridBCenter;
        g->transform->SetPosition({from.x, Ground(from), from.z});
        auto* f = g->AddComponent<PathFollower>();
        f->maxSpeed = 8;
        f->endReachedDistance = 0.5f;
        GameObject* goal = CreateGameObject("Goal");
        goal->transform->SetPosition({to.x, Ground(to), to.z});
        f->SetTarget(goal->transform);
        worst = 0;
        highest = -1e9f;
        for (int frame = 0; frame < 60 * 20 && !f->reachedEndOfPath(); ++frame) {
            Step();
            Vector3 p = g->transform->position();
            if (frame > 2) worst = std::max(worst, std::fabs(p.y - Ground(p)));
            highest = std::max(highest, p.y);
        }
        return f->reachedEndOfPath();
    }
};

TEST_F(FieldBattleTest, TheGroundOfAShapedFieldIsItsSurface) {
    OpenLevel(6);  // Hills
    ASSERT_NE(TerrainField::Active(), nullptr);
    GameObject* ground = GroundObject();
    ASSERT_NE(ground, nullptr);
    auto* collider = ground->GetComponent<TerrainCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_TRUE(collider->inWorld());
    EXPECT_FALSE(ground->GetComponent<BoxCollider>()->enabled()) << "a flat ground left under the hills";
    int onHill = 0;
    for (Vector3 p : {Vector3{0, 0, 4}, Vector3{-5, 0, 20}, Vector3{6, 0, -26}, Vector3{-50, 0, 30},
                      Vector3{55, 0, -40}, Vector3{24, 0, 0}}) {
        EXPECT_NEAR(RayDown(p.x, p.z), Ground(p), 5e-3f) << ToString(p);
        onHill += Ground(p) > 0.5f ? 1 : 0;
    }
    EXPECT_GE(onHill, 3) << "the points should sample hills, not the flat pads";
    // The level's own army stands on the field, not at the plane under it.
    for (const auto& u : NPCManager::Instance()->TeamB_NPC) {
        Vector3 p = u.AI->transform()->position();
        EXPECT_NEAR(p.y, Ground(p), 0.3f) << u.AI->gameObject->name;
    }
}

// A pad over uneven ground, where a hill rises through it and a hollow sinks
// below it: the ray from the camera places through the pad either way, and
// the unit goes where that ray meets the ground, inside the pad.
TEST_F(FieldBattleTest, APadOverUnevenGroundPlacesWhereTheRayMeetsTheGround) {
    Engine::Get().Reset();
    HeightMap m;
    m.cols = m.rows = 21;
    m.sizeX = m.sizeZ = 60;
    for (int j = 0; j < m.rows; ++j)
        for (int i = 0; i < m.cols; ++i)
            m.heights.push_back(0.15f * static_cast<float>(i - 12) +
                                0.4f * std::sin(static_cast<float>(j) * 0.9f));
    GameObject* ground = CreateGameObject("Ground");
    ground->AddComponent<TerrainField>()->Set(m);
    ground->AddComponent<TerrainCollider>()->SetField(m);
    GameObject* pad = CreateGameObject("GridA");
    pad->tag = "TeamA";
    pad->transform->SetPosition({5, 0.05f, 0});
    auto* box = pad->AddComponent<BoxCollider>();
    box->SetTrigger(true);
    box->SetSize({20, 0.1f, 20});
    Physics::SyncTransforms();
    Bounds b = box->bounds();
    int overPad = 0, underPad = 0;
    for (Vector3 aim : {Vector3{0, 0, 0}, Vector3{12, 0, -7}, Vector3{-3, 0, 8}, Vector3{14.5f, 0, 9.5f},
                        Vector3{-4, 0, -9}, Vector3{7, 0, 3}}) {
        aim.y = m.HeightAt(aim.x, aim.z);
        (aim.y > 0.1f ? overPad : underPad) += 1;
        Vector3 eye{aim.x - 12, aim.y + 20, aim.z + 25};
        Ray ray{eye, (aim - eye).normalized()};
        RaycastHit first;
        ASSERT_TRUE(Physics::Raycast(ray, first)) << ToString(aim);
        Vector3 at;
        EXPECT_EQ(game::PlacementTarget(ray, first, at), box) << "the pad is missed at " << ToString(aim);
        EXPECT_NEAR(at.y, m.HeightAt(at.x, at.z), 5e-3f) << ToString(aim);
        EXPECT_LT((at - aim).magnitude(), 0.05f) << ToString(at) << " for " << ToString(aim);
        EXPECT_TRUE(at.x >= b.min().x && at.x <= b.max().x && at.z >= b.min().z && at.z <= b.max().z);
    }
    EXPECT_GE(overPad, 2);
    EXPECT_GE(underPad, 2);
    // Ground outside every pad is no pad.
    Vector3 outside{-20, 0, 0};
    outside.y = m.HeightAt(outside.x, outside.z);
    Ray ray{outside + Vector3{0, 10, 0}, {0, -1, 0}};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    Vector3 at;
    EXPECT_NE(game::PlacementTarget(ray, hit, at), box);
    // Without a field in use the hit is kept as it is.
    ground->GetComponent<TerrainField>()->SetEnabled(false);
    hit.collider = box;
    hit.point = {1, 2, 3};
    EXPECT_EQ(game::PlacementTarget(ray, hit, at), box);
    EXPECT_EQ(at, (Vector3{1, 2, 3}));
}

TEST_F(FieldBattleTest, APathLinksThePadsOnEveryFieldAndKeepsToTheGround) {
    struct Case {
        int level;
        const char* field;
        float climbs;  // the crossing goes at least this high
    } cases[] = {{1, "Meadow", -1}, {6, "Hills", 0.8f}, {11, "River", -1}, {16, "Ridge", 0.3f}};
    for (const Case& c : cases) {
        OpenLevel(c.level);
        ASSERT_EQ(game::FieldOfLevel(c.level, false), std::string("Fields/") + c.field);
        ASSERT_TRUE(Navigation::IsBuilt()) << c.field;
        float worst = 0, highest = 0;
        EXPECT_TRUE(Crossing(worst, highest)) << c.field;
        EXPECT_LT(worst, 0.3f) << c.field;
        EXPECT_GT(highest, c.climbs) << c.field;
    }
}

TEST_F(FieldBattleTest, TheRiverIsCrossedAtItsFordsOnly) {
    OpenLevel(11);
    const TerrainField* field = TerrainField::Active();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->map().hasWater);
    const float water = field->map().waterLevel;
    struct Case {
        float z;
        bool blocked;
    } cases[] = {{-30, true}, {-20, true}, {25, true}, {35, true}, {-9, false}, {9, false}};
    for (const Case& c : cases) {
        Vector3 from, to, hit;
        ASSERT_TRUE(Navigation::FindNearest({-14, Ground({-14, 0, c.z}), c.z}, from, 1)) << c.z;
        ASSERT_TRUE(Navigation::FindNearest({14, Ground({14, 0, c.z}), c.z}, to, 1)) << c.z;
        EXPECT_EQ(Navigation::Raycast(from, to, hit), c.blocked)
            << "at z " << c.z << ", stops at " << ToString(hit);
        // Where the walk stops, the ground is still above the water.
        if (c.blocked) {
            EXPECT_GT(Ground(hit), water - 0.15f) << ToString(hit);
        }
    }
}

TEST_F(FieldBattleTest, UnitsFightOnTheHillsWithTheirFeetOnTheGround) {
    OpenLevel(6);
    // Riflemen, as many as the level affords up to five.
    const LevelContent level = LoadLevelContent(6);
    const int riflemen = std::min(
        {5, level.unitCap, level.cash / GameMeta::GetCharacterMeta(4, 0)->CharacterAttributes->CoinsPrice});
    ASSERT_GE(riflemen, 3) << "level 6 affords too few riflemen for this test";
    Place(4, "Ranged", riflemen);
    ASSERT_EQ(NPCManager::Instance()->TeamACount, riflemen);
    for (NPCBehaviour* u : Walkers()) {
        Vector3 p = u->transform()->position();
        EXPECT_NEAR(p.y, Ground(p), 0.3f) << u->gameObject->name << " placed at " << ToString(p);
    }
    ASSERT_TRUE(UI::Click("StartButton"));
    float worst = 0, highest = 0;
    NPCManager* m = NPCManager::Instance();
    for (int frame = 0; frame < 60 * 40 && m->TeamACount > 0 && m->TeamBCount > 0; ++frame) {
        Step();
        for (NPCBehaviour* u : Walkers()) {
            Vector3 p = u->transform()->position();
            worst = std::max(worst, std::fabs(p.y - Ground(p)));
            highest = std::max(highest, Ground(p));
        }
    }
    EXPECT_LT(worst, 0.35f) << "a unit floated or sank";
    EXPECT_GT(highest, 0.3f) << "nobody left the flat pads; the check saw no slope";
}

// A height map that is missing, not JSON, of the wrong size or with a height
// that is no number: one line, and a flat battle for rules, nav and physics.
TEST_F(FieldBattleTest, ABrokenHeightMapGivesAFlatWorkingBattle) {
    struct Case {
        const char* name;
        const char* text;  // null: the file is removed
    } cases[] = {
        {"missing", nullptr},
        {"not JSON", "{\"cols\": 61,"},
        {"wrong size", R"({"cols":61,"rows":47,"size":[180,138],"heights":[0,1,2,3]})"},
        {"not a number", R"({"cols":2,"rows":2,"size":[180,138],"heights":[0,1,"hill",3]})"},
    };
    fs::path copy = fs::temp_directory_path() / ("armybattle-fields-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        fs::remove_all(copy);
        fs::copy(ARMYBATTLE_CONTENT_DIR, copy, fs::copy_options::recursive);
        fs::path hills = copy / "Fields" / "Hills.json";
        if (c.text)
            std::ofstream(hills, std::ios::trunc) << c.text;
        else
            fs::remove(hills);
        Resources::SetContentDir(copy.string());
        Debug::ClearLog();
        OpenLevel(6);
        EXPECT_EQ(Debug::Count("Terrain: height map \"Fields/Hills\" is unusable"), 1) << c.name;
        EXPECT_EQ(TerrainField::Active(), nullptr) << c.name;
        GameObject* ground = GroundObject();
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(ground->GetComponent<TerrainCollider>(), nullptr) << c.name;
        EXPECT_TRUE(ground->GetComponent<BoxCollider>()->enabled()) << c.name;
        EXPECT_NEAR(RayDown(0, 4), 0.0f, 1e-3f) << c.name;
        Vector3 at;
        ASSERT_TRUE(Navigation::FindNearest({0, 0.5f, 4}, at, 1)) << c.name;
        EXPECT_NEAR(at.y, 0.0f, 0.05f) << c.name;
        Place(4, "Ranged", 2);
        EXPECT_EQ(NPCManager::Instance()->TeamACount, 2) << c.name;
        ASSERT_TRUE(UI::Click("StartButton"));
        Vector3 start = Walkers().empty() ? Vector3{} : Walkers().front()->transform()->position();
        RunSeconds(4);
        std::vector<NPCBehaviour*> walkers = Walkers();
        ASSERT_FALSE(walkers.empty()) << c.name;
        bool moved = false;
        for (NPCBehaviour* u : walkers) {
            Vector3 p = u->transform()->position();
            EXPECT_NEAR(p.y, 0.0f, 0.15f) << c.name << ": " << u->gameObject->name;
            moved = moved || (p - start).magnitude() > 1.0f;
        }
        EXPECT_TRUE(moved) << c.name << ": the battle does not play";
        Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
    }
    fs::remove_all(copy);
}

}  // namespace
}  // namespace level_test
