/*
 * Carries ad requests out to the host as named calls and brings the host's text notices back to
 * the game as events. The outgoing methods pass through CallHost, while incoming messages reach
 * OnMessage, which picks a handler by name; handlers that carry text parse it with ReadNotice
 * before they raise anything. Both directions share the stored kVideoKey flag: ShowRewardVideo
 * sets it, and the ready, failed and complete notices can clear it. Awake has to run before
 * instance() can return the bridge, because it fills the slot that instance() reads.
 */
#include "game/ads/qor_bridge.h"

#include "engine/core/context.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/host/host.h"
#include "engine/storage/settings.h"

namespace game {

namespace {

// The slot belongs to the current engine context, so each context has its own bridge. It is
// returned by reference because Awake fills it and OnDestroy empties it in place.
engine::Ref<QORBridge>& Instance() {
    struct InstancePart {
        engine::Ref<QORBridge> value{};
    };
    return engine::Context::Current().Part<InstancePart>().value;
}

void CallHost(const char* method, std::vector<engine::HostArg> args) {
    engine::HostBridge::Call(method, args);
}

// Reads one member of a notice: absent and null read as empty; any other
// type makes the whole notice unreadable.
bool ReadNoticeMember(const engine::Json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    // The output is left untouched here, so it keeps the empty string that CallBackInfo starts
    // with.
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::optional<CallBackInfo> ParseCallBackInfo(std::string_view text) {
    engine::Json j;
    // Valid JSON of another shape, such as an array, is refused in the same way as text that does
    // not parse.
    if (!engine::ParseJson(text, j) || !j.is_object()) return std::nullopt;
    CallBackInfo info;
    // Numbers are not converted: {"param":"1"} is read as "1", but {"param":1} refuses the whole
    // notice, even when the other members are fine.
    if (!ReadNoticeMember(j, "type", info.type) || !ReadNoticeMember(j, "param", info.param) ||
        !ReadNoticeMember(j, "msg", info.msg))
        return std::nullopt;
    return info;
}

namespace {
// A notice the bridge cannot read raises nothing; the line says why it went quiet.
std::optional<CallBackInfo> ReadNotice(const char* notice, const std::string& text) {
    auto info = ParseCallBackInfo(text);
    if (!info)
        engine::Debug::LogWarning(std::string("QORBridge: ") + notice +
                                  " ignored, its text is not a JSON object of string members");
    return info;
}
}  // namespace

// Null before the first Awake and after the live bridge is destroyed, so callers have to check it.
QORBridge* QORBridge::instance() {
    return Instance().get();
}

void QORBridge::Awake() {
    // Named first, so even a duplicate carries the name until it is gone.
    gameObject->name = "SDKManager";
    // The first bridge wins. A later one destroys its own object and returns before it can take
    // the slot or be kept across scene loads.
    if (QORBridge* other = Instance().get(); other && other != this) {
        engine::Object::Destroy(gameObject);
        return;
    }
    Instance() = this;
    engine::Object::DontDestroyOnLoad(gameObject);
}

void QORBridge::OnDestroy() {
    // A duplicate that Awake turned away also ends up here; the comparison stops it from emptying
    // the slot of the bridge that is still live.
    if (Instance().get() == this) Instance().reset();
}

bool QORBridge::OnMessage(const std::string& method, const std::string& arg) {
    if (method == "onAdReady") {
        onAdReady(arg);
    } else if (method == "onAdClose") {
        onAdClose(arg);
    } else if (method == "onAdShow") {
        onAdShow();
    } else if (method == "onAdFailed") {
        onAdFailed(arg);
    } else if (method == "onAdComplete") {
        onAdComplete(arg);
    } else if (method == "onAdClick") {
        onAdClick();
    } else {
        // False means that the name is not one of the bridge's notices. True only says that a
        // handler ran, which may still have ignored an unreadable text.
        return false;
    }
    return true;
}

void QORBridge::InitBanner(const std::string& adId, const std::string& openId, int param, int limit) {
    CallHost("initWaterFallFloatIconAd", {adId, openId, param, limit});
}
void QORBridge::ShowBanner(int param) {
    CallHost("showWaterFallFloatIconAd", {param});
}
void QORBridge::CloseBanner(int param) {
    CallHost("closeWaterFallFloatIconAd", {param});
}

void QORBridge::InitInterstitialAd(const std::string& adId, const std::string& openId, int param, int limit) {
    CallHost("initInterstitialAd", {adId, openId, param, limit});
}
void QORBridge::ShowInterstitialAd(int param) {
    CallHost("showInterstitialAd", {param});
}

// The waterfall inits take no open id: the host expects the empty string there.
void QORBridge::InitRewardVideo(const std::string& adId, const std::string&, int param, int limit) {
    CallHost("initWaterFallRewardAd", {adId, std::string(), param, limit});
}

void QORBridge::ShowRewardVideo(int param) {
    if (engine::PlayerPrefs::GetInt(kVideoKey, 0) != 0) return;  // one is in progress
    // Set before the host call, so a notice that arrives during the call clears the flag and is
    // not overwritten afterwards. Until the flag is 0 again, further requests return above without
    // reaching the host.
    engine::PlayerPrefs::SetInt(kVideoKey, 1);
    CallHost("showWaterFallRewardAd", {param});
}

void QORBridge::InitNativeBanner(const std::string& adId, const std::string&, int param, int limit) {
    CallHost("initWaterFallBannerAd", {adId, std::string(), param, limit});
}
void QORBridge::ShowNativeBanner(int param) {
    CallHost("showWaterFallBannerAd", {param});
}
void QORBridge::CloseNativeBanner(int param) {
    CallHost("closeWaterFallBannerAd", {param});
}

void QORBridge::InitNativePatch(const std::string& adId, const std::string&, int param, int limit) {
    CallHost("initWaterFallPatchAd", {adId, std::string(), param, limit});
}
void QORBridge::ShowNativePatch(int param) {
    CallHost("showWaterFallPatchAd", {param});
}
void QORBridge::CloseNativePatch(int param) {
    CallHost("closeWaterFallPatchAd", {param});
}

void QORBridge::InitNativeInterstitialAd(const std::string& adId, const std::string&, int param, int limit) {
    CallHost("initWaterFallInterstitialAd", {adId, std::string(), param, limit});
}
void QORBridge::ShowNativeInterstitialAd(int param) {
    CallHost("showWaterFallInterstitialAd", {param});
}
void QORBridge::CloseNativeInterstitialAd(int param) {
    CallHost("closeWaterFallInterstitialAd", {param});
}

void QORBridge::InitSpecAd(const std::string& adId, const std::string& openId, int param, int limit) {
    CallHost("initSpecAd", {adId, openId, param, limit});
}
void QORBridge::ShowSpecAd(int param) {
    CallHost("showSpecAd", {param});
}

void QORBridge::OnQuitGame() {
    CallHost("onQuitGame", {});
}
void QORBridge::ShowToast(const std::string& msg) {
    CallHost("showToast", {msg});
}

void QORBridge::onAdReady(const std::string& text) {
    auto info = ReadNotice("onAdReady", text);
    if (!info) return;
    if (info->param == "1") {
        // The flag is cleared before the event is raised, so a listener that asks for the next
        // video at once is not turned away by ShowRewardVideo. The other handlers keep the same
        // order.
        engine::PlayerPrefs::SetInt(kVideoKey, 0);
        RewardCompleteCallBack.Raise(info->param);
    }
}

void QORBridge::onAdClose(const std::string& text) {
    auto info = ReadNotice("onAdClose", text);
    if (!info) return;
    // This type does not tell a patch from a banner, so both events are raised with the same
    // param.
    if (info->type == "60") {
        NativePatchCloseCallBack.Raise(info->param);
        NativeBannerCloseCallBack.Raise(info->param);
    }
    if (info->type == "120") NativeInterstitialCloseCallBack.Raise(info->param);
}

void QORBridge::onAdShow() {}

void QORBridge::onAdFailed(const std::string& text) {
    auto info = ReadNotice("onAdFailed", text);
    if (!info) return;
    // The tests in this method are separate, not exclusive. Type "140" with param "2" clears the
    // flag and shows the toast; type "140" with param "1" does that and then raises the reward
    // event as well.
    if (info->type == "140") {
        engine::PlayerPrefs::SetInt(kVideoKey, 0);
        ShowToast(kFailToast);
    }
    // A failure of this type is reported through the close event, so listeners get the same signal
    // as from onAdClose.
    if (info->type == "120") NativeInterstitialCloseCallBack.Raise(info->param);
    // A failed reward video still pays: the slot's reward event follows.
    if (info->param == "1") {
        engine::PlayerPrefs::SetInt(kVideoKey, 0);
        RewardCompleteCallBack.Raise(info->param);
    }
}

void QORBridge::onAdComplete(const std::string& text) {
    auto info = ReadNotice("onAdComplete", text);
    if (!info) return;
    // Either match is enough: type "140" raises the reward event with whatever param it carries,
    // and param "1" does so for every type.
    if (info->type == "140" || info->param == "1") {
        engine::PlayerPrefs::SetInt(kVideoKey, 0);
        RewardCompleteCallBack.Raise(info->param);
    }
}

void QORBridge::onAdClick() {}

}  // namespace game
