// One entry of the epic unit store, as the scene sets it.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace game {

struct PlayerAttributes {
    std::string Name;  // not shown
    std::string Info;  // shown while the entry is locked by level
    // The unit model on show; named with the unit's character ID ("29").
    engine::Ref<engine::GameObject> PlayerObject;
    int Speed = 0;         // 0..100, first bar
    int Handling = 0;      // 0..100, second bar
    int Acceleration = 0;  // 0..100, third bar
    bool Locked = false;   // set by the store: reached level below LevelRequired
    int LevelRequired = 0;
};

}  // namespace game
