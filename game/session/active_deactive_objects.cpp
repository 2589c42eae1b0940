/*
 * Button handlers that swap one panel for another and send ad requests by placement code. The
 * rewarded handlers pass a callback through RequestAd to the scheduler, and that callback calls
 * GrantReward, which writes the reward's name into the SDK manager before telling it to pay out.
 */
#include "game/session/active_deactive_objects.h"

#include "engine/core/log.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/sdk_manager.h"

namespace game {

void RequestAd(const std::string& code, std::function<void()> onReward) {
    if (AdScheduler* s = AdScheduler::Instance()) {
        s->ShowAD(code, std::move(onReward));
        return;
    }
    engine::Debug::LogWarning("No ad scheduler, ad request '" + code + "' dropped");
}

void GrantReward(const std::string& videoState) {
    SDKManager* sdk = SDKManager::GetInstance();
    if (!sdk) {
        engine::Debug::LogError("No reward dispatcher, reward '" + videoState + "' lost");
        return;
    }
    // GetReward takes no argument, so the name has to be stored before the call.
    sdk->videoState = videoState;
    sdk->GetReward();
}

void ActiveDeactiveObjects::ShowPanel(engine::GameObject* NextPanel) {
    if (!NextPanel) {
        // A panel that is gone (or never set) must not take this one down with it.
        engine::Debug::LogError("ActiveDeactiveObjects: ShowPanel without a panel on " + gameObject->name);
        return;
    }
    // Matched by object name, so renaming the panel stops the request; no callback is passed, so
    // nothing is granted.
    if (NextPanel->name == "Upgrade") RequestAd("nat");
    gameObject->SetActive(false);
    NextPanel->SetActive(true);
}

void ActiveDeactiveObjects::HidePanel(engine::GameObject* NextPanel) {
    gameObject->SetActive(true);
    if (NextPanel) NextPanel->SetActive(false);
}

void ActiveDeactiveObjects::ShowSettingAd() {
    RequestAd("nat");
}

void ActiveDeactiveObjects::AddGemByAD() {
    RequestAd("video", [] { GrantReward("freegem2"); });
}

void ActiveDeactiveObjects::threetimes() {
    RequestAd("video", [] { GrantReward("doubletimes"); });
}

}  // namespace game
