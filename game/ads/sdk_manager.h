// The reward dispatcher: holds the pending reward code and the rewards that
// cross a scene load, and turns each reward code into its effect.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace game {

class SDKManager : public engine::Behaviour {
public:
    int winCount = 0;
    int levelnum = 0;
    std::string videoState = "0";
    int doubleTimes = 0;
    bool Zhiyuan = false;

    // The live dispatcher; makes one when there is none.
    static SDKManager* GetInstance();
    // The live dispatcher or null, without making one.
    static SDKManager* Existing();

    void Awake() override;
    void OnDestroy() override;

    // Applies the reward named by videoState.
    void GetReward();
    // When videoState is `code`: hides the class tab's lock in "Army", opens
    // its panel and stores 1 under `code`.
    void UnlockClass(const char* code, const char* lockContainer);
};

}  // namespace game
