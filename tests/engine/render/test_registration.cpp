/*
 * Registers the layers, part model asset, team colours, icon paths and touch-stick scenes the
 * drawing tests read, through one function that a gtest environment calls before the first test.
 */
#include "tests/engine/render/test_registration.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/object.h"
#include "engine/core/render_registry.h"

namespace render_test {

void RegisterLikeTheGame() {
    engine::LayerMask::RegisterLayer(6, "Explosive");
    engine::LayerMask::RegisterLayer(8, "Ground");
    engine::LayerMask::RegisterLayer(9, "Turret");
    engine::LayerMask::RegisterLayer(10, "TeamA");
    engine::LayerMask::RegisterLayer(11, "TeamB");
    engine::RenderRegistry::SetPartModelAsset(kPartModelAsset);
    engine::RenderRegistry::SetGridTags(
        {{"TeamA", engine::Color{0.15f, 0.35f, 0.95f, 1}}, {"TeamB", engine::Color{0.92f, 0.18f, 0.15f, 1}}});
    engine::IconSource icons;
    // Id 7 gives the template path Army/7/7 and the sprite name Army/7/Icon/7.
    icons.templatePath = [](int id) { return "Army/" + std::to_string(id) + "/" + std::to_string(id); };
    icons.spriteName = [](int id) { return "Army/" + std::to_string(id) + "/Icon/" + std::to_string(id); };
    icons.teamMaterialField = "MaterialTeamA";
    icons.maxId = 64;
    engine::RenderRegistry::SetIconSource(icons);
    engine::RenderRegistry::SetTouchStickScenes({"GamePlay"});
}

namespace {

// Made once before any test runs.
class Registration : public ::testing::Environment {
public:
    void SetUp() override { RegisterLikeTheGame(); }
};

// Static initialisation adds the environment, early enough for its SetUp to precede the tests.
// gtest takes ownership of the object, so nothing here may delete it.
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new Registration);

}  // namespace

}  // namespace render_test
