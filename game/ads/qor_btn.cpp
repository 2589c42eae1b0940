/*
 * Turns a designer's settings into a consent message or an ad request. Start decides by channel
 * whether the control is live and attaches the click; OnClick then acts by btnType. Accompanying
 * placements skip the click and are requested on enabling.
 */
#include "game/ads/qor_btn.h"

#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_scheduler.h"

namespace game {

bool QORBtn::ForThisBuild() const {
    AdScheduler* s = AdScheduler::Instance();
    // False without a scheduler too, so nothing is requested then.
    return s && (channel == Channel::NONE || channel == s->channel);
}

void QORBtn::RequestWithFollowUp() {
    AdScheduler* s = AdScheduler::Instance();
    if (!s) return;
    // The action holds a copy of the text, not this button, which may be gone when it runs. It
    // also looks the scheduler up again for the same reason.
    std::string followUp = callBack;
    s->ShowAD(key, [followUp] {
        if (followUp.empty()) return;
        // The follow-up gets no action of its own, so the chain ends after one step.
        if (AdScheduler* again = AdScheduler::Instance()) again->ShowAD(followUp, nullptr);
    });
}

void QORBtn::OnEnable() {
    // An accompanying placement comes with every showing of its panel.
    if (btnType == BtnType::ACCOMPANYING && ForThisBuild()) RequestWithFollowUp();
}

void QORBtn::Start() {
    AdScheduler* s = AdScheduler::Instance();
    if (!s) return;
    if (!ForThisBuild()) {
        // A button of another channel may stay visible, but the return leaves it without a click
        // listener.
        gameObject->SetActive(isActive);
        return;
    }
    if (useType != UseType::UGUI) return;
    auto* button = GetComponent<engine::Button>();
    if (!button) button = gameObject->AddComponent<engine::Button>();
    // The listener goes through a Ref, so a click after this component is gone finds null and does
    // nothing.
    engine::Ref<QORBtn> self(this);
    button->onClick.AddListener([self] {
        if (QORBtn* b = self.get()) b->OnClick();
    });
}

void QORBtn::OnClick() {
    switch (btnType) {
        case BtnType::AGE:
        case BtnType::PRIVACY: {
            const char* message = btnType == BtnType::AGE ? "ShowAgeAppropriateTips" : "ShowPrivacyPolicy";
            if (engine::GameObject* tools = engine::GameObject::Find("QORTools"))
                tools->SendMessage(message);
            else
                engine::Debug::LogWarning(std::string("QORBtn: no consent canvas \"QORTools\" for ") +
                                          message);
            break;
        }
        case BtnType::AD_CLICK_EVENT:
            RequestWithFollowUp();
            break;
        case BtnType::ACCOMPANYING:
            break;
    }
}

void QORBtn::FromJson(const engine::Json& j, const engine::PrefabContext&) {
    engine::ReadEnum(j, "channel", channel);
    engine::Read(j, "isActive", isActive);
    engine::ReadEnum(j, "btnType", btnType);
    engine::ReadEnum(j, "useType", useType);
    engine::Read(j, "key", key);
    engine::Read(j, "callBack", callBack);
}

}  // namespace game
