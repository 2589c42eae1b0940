// An on-screen imitation of the host's native ads (banner, interstitial,
// patch), driven by test controls, drawn through the engine's UI model.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"

namespace game {

class QORTestAds : public engine::Behaviour {
public:
    int nowNativeInterstitialParam = 0;
    engine::Ref<engine::GameObject> nativeBanner;
    engine::Ref<engine::GameObject> nativeInterstitial;  // its child "Panel" carries the picture
    engine::Ref<engine::GameObject> nativePatch;
    // Sample ad pictures by sprite name; the first four are used.
    std::vector<std::string> ads;

    void Start() override;
    void OnDestroy() override;

    void ShowNativeBanner();
    void ShowNativeInterstitial(int param);
    void ShowNativePatch();
    void CloseNativeBanner();
    void CloseNativePatch();
    void CloseNativeInterstitial();
    void PlayVideo();

    static constexpr const char* kObjectName = "QORTestAds";

private:
    void SetRandomPicture(engine::GameObject* obj);
};

// Builds the harness: a canvas named "QORTestAds" with the three imitation
// ads (hidden) and a strip of test buttons. Registered as the template
// "Ad/QORTestAds".
engine::GameObject* BuildTestAdsHarness(engine::Transform* parent);

}  // namespace game
