// What the renderer draws that only the game knows: the asset holding its unit
// art, the tags whose placement boxes show a tinted grid, where unit icons come
// from and the scenes that show touch sticks. The game fills it once at
// start-up; the engine alone draws primitives and nothing more.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class GameObject;

// Objects with this tag and an enabled box collider get a grid in `color`.
struct GridTag {
    std::string tag;
    Color color;
};

struct IconSource {
    // The template drawn for icon `id`, and the sprite name it is registered as.
    std::function<std::string(int id)> templatePath;
    std::function<std::string(int id)> spriteName;
    // A material field in the template's root components that dresses every
    // part (the team look); empty: parts keep their own materials.
    std::string teamMaterialField;
    int maxId = 64;
};

// The health of a drawn object and its team's tint; false for objects
// without health. Read only, for the optional health bars.
using HealthReader = std::function<bool(const GameObject& obj, float* health, Color* tint)>;

// The settings key turning health bars on (1) or off (0, the default).
inline constexpr const char* kHealthBarsKey = "HealthBars";

namespace RenderRegistry {
// A JSON asset of part models by mesh name ("parts") and aliases ("aliases").
void SetPartModelAsset(const std::string& path);
const std::string& PartModelAsset();

void SetGridTags(std::vector<GridTag> tags);
const std::vector<GridTag>& GridTags();

void SetIconSource(IconSource source);
const IconSource& Icons();

void SetTouchStickScenes(std::vector<std::string> scenes);
bool TouchSticksIn(const std::string& scene);

void SetHealthReader(HealthReader reader);
const HealthReader& Health();

// Back to a renderer that knows no game (tests).
void Reset();
}  // namespace RenderRegistry

}  // namespace engine
