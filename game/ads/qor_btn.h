// A button that scene designers drop on a control to open a consent panel or
// to request an ad placement, for one channel or for all of them.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "game/ads/channel.h"

namespace game {

enum class BtnType { AGE = 0, PRIVACY = 1, AD_CLICK_EVENT = 2, ACCOMPANYING = 3 };
enum class UseType { UGUI = 0, COLLISION = 1 };

class QORBtn : public engine::Behaviour {
public:
    Channel channel = Channel::NONE;  // NONE: every channel
    bool isActive = true;             // stays visible in a build of another channel
    BtnType btnType = BtnType::AGE;
    UseType useType = UseType::UGUI;
    std::string key;       // placement of AD_CLICK_EVENT and ACCOMPANYING
    std::string callBack;  // follow-up placement; empty: none

    void OnEnable() override;
    void Start() override;
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

    // The click action by btnType.
    void OnClick();

private:
    // True when the scheduler's channel is this button's (or the button is
    // for every channel).
    bool ForThisBuild() const;
    void RequestWithFollowUp();
};

}  // namespace game
