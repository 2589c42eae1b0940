// The consent canvas: one persistent UI canvas named "QORTools" that opens the
// privacy-policy and age-appropriateness panels on request. Buttons reach it
// by message name ("ShowPrivacyPolicy", "ShowAgeAppropriateTips"), so they
// need no reference to it.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace game {

class QORTools : public engine::Behaviour {
public:
    // Templates of the two panels; the shipped ones unless the canvas
    // template names others.
    const engine::Prefab* privacyPolicy = nullptr;
    engine::Ref<engine::GameObject> privacyPolicyObj;
    const engine::Prefab* AgeAppropriateTips = nullptr;
    engine::Ref<engine::GameObject> AgeAppropriateTipsObj;

    // The canvas scaler's width-or-height match for a screen: 1 - 1920 / the
    // long side, never below 0.
    static float MatchFactor(int screenWidth, int screenHeight);

    void Awake() override;
    bool OnMessage(const std::string& method, const std::string& arg) override;
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

    void ShowPrivacyPolicy();
    void ShowAgeAppropriateTips();

private:
    void Show(const engine::Prefab*& prefab, const char* fallbackName,
              engine::Ref<engine::GameObject>& instance);
};

}  // namespace game
