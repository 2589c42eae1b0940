// Every level plays on a field of its own shape, read from its assets; the
// placement pads of both teams are level ground, so a unit stands where the
// player tapped; a level whose field is missing or broken plays on the plane.
// (Pictures of the fields: tools/pictures.)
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

}  // namespace
}  // namespace level_test
