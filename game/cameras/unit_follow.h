// Click a unit in battle to ride along with it: the free camera follows it
// from behind and a panel shows its name, team, health, state and kills. A
// click on empty ground, the back key, or the unit's death ends the ride.
#pragma once

#include <functional>
#include <string>

#include "engine/core/object.h"

namespace engine {
class Text;
}

namespace game {

class CameraMovement;
class NPCBehaviour;

class UnitFollow : public engine::Behaviour {
public:
    // How far behind and above the unit the camera rides.
    float Distance = 14;
    float Height = 7;
    // Smoothing rate (per second) of the ride.
    float FollowRate = 6;

    engine::Ref<engine::GameObject> Panel;
    engine::Ref<engine::Text> NameText, TeamText, HealthText, StateText, KillsText;
    // The shown name of a unit (the catalogue's display name); the template's
    // object name without it.
    std::function<std::string(const NPCBehaviour&)> DisplayName;

    void Update() override;
    void LateUpdate() override;

    void Follow(NPCBehaviour* unit);
    void StopFollowing();
    NPCBehaviour* target() const { return target_.get(); }
    int kills() const { return kills_; }

    // The unit under a screen point through the main camera, or null.
    static NPCBehaviour* UnitAt(engine::Vector3 screen);

private:
    void CountKill();
    void RefreshPanel();
    engine::Ref<NPCBehaviour> target_;
    engine::Ref<NPCBehaviour> lastFoe_;
    bool foeAlive_ = false;
    int kills_ = 0;
};

}  // namespace game
