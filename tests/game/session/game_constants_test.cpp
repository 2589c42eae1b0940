// The game's start-up registrations: the names the engine learns from the game.
#include "game/session/game_constants.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/render_registry.h"
#include "engine/core/resources.h"
#include "game/battle/npc_enums.h"

namespace game {
namespace {

// Layer names and the render registry are shared by the whole process, so each test clears them
// first and cannot pass on names left by another. Registering twice makes every test here also
// check for duplicates: a repeat that appended would give four grid tags instead of two.
class GameConstantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::LayerMask::ResetLayerNames();
        engine::RenderRegistry::Reset();
        RegisterGameWithEngine();
        RegisterGameWithEngine();  // a second call changes nothing
    }
};

TEST_F(GameConstantsTest, LayerNamesMatchTheNumbersTheGameUses) {
    const std::vector<std::pair<const char*, int>> layers = {
        {"Default", 0},          {"UI", engine::kUILayer},        {"Explosive", kBurstLayer},
        {"Ground", kBuryLayer},  {"Turret", kTurretTargetBLayer}, {kTeamATag, kTeamALayer},
        {kTeamBTag, kTeamBLayer}};
    // Looking up both ways catches a name tied to the wrong number as well as a number that
    // answers to a different name.
    for (const auto& [name, layer] : layers) {
        EXPECT_EQ(engine::LayerMask::NameToLayer(name), layer) << name;
        EXPECT_EQ(engine::LayerMask::LayerToName(layer), name) << layer;
    }
    // Projectiles share a nameless layer.
    EXPECT_EQ(engine::LayerMask::LayerToName(kProjectileLayer), "");
    EXPECT_EQ(LayerOf(NPCTeams::TeamA), engine::LayerMask::NameToLayer("TeamA"));
    EXPECT_EQ(LayerOf(NPCTeams::TeamB), engine::LayerMask::NameToLayer("TeamB"));
}

TEST_F(GameConstantsTest, GridsTouchSticksAndArtAreRegistered) {
    const auto& grids = engine::RenderRegistry::GridTags();
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].tag, "TeamA");
    EXPECT_EQ(grids[1].tag, "TeamB");
    // Only the stronger channel is compared, so the exact shades can change without touching this
    // test.
    EXPECT_GT(grids[0].color.b, grids[0].color.r);  // blue side
    EXPECT_GT(grids[1].color.r, grids[1].color.b);  // red side
    EXPECT_TRUE(engine::RenderRegistry::TouchSticksIn("GamePlay"));
    for (const char* scene : {"MainMenu", "PlayerSelection", "BattleTest", "SplashScreen"})
        EXPECT_FALSE(engine::RenderRegistry::TouchSticksIn(scene)) << scene;
    EXPECT_EQ(engine::RenderRegistry::PartModelAsset(), kPartModelAsset);
    const engine::Json* art = engine::Resources::LoadJson(kPartModelAsset);
    ASSERT_NE(art, nullptr) << "the art asset is missing from the content";
    EXPECT_TRUE(art->contains("parts"));
}

TEST_F(GameConstantsTest, TheIconSourceNamesTheShippedTemplates) {
    const engine::IconSource& icons = engine::RenderRegistry::Icons();
    // Both callbacks must be set before they are called below, so a missing one ends the test
    // here.
    ASSERT_TRUE(icons.templatePath && icons.spriteName);
    EXPECT_EQ(icons.templatePath(7), "Army/7/7");
    EXPECT_EQ(icons.spriteName(7), "Army/7/Icon/7");
    int found = 0;
    for (int id = 0; id < icons.maxId; ++id) {
        // Ids may have gaps: one without a template is skipped, not failed.
        if (!engine::Resources::Exists(icons.templatePath(id))) continue;
        ++found;
        // The component list is read through doc(), which needs the JSON-backed prefab type; any
        // other kind gives null and stops the test.
        const auto* prefab =
            dynamic_cast<const engine::JsonPrefab*>(engine::Resources::LoadPrefab(icons.templatePath(id)));
        ASSERT_NE(prefab, nullptr) << id;
        bool dressed = false;
        // One component with the team material field is enough. A template with no components list
        // falls back to an empty array and so fails the check below.
        for (const engine::Json& c : prefab->doc().value("components", engine::Json::array()))
            dressed = dressed || c.contains(icons.teamMaterialField);
        EXPECT_TRUE(dressed) << icons.templatePath(id) << " has no " << icons.teamMaterialField;
    }
    // Since missing ids are skipped, a wrong path pattern would leave the loop with nothing to
    // check; asking for at least 11 templates prevents such an empty pass.
    EXPECT_GT(found, 10) << "the icon source finds hardly any unit templates";
}

}  // namespace
}  // namespace game
