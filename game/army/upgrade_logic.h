// The upgrade action of the upgrade screen: pays the next level's gems and
// raises a regular unit type by one level.
#pragma once

#include "engine/core/object.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace game {

class UpgradeLogic : public engine::Behaviour {
public:
    // Shown when the gems do not cover an upgrade; the scene closes it.
    engine::Ref<engine::GameObject> notEnough;

    // Upgrades `characterId` from `upgradeid` to the next level, rebinds `btn`
    // for the level after, and saves (also when nothing changed).
    void Upgrade(int characterId, int upgradeid, engine::Text* Gems_Text, engine::Button* btn);
    // Binds a tap on `tmpBtn` to Upgrade(characterId, upgradeid, Gems_Text, btn).
    void AddListener(engine::Button* tmpBtn, int characterId, int upgradeid, engine::Text* Gems_Text,
                     engine::Button* btn);
};

// The text label of a button (the first text on it or below it), or null.
engine::Text* ButtonLabel(engine::Button* btn);

}  // namespace game
