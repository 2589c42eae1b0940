/*
 * Moves ad settings between JSON and structs: each FromJson fills fields by key, and ToJson builds
 * an object from the current values. MakeChannelData picks the concrete class for a channel, and
 * IsAssetOfClass tells whether a JSON value may be read as a given class.
 */
#include "game/ads/ad_data.h"

namespace game {

using engine::Json;
using engine::Read;
using engine::ReadEnum;

void AdData::FromJson(const Json& j) {
    // `channel` is the class's own and is not taken from the asset.
    ReadEnum(j, "adType", adType);
    Read(j, "openId", openId);
    Read(j, "param", param);
    Read(j, "limit", limit);
    Read(j, "style", style);
    Read(j, "adId", adId);
    Read(j, "testAdId", testAdId);
}

Json AdData::ToJson() const {
    Json j = Json::object();
    // Written but not read back, so a reader must first create the object of the right channel
    // class.
    j["channel"] = static_cast<int>(channel);
    j["adType"] = static_cast<int>(adType);
    j["openId"] = openId;
    j["param"] = param;
    j["limit"] = limit;
    j["style"] = style;
    j["adId"] = adId;
    j["testAdId"] = testAdId;
    return j;
}

// The caller owns the result and must check it, since a channel without a class here gives null.
std::unique_ptr<AdData> MakeChannelData(Channel channel) {
    switch (channel) {
        case Channel::OPPO:
            return std::make_unique<OPPOData>();
        case Channel::VIVO:
            return std::make_unique<VIVOData>();
        case Channel::XIAOMI:
            return std::make_unique<XMData>();
        case Channel::HUAWEI:
            return std::make_unique<HWData>();
        default:
            return nullptr;
    }
}

// Keys are matched exactly as spelled, "isDealyTime" included, so a key changed here must also
// change in ToJson and in the assets.
void QORShowAD::FromJson(const Json& j) {
    Read(j, "isFirst", isFirst);
    Read(j, "isInterval", isInterval);
    Read(j, "interval", interval);
    ReadEnum(j, "showAdType", showAdType);
    Read(j, "stopInterval", stopInterval);
    Read(j, "param", param);
    Read(j, "isPause", isPause);
    Read(j, "isCD", isCD);
    Read(j, "CDTime", CDTime);
    Read(j, "stopCDTime", stopCDTime);
    Read(j, "isDealyTime", isDealyTime);
    Read(j, "delayTime", delayTime);
    Read(j, "isRefresh", isRefresh);
    Read(j, "refreshTime", refreshTime);
    Read(j, "isRemoveKey", isRemoveKey);
    Read(j, "removeKey", removeKey);
    Read(j, "key", key);
}

Json QORShowAD::ToJson() const {
    Json j = Json::object();
    j["isFirst"] = isFirst;
    j["isInterval"] = isInterval;
    j["interval"] = interval;
    j["showAdType"] = static_cast<int>(showAdType);
    j["stopInterval"] = stopInterval;
    j["param"] = param;
    j["isPause"] = isPause;
    j["isCD"] = isCD;
    j["CDTime"] = CDTime;
    j["stopCDTime"] = stopCDTime;
    j["isDealyTime"] = isDealyTime;
    j["delayTime"] = delayTime;
    j["isRefresh"] = isRefresh;
    j["refreshTime"] = refreshTime;
    j["isRemoveKey"] = isRemoveKey;
    // An empty string is written as null, not as "".
    j["removeKey"] = removeKey.empty() ? Json(nullptr) : Json(removeKey);
    j["key"] = key.empty() ? Json(nullptr) : Json(key);
    return j;
}

void SceneBanner::FromJson(const Json& j) {
    Read(j, "sceneName", sceneName);
    Read(j, "bannerId", bannerId);
    Read(j, "interval", interval);
}

// A missing "class" key is accepted, but one that is present must match: {} passes, while
// {"class": 3} fails.
bool IsAssetOfClass(const Json& j, const char* className) {
    if (!j.is_object()) return false;
    auto it = j.find("class");
    if (it == j.end()) return true;
    // The type test comes first because get_ref throws on a value that is not a string.
    return it->is_string() && it->get_ref<const std::string&>() == className;
}

}  // namespace game
