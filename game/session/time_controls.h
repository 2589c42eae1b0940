// The player's battle speed: pause, slow motion and fast forward, by keys
// (Space pauses; 1-4 pick 0.25x, 1x, 2x, 4x) and a row of small buttons.
// They sit on top of the game's own time scale, which the pause menu, pausing
// ads and the finishing shot keep setting as before: the engine multiplies the
// two, and fast forward runs whole extra frames, so a battle plays the same at
// 4x as at 1x. Outside a running battle the speed is back at 1x.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {
class Image;
}

namespace game {

class TimeControls : public engine::Behaviour {
public:
    // The speeds offered, slowest first.
    static constexpr float kSpeeds[] = {0.25f, 1.0f, 2.0f, 4.0f};

    static TimeControls* Instance();

    // True while a battle runs and the player may change its speed.
    std::function<bool()> InBattle;
    // Shown only while InBattle(); the buttons' images, in kSpeeds order and
    // then the pause button, are lit for the current choice.
    engine::Ref<engine::GameObject> Bar;
    std::vector<engine::Ref<engine::Image>> Buttons;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // False (nothing changes) outside a battle or for a speed not offered.
    bool SetSpeed(float speed);
    bool SetPaused(bool paused);
    bool TogglePause() { return SetPaused(!paused_); }
    float speed() const { return speed_; }
    bool paused() const { return paused_; }
    bool active() const { return InBattle && InBattle(); }

    // Back to 1x, unpaused (leaving the battle, tests).
    static void ResetPlayerTime();

private:
    void Apply();
    void Highlight();
    float speed_ = 1;
    bool paused_ = false;
};

// `speed 0.25|1|2|4|pause|resume` for the script driver.
void RegisterTimeControlCommand();

}  // namespace game
