// The one place that talks to the host's ad SDK: ad operations become calls of
// named host methods, and the SDK's notices (messages to the scene object
// "SDKManager") become the four events below.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "game/ads/ad_event.h"

namespace game {

// A parsed host notice. A member that was missing or null is empty.
struct CallBackInfo {
    std::string type;
    std::string param;
    std::string msg;
};

// Reads a notice text. Anything but a JSON object whose "type", "param" and
// "msg" members are strings (or null, or absent) is refused.
std::optional<CallBackInfo> ParseCallBackInfo(std::string_view text);

class QORBridge : public engine::Behaviour {
public:
    // The single live bridge, or null.
    static QORBridge* instance();

    // No Java class or activity on the desktop: the host is reached through
    // engine::HostBridge, which does nothing when there is no host.
    AdEvent RewardCompleteCallBack;
    AdEvent NativeBannerCloseCallBack;
    AdEvent NativeInterstitialCloseCallBack;
    AdEvent NativePatchCloseCallBack;

    void Awake() override;
    void OnDestroy() override;
    bool OnMessage(const std::string& method, const std::string& arg) override;

    void InitBanner(const std::string& adId, const std::string& openId, int param, int limit);
    void ShowBanner(int param);
    void CloseBanner(int param);
    void InitInterstitialAd(const std::string& adId, const std::string& openId, int param, int limit);
    void ShowInterstitialAd(int param);
    void InitRewardVideo(const std::string& adId, const std::string& openId, int param, int limit);
    void ShowRewardVideo(int param);
    void InitNativeBanner(const std::string& adId, const std::string& openId, int param, int limit);
    void ShowNativeBanner(int param);
    void CloseNativeBanner(int param);
    void InitNativePatch(const std::string& adId, const std::string& openId, int param, int limit);
    void ShowNativePatch(int param);
    void CloseNativePatch(int param);
    void InitNativeInterstitialAd(const std::string& adId, const std::string& openId, int param, int limit);
    void ShowNativeInterstitialAd(int param);
    void CloseNativeInterstitialAd(int param);
    void InitSpecAd(const std::string& adId, const std::string& openId, int param, int limit);
    void ShowSpecAd(int param);
    void OnQuitGame();
    void ShowToast(const std::string& msg);

    // The host's notices.
    void onAdReady(const std::string& text);
    void onAdClose(const std::string& text);
    void onAdShow();
    void onAdFailed(const std::string& text);
    void onAdComplete(const std::string& text);
    void onAdClick();

    // Stored setting: 1 while a reward video is in progress.
    static constexpr const char* kVideoKey = "Video";
    static constexpr const char* kFailToast = "广告加载失败";
};

}  // namespace game
