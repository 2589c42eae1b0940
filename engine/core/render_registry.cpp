/*
 * Keeps one set of renderer settings per engine context. Setters replace a whole value, never
 * merge, and most getters return references into the stored state, so a caller sees later changes
 * through a reference it holds.
 */
#include "engine/core/render_registry.h"

#include <algorithm>
#include <utility>

#include "engine/core/context.h"

namespace engine {
namespace RenderRegistry {

namespace {
struct State {
    std::string partAsset;
    std::vector<GridTag> grids;
    IconSource icons;
    std::vector<std::string> stickScenes;
    HealthReader health;
};
State& Get() {
    return Context::Current().Part<State>();
}
}  // namespace

void SetPartModelAsset(const std::string& path) {
    Get().partAsset = path;
}
const std::string& PartModelAsset() {
    return Get().partAsset;
}

void SetGridTags(std::vector<GridTag> tags) {
    Get().grids = std::move(tags);
}
const std::vector<GridTag>& GridTags() {
    return Get().grids;
}

void SetIconSource(IconSource source) {
    Get().icons = std::move(source);
}
const IconSource& Icons() {
    return Get().icons;
}

void SetTouchStickScenes(std::vector<std::string> scenes) {
    Get().stickScenes = std::move(scenes);
}
bool TouchSticksIn(const std::string& scene) {
    const auto& s = Get().stickScenes;
    // Names must match exactly; with no scenes set the answer is false.
    return std::find(s.begin(), s.end(), scene) != s.end();
}

void SetHealthReader(HealthReader reader) {
    Get().health = std::move(reader);
}
const HealthReader& Health() {
    return Get().health;
}

void Reset() {
    // Assigns over the existing state, so references handed out earlier stay valid but now show
    // the defaults.
    Get() = State{};
}

}  // namespace RenderRegistry
}  // namespace engine
