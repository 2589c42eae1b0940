// Every level plays on a field of its own shape, read from its assets; the
// placement pads of both teams are level ground, so a unit stands where the
// player tapped; a level whose field is missing or broken plays on the plane.
// With RENDER_TEST_SHOTS=DIR and a GL context, the placement view of one
// level per field is written there as a PNG.
#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/core/renderer.h"
#include "engine/physics/ragdoll.h"
#include "engine/physics/terrain.h"
#include "engine/services/quality.h"
#include "engine/view/camera.h"
#include "game/battle/npc_behaviour.h"
#include "game/scenes/battle_test_scene.h"
#include "game/scenes/battlefield.h"
#include "level_fixture.h"
#include "tests/engine/render/shared_window.h"

namespace level_test {
namespace {

class FieldTest : public LevelTest {};

// Pictures for looking at, not checks: skipped unless RENDER_TEST_SHOTS=DIR is
// set and a GL context can be had.
class FieldPictures : public FieldTest {
protected:
    WindowFrontend* window = nullptr;
    std::filesystem::path dir;
    void SetUp() override {
        FieldTest::SetUp();
        const char* d = std::getenv("RENDER_TEST_SHOTS");
        if (!d) GTEST_SKIP() << "set RENDER_TEST_SHOTS=DIR for the pictures";
        std::string error;
        window = SharedWindow(&error);
        if (!window) GTEST_SKIP() << "no GL context here: " << error;
        dir = d;
        std::filesystem::create_directories(dir);
    }
    void Shot(const std::string& name) {
        std::string file = (dir / name).string();
        EXPECT_TRUE(window->Screenshot(file, nullptr)) << file;
    }
};

TEST_F(FieldTest, EveryLevelHasAShapedFieldWithLevelPlacementPads) {
    std::set<std::string> fields;
    for (int level = 1; level <= 20; ++level) {
        OpenLevel(level);
        const TerrainField* f = TerrainField::Active();
        ASSERT_NE(f, nullptr) << "level " << level;
        fields.insert(game::FieldOfLevel(level, false));
        // Both grids, corner to corner, lie on height 0.
        for (float x : {10.0f, 24.0f, 38.0f})
            for (float z : {-18.0f, 0.0f, 18.0f})
                for (float side : {-1.0f, 1.0f})
                    EXPECT_NEAR(f->map().HeightAt(side * x, z), 0.0f, 1e-3f)
                        << "level " << level << " at " << side * x << ", " << z;
        EXPECT_EQ(Debug::Count("Terrain:"), 0) << "level " << level;
    }
    EXPECT_GE(fields.size(), 4u) << "a few distinct fields over the campaign";
}

TEST_F(FieldTest, BadFieldsLeaveTheLevelPlaneAndSayWhy) {
    // Names a field asset that is not there, or one that is not a name.
    struct Case {
        const char* asset;
        const char* log;
    } cases[] = {{"Fields/NoSuchField", "is unusable"}, {"Levels/Levels", "is unusable"}};
    for (const Case& c : cases) {
        Engine::Get().Reset();
        Debug::ClearLog();
        GameObject* ground = CreateGameObject("Ground");
        EXPECT_FALSE(game::BuildBattlefield(ground, c.asset)) << c.asset;
        EXPECT_EQ(TerrainField::Active(), nullptr) << c.asset;
        EXPECT_EQ(Debug::Count(c.log), 1) << c.asset;
        EXPECT_FLOAT_EQ(TerrainField::GroundAt(20, 30), 0.0f);
    }
    EXPECT_FALSE(game::BuildBattlefield(nullptr, "Fields/Hills"));
    EXPECT_FALSE(game::BuildBattlefield(CreateGameObject("Ground"), ""));
}

TEST_F(FieldPictures, PlacementViewsOfEachField) {
    for (int level : {3, 7, 12, 17}) {
        OpenLevel(level);
        RunSeconds(2.0f);  // the placement camera's glide
        Shot("field_level_" + std::to_string(level) + ".png");
    }
}

// A level on the hills: its army placed, then mid-battle, the units on the
// slopes where they stand.
TEST_F(FieldPictures, HillsLevelPlacedAndFighting) {
    QualitySettings::SetQualityLevel(5);
    OpenLevel(9);
    RunSeconds(2.0f);
    ASSERT_TRUE(TapUnitButton(4, "Ranged"));
    for (int k = 0; k < 6; ++k) TouchWorld(FrontSlot(k));
    ASSERT_TRUE(TapUnitButton(0, "Ranged"));
    for (int k = 6; k < 12; ++k) TouchWorld(FrontSlot(k));
    Shot("hills_level_placement.png");
    ASSERT_TRUE(UI::Click("StartButton"));
    RunSeconds(6.0f);
    Shot("hills_level_battle.png");
    // Low beside the unit standing highest on a slope, to see its feet.
    GameObject* high = nullptr;
    float best = 0.5f;
    for (GameObject* g : Engine::Get().Objects())
        if (auto* u = g->GetComponent<NPCBehaviour>(); u && u->Health > 0 && g->activeInHierarchy()) {
            Vector3 p = g->transform->position();
            if (float h = TerrainField::GroundAt(p.x, p.z); h > best) {
                best = h;
                high = g;
            }
        }
    if (high) {
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        for (auto* c : cam->gameObject->GetComponents<Behaviour>())
            if (c != cam) c->SetEnabled(false);  // hold the camera where it is put
        Vector3 p = high->transform->position();
        cam->transform()->SetPosition(p + Vector3{5.0f, 1.6f, 4.0f});
        cam->transform()->LookAt(p + Vector3{0, 0.6f, 0});
        Step();
        Shot("hills_level_slope_close.png");
    }
}

// The battle at 200 per team on a hilly field: mid-fight with effects at the
// highest and lowest quality, and a close look at a fallen body.
TEST_F(FieldPictures, BattleViewsOnAField) {
    RegisterBattleTestScene();
    SetBattleTestUnits(200);
    ASSERT_TRUE(SceneManager::LoadSceneNow(kBattleTestScene));
    Step();
    GameObject* ground = GameObject::Find("Ground");
    ASSERT_NE(ground, nullptr);
    ground->GetComponent<MeshRenderer>()->SetEnabled(false);
    ASSERT_TRUE(game::BuildBattlefield(ground, "Fields/Hills"));
    NPCManager::Instance()->StartBattle();
    RunSeconds(7.0f);
    for (int level : {5, 0}) {
        QualitySettings::SetQualityLevel(level);
        Shot(level == 5 ? "battle_200_high.png" : "battle_200_low.png");
    }
    QualitySettings::SetQualityLevel(5);
    // The camera beside one of the fallen.
    for (GameObject* g : Engine::Get().Objects())
        if (auto* r = g->GetComponent<Ragdoll>(); r && r->posed()) {
            Vector3 p = r->torsoPosition();
            Camera* cam = Camera::main();
            ASSERT_NE(cam, nullptr);
            cam->transform()->SetPosition(p + Vector3{5.0f, 3.0f, -5.0f});
            cam->transform()->LookAt(p);
            Shot("ragdoll_close.png");
            break;
        }
    SetBattleTestUnits(0);
}

// A fallen soldier up close: thrown by a blow, lying on the field.
TEST_F(FieldPictures, FallenBodyPicture) {
    Engine::Get().Reset();
    ASSERT_TRUE(game::BuildBattlefield(CreateGameObject("Ground"), "Fields/Hills"));
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    const Vector3 at{-20, 0, 28};  // a slope beside the fight
    float ground = TerrainField::GroundAt(at.x, at.z);
    cam->transform->SetPosition(at + Vector3{3.5f, ground + 2.5f, -4.0f});
    cam->transform->LookAt(at + Vector3{-0.5f, ground + 0.4f, 0.8f});
    for (int k = 0; k < 3; ++k) {
        const auto* prefab = Resources::LoadPrefab(k == 1 ? "Army/7/7" : "Army/1/1");
        ASSERT_NE(prefab, nullptr);
        GameObject* u =
            Instantiate(prefab, at + Vector3{static_cast<float>(k) - 1.0f, 0, static_cast<float>(k % 2)},
                        Quaternion::Euler(0, 30.0f * static_cast<float>(k), 0));
        Step();
        auto* body = u->AddComponent<Ragdoll>();
        ASSERT_TRUE(body->Begin({-2.5f + static_cast<float>(k), 2.0f, 2.0f}, 1.9f, 0.6f, ground));
    }
    RunSeconds(2.0f);
    Shot("fallen_bodies.png");
}

}  // namespace
}  // namespace level_test
