// The age-appropriateness panel: its text is inset inside the panel frame by
// the config's margins.
#pragma once

#include "game/ads/qor_panel.h"

namespace game {

class QORAgeAppropriate : public QORPanel {
public:
    void Awake() override;
};

}  // namespace game
