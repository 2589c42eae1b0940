/*
 * Builds the resource paths of unit art and hands the game's layer names, grid tints, icon rules
 * and touch-stick scene to the engine's registries.
 */
#include "game/session/game_constants.h"

#include <string>

#include "engine/core/object.h"
#include "engine/core/render_registry.h"

namespace game {

// The id appears as both folder and asset name: 7 gives "Army/7/7".
std::string UnitTemplatePath(int id) {
    return "Army/" + std::to_string(id) + "/" + std::to_string(id);
}

std::string UnitIconPath(int id) {
    return "Army/" + std::to_string(id) + "/Icon/" + std::to_string(id);
}

void RegisterGameWithEngine() {
    engine::LayerMask::RegisterLayer(kBurstLayer, "Explosive");
    engine::LayerMask::RegisterLayer(kBuryLayer, "Ground");
    engine::LayerMask::RegisterLayer(kTurretTargetBLayer, "Turret");
    // The team layers take their names from the tag constants, so a team's tag and layer name are
    // the same string.
    engine::LayerMask::RegisterLayer(kTeamALayer, kTeamATag);
    engine::LayerMask::RegisterLayer(kTeamBLayer, kTeamBTag);

    engine::RenderRegistry::SetPartModelAsset(kPartModelAsset);
    engine::RenderRegistry::SetGridTags({{kTeamATag, kTeamAColor}, {kTeamBTag, kTeamBColor}});

    // Unit templates are "Army/<ID>/<ID>"; their icons become "Army/<ID>/Icon/<ID>",
    // drawn in team A's look.
    engine::IconSource icons;
    icons.templatePath = UnitTemplatePath;
    icons.spriteName = UnitIconPath;
    icons.teamMaterialField = "MaterialTeamA";
    icons.maxId = 64;
    engine::RenderRegistry::SetIconSource(icons);

    engine::RenderRegistry::SetTouchStickScenes({kGamePlayScene});
}

}  // namespace game
