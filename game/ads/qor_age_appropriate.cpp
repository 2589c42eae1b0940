/*
 * Adapt must run first, since it picks the config whose margins inset the text.
 */
#include "game/ads/qor_age_appropriate.h"

#include "engine/ui/ui.h"

namespace game {

void QORAgeAppropriate::Awake() {
    Adapt();
    if (!config) return;
    if (engine::Text* t = content.get()) Inset(t->GetComponent<engine::RectTransform>(), *config);
}

}  // namespace game
