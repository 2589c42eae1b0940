// One row of the upgrade screen: a regular unit type at its current level.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace game {

class UpgradeInfo : public engine::Behaviour {
public:
    int characterId = 0;
    int upgradeid = 0;
    engine::Ref<engine::Text> TroopName;
    engine::Ref<engine::Text> Health;
    engine::Ref<engine::Text> Damage;
    engine::Ref<engine::Text> Speed;
    engine::Ref<engine::Image> Icon;
    engine::Ref<engine::Text> LevelCount;

    // Fills the row when it first becomes active (its screen set the ids).
    void Start() override;
    // Refreshes everything but the name after an upgrade.
    void UpdateData();

private:
    void Fill(bool withName);
};

}  // namespace game
