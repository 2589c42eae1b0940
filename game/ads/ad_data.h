// The channel data records: what to initialise in the host SDK (AdData and its
// four channel classes) and how each placement code is requested (QORShowAD).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "game/ads/channel.h"

namespace game {

// One ad to initialise in the host SDK.
struct AdData {
    Channel channel = Channel::NONE;
    InitAdType adType = InitAdType::initNativeBanner;
    std::string openId;
    int param = 0;
    int limit = -1;
    std::string style;
    std::string adId;
    std::string testAdId;

    virtual ~AdData() = default;
    // The asset class name the loader accepts from a channel's folder.
    virtual const char* className() const { return "AdData"; }
    void FromJson(const engine::Json& j);
    engine::Json ToJson() const;
};

// The channel classes add nothing but their channel.
struct OPPOData : AdData {
    OPPOData() { channel = Channel::OPPO; }
    const char* className() const override { return "OPPOData"; }
};
struct VIVOData : AdData {
    VIVOData() { channel = Channel::VIVO; }
    const char* className() const override { return "VIVOData"; }
};
struct XMData : AdData {
    XMData() { channel = Channel::XIAOMI; }
    const char* className() const override { return "XMData"; }
};
struct HWData : AdData {
    HWData() { channel = Channel::HUAWEI; }
    const char* className() const override { return "HWData"; }
};

// A fresh record of the channel's own class; null for NONE or an unknown value.
std::unique_ptr<AdData> MakeChannelData(Channel channel);

// One placement of one channel.
struct QORShowAD {
    bool isFirst = true;
    bool isInterval = false;
    int interval = 0;
    ShowAdType showAdType = ShowAdType::showBanner;
    bool stopInterval = false;
    int param = 0;
    bool isPause = false;
    bool isCD = false;
    int CDTime = 0;
    bool stopCDTime = false;
    bool isDealyTime = false;
    int delayTime = 0;
    bool isRefresh = false;
    int refreshTime = 0;
    bool isRemoveKey = false;
    std::string removeKey;  // empty stands for null
    std::string key;        // empty stands for null

    static constexpr const char* kClassName = "QORShowAD";
    void FromJson(const engine::Json& j);
    engine::Json ToJson() const;
};

// Which banner, and which refresh time, a scene uses.
struct SceneBanner {
    std::string sceneName;
    int bannerId = 0;
    int interval = 0;

    void FromJson(const engine::Json& j);
};

// True when an asset may be read as `className`: an object whose optional
// "class" member names that class.
bool IsAssetOfClass(const engine::Json& j, const char* className);

}  // namespace game
