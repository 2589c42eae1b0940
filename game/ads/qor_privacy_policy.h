// The privacy-policy panel: its text sits in a clipping mask inset inside the
// panel frame by the config's margins.
#pragma once

#include "game/ads/qor_panel.h"

namespace game {

class QORPrivacyPolicy : public QORPanel {
public:
    engine::Ref<engine::Image> maskView;
    void Awake() override;
};

}  // namespace game
