// Gives a part of a unit's model the material of the unit's team.
#pragma once

#include "engine/core/object.h"

namespace game {

class ChangeTexture : public engine::Behaviour {
public:
    // On Start rather than Awake: the creator of a unit sets its team in the
    // frame it creates it, after the template has woken.
    void Start() override;
};

}  // namespace game
