/*
 * Runs Adapt before the inset, which takes its margins from the config in use.
 */
#include "game/ads/qor_privacy_policy.h"

#include "engine/ui/ui.h"

namespace game {

void QORPrivacyPolicy::Awake() {
    Adapt();
    if (!config) return;
    if (engine::Image* mask = maskView.get()) Inset(mask->GetComponent<engine::RectTransform>(), *config);
}

}  // namespace game
