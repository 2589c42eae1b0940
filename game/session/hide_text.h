// A short-lived notice: hides its own object one second after it is enabled.
#pragma once

#include "engine/core/object.h"

namespace game {

class HideText : public engine::Behaviour {
public:
    void OnEnable() override;
};

}  // namespace game
