/*
 * Looks the label up in the asset; a missing asset, a missing key and an empty text all give
 * `fallback`.
 */
#include "game/army/ui_labels.h"

#include "engine/core/json.h"
#include "engine/core/resources.h"

namespace game {

std::string UiLabel(const std::string& key, const std::string& fallback) {
    const engine::Json* doc = engine::Resources::TryLoadJson("UI/Labels");
    std::string text;
    if (doc && engine::Read(*doc, key.c_str(), text) && !text.empty()) return text;
    return fallback;
}

}  // namespace game
