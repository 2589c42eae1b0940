// Switching between panels of a screen, with the ad requests and the two
// rewarded-ad offers that the panels carry.
#pragma once

#include <functional>
#include <string>

#include "engine/core/object.h"

namespace game {

// Hands a placement request to the ad scheduler. Without a live scheduler the
// request is dropped with a warning (and a rewarded action does not run: no ad
// was watched).
void RequestAd(const std::string& code, std::function<void()> onReward = {});

// Sets the reward dispatcher's pending reward and applies it: the body of every
// rewarded-ad action.
void GrantReward(const std::string& videoState);

class ActiveDeactiveObjects : public engine::Behaviour {
public:
    // "Upgrade" asks for the "nat" ad first; then this panel hides and the
    // next one shows.
    void ShowPanel(engine::GameObject* NextPanel);
    void HidePanel(engine::GameObject* NextPanel);
    void ShowSettingAd();
    // Rewarded: 200 gems, saved.
    void AddGemByAD();
    // Rewarded: the next three level results pay double.
    void threetimes();
};

}  // namespace game
