// Distribution channels and the ad kinds that the channel data names by number.
#pragma once

#include <optional>
#include <string>

namespace game {

enum class Channel { NONE = 0, OPPO = 1, VIVO = 2, XIAOMI = 3, HUAWEI = 4 };

// Which bridge init operation an initialisation record calls.
enum class InitAdType {
    initBanner = 0,
    initNativeBanner = 1,
    initNativeInterstitialAd = 2,
    initRewardVideo = 3,
    initNativePatch = 4,
    initNativeTemplate = 5,
    initIcon = 6,
};

// What a request of a placement does.
enum class ShowAdType {
    showBanner = 0,
    closeBanner = 1,
    showNativeBanner = 2,
    closeNativeBanner = 3,
    showInterstitialAd = 4,
    showRewardVideo = 5,
    showNativeInterstitialAd = 6,
    showSplashAd = 7,
    showNativePatch = 8,
    closeNativePatch = 9,
    showNativeTemplate = 10,
    showIcon = 11,
};

// "NONE", "OPPO", "VIVO", "XIAOMI", "HUAWEI" (exact, as the command line gives them).
std::optional<Channel> ChannelFromName(const std::string& name);
const char* ChannelName(Channel channel);
// The folder name of a channel's data: "OPPO", "VIVO", "XM", "HW"; empty for NONE.
const char* ChannelFolder(Channel channel);
bool IsAdChannel(Channel channel);

// Only these two kinds get a close notice that can end a pause.
inline bool ClosesWithNotice(ShowAdType type) {
    return type == ShowAdType::showNativeInterstitialAd || type == ShowAdType::showNativeTemplate;
}

}  // namespace game
