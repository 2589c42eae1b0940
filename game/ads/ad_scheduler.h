// The ad scheduler: turns each placement request of the game ("nat", "ins",
// "video", ...) into zero or one request to the host's ad SDK, by the rules of
// the active channel's data; keeps one banner per scene; and routes the SDK's
// reward and close notices back to the actions the callers handed in.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/ads/ad_data.h"
#include "game/ads/channel.h"
#include "game/ads/keyed_pool.h"

namespace game {

class QORBridge;

// A caller's parameterless action; may be empty.
using AdAction = std::function<void()>;

// The scheduler's settings, as a scene would set them on its object.
struct AdSchedulerSettings {
    Channel channel = Channel::NONE;
    bool isTest = false;
    bool isRefresh = false;
    bool qorTools = false;
    bool isLog = false;
    std::vector<QORShowAD> bannerParam;
    std::vector<SceneBanner> sceneBanners;
    // Real seconds after which a pause that no close notice ended is lifted,
    // so a host that never answers cannot freeze the game; 0 waits for ever.
    float pauseTimeout = 60.0f;
};

class AdScheduler : public engine::Behaviour {
public:
    // --- fields, in the order the scene data knows them ---
    Channel channel = Channel::NONE;
    std::vector<std::shared_ptr<QORShowAD>> hwShowAd, oppoShowAd, vivoShowAd, xmShowAd;
    // Initialisation data; a null entry is one that could not be read.
    std::vector<std::shared_ptr<HWData>> hwAdParams;
    std::vector<std::shared_ptr<XMData>> xmAdParams;
    std::vector<std::shared_ptr<OPPOData>> oppoAdParams;
    std::vector<std::shared_ptr<VIVOData>> vivoAdParams;
    bool isTest = false;
    std::map<int, AdAction> rewardCompleteDict;
    std::map<int, AdAction> nativeInterstitialCloseDict;
    std::map<int, AdAction> nativeInterstitialClosePauseDict;
    bool isRefresh = false;
    std::vector<std::shared_ptr<QORShowAD>> bannerParam;
    float setBannerIntervalTime = 0;
    float timer = 0;
    int bannerId = 0;
    KeyedPool<int> intervalPool;
    KeyedPool<std::shared_ptr<QORShowAD>> adParamPool;
    KeyedPool<float> CDTimePool;
    KeyedPool<float> adRefreshPool;
    bool qorTools = false;
    bool isLog = false;
    std::vector<SceneBanner> sceneBanners;
    bool isPause = false;
    float pauseTimeout = 60.0f;

    static AdScheduler* Instance();

    // Settings must be in place before the component wakes (see SpawnAdScheduler).
    void ApplySettings(const AdSchedulerSettings& settings);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // --- offered to the game ---
    void ShowAD(const std::string& key, AdAction callBack);
    bool ShowBannerAble() const { return showBannerAble; }
    void SetShowBannerAble(bool value);
    // The game's own time scale: set at once, or, while a pausing ad holds the
    // game at 0, kept as the scale the ad's close gives back.
    void SetGameTimeScale(float scale);
    void SetBannerId(int id);
    void ShowToast(const std::string& msg);

    // --- the request pipeline ---
    void InitAdParam();
    void InitReqParam();
    void InitAd(InitAdType adType, const std::string& adId, const std::string& openId, int param, int limit,
                const std::string& style);
    void ShowAdData(const std::string& key, const std::vector<std::shared_ptr<QORShowAD>>& showAdParam,
                    AdAction callBack);
    static std::shared_ptr<QORShowAD> SearchAdParam(
        const std::string& key, const std::vector<std::shared_ptr<QORShowAD>>& showAdParam);
    void RequestAd(const std::shared_ptr<QORShowAD>& adShow, int param, AdAction callBack);
    void ShowRewardVideo(int param, AdAction callBack);
    void Subtraction();
    void PauseCheck();
    void AdRefreshPool();
    void ShowLog(const std::string& msg) const;

    // --- handlers of the bridge's events ---
    void RewardVideo(const std::string& param);
    void NativeInterstitialClose(const std::string& param);
    void NativeBannerClose(const std::string& param);
    void NativePatchClose(const std::string& param);

    // The scene-loaded handler.
    void OnSceneLoaded(const std::string& sceneName);

    // The active channel's placement list (empty for NONE).
    const std::vector<std::shared_ptr<QORShowAD>>& ActiveShowAdList() const;
    // State of the ad layer for script dumps.
    engine::Json DumpState() const;

private:
    engine::Coroutine DelayTimeAd(float time, std::shared_ptr<QORShowAD> showAdData, AdAction callBack);
    template <class T>
    void LoadInitList(const char* folder, std::vector<std::shared_ptr<T>>& out);
    void CallInitList(const std::vector<std::shared_ptr<AdData>>& list);
    void LoadReqList(const char* folder, std::vector<std::shared_ptr<QORShowAD>>& out);
    void BannerTimer();
    bool BannerIndexValid(int id) const;
    void ConfigFault(const std::string& msg) const;
    // Pausing: each passing pausing request holds one token; the game resumes
    // when the last one is released.
    AdAction HoldPause();
    void ReleasePause(int token);
    void LiftStalePause();
    void SubscribeBridge();

    bool showBannerAble = false;
    std::vector<int> pauseTokens_;
    std::map<int, int> pauseTokenOfSlot_;
    int nextPauseToken_ = 1;
    float pausedTimeScale_ = 1.0f;
    float pausedRealSeconds_ = 0;
    int sceneLoadedHandle_ = 0;
    std::vector<std::pair<int, int>> bridgeHandles_;  // (event index, handle)
    engine::Ref<QORBridge> bridge_;
};

// Builds a scheduler object with these settings (the "AdScheduler" template
// does this with the start-up settings). Returns its object, or null when a
// scheduler already lives and the copy removed itself.
engine::GameObject* SpawnAdScheduler(const AdSchedulerSettings& settings);

// Strict slot text: an optional sign and decimal digits within int range.
bool ParseSlot(const std::string& text, int& out);
// Seconds in logs: the shortest text that reads back to the same float.
std::string FormatSeconds(float value);

}  // namespace game
