// The scheduler's second half: the per-scene banner with its refresh timer,
// and the routing of the SDK's reward and close notices to the callers' actions.
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/qor_bridge.h"

namespace game {

namespace {
// Takes the action out before running it: the action may make a new request
// for the same slot, which must not be wiped by our removal afterwards.
AdAction TakeAction(std::map<int, AdAction>& dict, int slot) {
    auto it = dict.find(slot);
    if (it == dict.end() || !it->second) return nullptr;
    AdAction fn = std::move(it->second);
    dict.erase(it);
    return fn;
}
}  // namespace

void AdScheduler::ShowRewardVideo(int param, AdAction callBack) {
    if (QORBridge* b = QORBridge::instance()) b->ShowRewardVideo(param);
    // Stored even when the bridge dropped the call: the newest action wins.
    rewardCompleteDict[param] = std::move(callBack);
}

void AdScheduler::ShowToast(const std::string& msg) {
    if (QORBridge* b = QORBridge::instance()) b->ShowToast(msg);
}

void AdScheduler::RewardVideo(const std::string& param) {
    int slot = 0;
    if (!ParseSlot(param, slot)) return;
    auto it = rewardCompleteDict.find(slot);
    if (it == rewardCompleteDict.end()) return;
    AdAction fn = std::move(it->second);
    rewardCompleteDict.erase(it);
    if (fn) fn();
}

void AdScheduler::NativeInterstitialClose(const std::string& param) {
    int slot = 0;
    if (!ParseSlot(param, slot)) return;
    if (AdAction close = TakeAction(nativeInterstitialCloseDict, slot)) close();
    if (AdAction resume = TakeAction(nativeInterstitialClosePauseDict, slot)) resume();
}

void AdScheduler::NativeBannerClose(const std::string&) {}
void AdScheduler::NativePatchClose(const std::string&) {}

bool AdScheduler::BannerIndexValid(int id) const {
    return id >= 0 && static_cast<size_t>(id) < bannerParam.size() && bannerParam[id];
}

void AdScheduler::SetShowBannerAble(bool value) {
    showBannerAble = value;
    if (value) timer = 0;
    if (!BannerIndexValid(bannerId)) {
        engine::Debug::LogError("qor:::banner " + std::to_string(bannerId) + " is not in bannerParam (" +
                                std::to_string(bannerParam.size()) + " banners); no banner request");
        return;
    }
    const std::shared_ptr<QORShowAD>& rec = bannerParam[bannerId];
    if (value) {
        ShowLog("请求的下标" + std::to_string(bannerId));
        RequestAd(rec, rec->param, nullptr);
        return;
    }
    // The close goes through the same record's rules, cool-down included.
    auto close = std::make_shared<QORShowAD>(*rec);
    close->showAdType = rec->showAdType == ShowAdType::showNativeBanner ? ShowAdType::closeNativeBanner
                                                                        : ShowAdType::closeBanner;
    ShowLog("请求的下标" + std::to_string(bannerId));
    RequestAd(close, rec->param, nullptr);
}

void AdScheduler::SetBannerId(int id) {
    if (!BannerIndexValid(id)) {
        engine::Debug::LogError("qor:::banner " + std::to_string(id) + " is not in bannerParam (" +
                                std::to_string(bannerParam.size()) + " banners); the banner stays as it is");
        return;
    }
    if (id != bannerId) SetShowBannerAble(false);
    bannerId = id;
    ShowLog("当前banner下标" + std::to_string(id));
    SetShowBannerAble(true);
}

void AdScheduler::OnSceneLoaded(const std::string& sceneName) {
    if (!isRefresh) return;
    for (const SceneBanner& entry : sceneBanners) {
        if (entry.sceneName != sceneName) continue;
        SetBannerId(entry.bannerId);
        setBannerIntervalTime = static_cast<float>(entry.interval);
    }
}

void AdScheduler::BannerTimer() {
    timer += engine::Time::deltaTime();
    if (!isRefresh) return;
    // A refresh time of 0 (no scene entry yet) would ask for the banner every
    // frame; no time means no timed refresh.
    if (setBannerIntervalTime <= 0 || timer < setBannerIntervalTime) return;
    timer = 0;
    if (!showBannerAble) return;
    if (!BannerIndexValid(bannerId)) {
        engine::Debug::LogError("qor:::banner " + std::to_string(bannerId) +
                                " is not in bannerParam; no refresh");
        return;
    }
    ShowLog("请求的下标" + std::to_string(bannerId));
    RequestAd(bannerParam[bannerId], bannerParam[bannerId]->param, nullptr);
}

}  // namespace game
