// Longer than most files: one component whose placement queue, cool-downs and
// channel rules read the same state, so they stay together.
#include "game/ads/ad_scheduler.h"

#include <charconv>
#include <climits>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "game/ads/qor_bridge.h"

namespace game {

namespace {
// One slot per engine context, so separate contexts can each run their own scheduler.
engine::Ref<AdScheduler>& Scheduler() {
    struct SchedulerPart {
        engine::Ref<AdScheduler> value{};
    };
    return engine::Context::Current().Part<SchedulerPart>().value;
}
// ActiveShowAdList returns a reference, so the empty answer needs an object that outlives the
// call.
const std::vector<std::shared_ptr<QORShowAD>> kNoPlacements;
}  // namespace

// On failure out keeps its previous value, so callers must check the result.
bool ParseSlot(const std::string& text, int& out) {
    std::optional<int> v = engine::ParseInt(text);
    if (v) out = *v;
    return v.has_value();
}

std::string FormatSeconds(float value) {
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "0";
    return std::string(buf, ptr);
}

AdScheduler* AdScheduler::Instance() {
    return Scheduler().get();
}

// Has to run before Awake, which reads channel and qorTools to decide what to load. The banner
// records are copied into new objects, so later changes to them do not reach the settings passed
// in.
void AdScheduler::ApplySettings(const AdSchedulerSettings& s) {
    channel = s.channel;
    isTest = s.isTest;
    isRefresh = s.isRefresh;
    qorTools = s.qorTools;
    isLog = s.isLog;
    pauseTimeout = s.pauseTimeout;
    bannerParam.clear();
    for (auto& b : s.bannerParam) bannerParam.push_back(std::make_shared<QORShowAD>(b));
    sceneBanners = s.sceneBanners;
}

void AdScheduler::ShowLog(const std::string& msg) const {
    if (isLog) engine::Debug::Log("qor:::" + msg);
}

// Faults of the data or settings are written whatever isLog says: they are
// how a broken build explains its missing ads.
void AdScheduler::ConfigFault(const std::string& msg) const {
    engine::Debug::LogWarning("qor:::" + msg);
}

void AdScheduler::Awake() {
    // A second scheduler removes its own object and returns before it loads or subscribes to
    // anything, so the first one's state and handlers stay untouched.
    if (AdScheduler* other = Scheduler().get(); other && other != this) {
        engine::Object::Destroy(gameObject);
        return;
    }
    Scheduler() = this;
    engine::Object::DontDestroyOnLoad(gameObject);

    // The bridge wakes inside Instantiate and registers itself as its instance.
    if (const engine::Prefab* t = engine::Resources::LoadPrefab("QORAdBridge"))
        engine::Instantiate(t);
    else
        ConfigFault("no template \"QORAdBridge\": ads stay silent");
    if (qorTools) {
        if (const engine::Prefab* t = engine::Resources::LoadPrefab("QORTools"))
            engine::Instantiate(t);
        else
            ConfigFault("no template \"QORTools\"");
    }
    // Order matters: the bridge has to exist before this call and before InitAdParam, because both
    // reach it through QORBridge::instance() and quietly do nothing without it.
    SubscribeBridge();
    InitAdParam();
    InitReqParam();
    // The callback captures this, so the handle is kept for OnDestroy to unregister it.
    sceneLoadedHandle_ = engine::SceneManager::AddSceneLoaded(
        [this](const engine::Scene& scene) { OnSceneLoaded(scene.name); });
}

void AdScheduler::SubscribeBridge() {
    QORBridge* b = QORBridge::instance();
    if (!b) return;
    // Remembers the bridge that was subscribed to, so OnDestroy removes the handlers from that one
    // and not from whichever is the instance by then.
    bridge_ = b;
    // The first number of each pair is the event's position in the events array of OnDestroy; the
    // two places must keep the same order.
    bridgeHandles_.push_back(
        {0, b->RewardCompleteCallBack.Add([this](const std::string& p) { RewardVideo(p); })});
    bridgeHandles_.push_back({1, b->NativeInterstitialCloseCallBack.Add(
                                     [this](const std::string& p) { NativeInterstitialClose(p); })});
    bridgeHandles_.push_back(
        {2, b->NativeBannerCloseCallBack.Add([this](const std::string& p) { NativeBannerClose(p); })});
    bridgeHandles_.push_back(
        {3, b->NativePatchCloseCallBack.Add([this](const std::string& p) { NativePatchClose(p); })});
}

void AdScheduler::OnDestroy() {
    if (Scheduler().get() != this) return;  // a removed copy owns nothing
    // The bridge may have been destroyed first; its handlers went with it, so there is nothing to
    // remove.
    if (QORBridge* b = bridge_.get()) {
        AdEvent* events[] = {&b->RewardCompleteCallBack, &b->NativeInterstitialCloseCallBack,
                             &b->NativeBannerCloseCallBack, &b->NativePatchCloseCallBack};
        for (auto& [index, handle] : bridgeHandles_) events[index]->Remove(handle);
    }
    bridgeHandles_.clear();
    if (sceneLoadedHandle_) engine::SceneManager::RemoveSceneLoaded(sceneLoadedHandle_);
    sceneLoadedHandle_ = 0;
    // A scheduler that goes while it holds the game paused gives the time back.
    if (isPause) {
        isPause = false;
        // Resume actions still held elsewhere find their token gone and change nothing.
        pauseTokens_.clear();
        engine::Time::timeScale() = pausedTimeScale_;
    }
    Scheduler().reset();
}

// ---------------------------------------------------------------- data

template <class T>
void AdScheduler::LoadInitList(const char* folder, std::vector<std::shared_ptr<T>>& out) {
    // Reads each asset of the folder into a record of type T. Readable assets of another class are
    // left out, while unreadable ones leave a null entry that CallInitList logs and skips.
    out.clear();
    std::string path = std::string("Ad/Init/") + folder;
    auto names = engine::Resources::List(path);
    if (names.empty()) ConfigFault("no initialisation data in \"" + path + "\"");
    // Exists only to ask the type for its class name, which is a virtual method.
    T probe;
    for (auto& name : names) {
        const engine::Json* j = engine::Resources::TryLoadJson(name);
        if (j && j->is_object() && !IsAssetOfClass(*j, probe.className())) continue;  // another class
        if (!j || !j->is_object()) {
            out.push_back(nullptr);  // unreadable: reported when the list is used
            continue;
        }
        auto rec = std::make_shared<T>();
        rec->FromJson(*j);
        out.push_back(rec);
    }
}

void AdScheduler::CallInitList(const std::vector<std::shared_ptr<AdData>>& list) {
    for (auto& rec : list) {
        if (!rec) {
            ShowLog("error !!!!!! 广告参数为丢失");
            continue;
        }
        // The test id applies to HUAWEI alone; the other channels use adId even when isTest is
        // set.
        const std::string& id = (channel == Channel::HUAWEI && isTest) ? rec->testAdId : rec->adId;
        InitAd(rec->adType, id, rec->openId, rec->param, rec->limit, rec->style);
    }
}

void AdScheduler::InitAdParam() {
    auto run = [this](const char* folder, auto& list) {
        LoadInitList(folder, list);
        // A vector of derived pointers does not convert to a vector of base pointers, so a new
        // vector is built; the records themselves stay shared.
        CallInitList(std::vector<std::shared_ptr<AdData>>(list.begin(), list.end()));
    };
    switch (channel) {
        case Channel::OPPO:
            run("OPPO", oppoAdParams);
            break;
        case Channel::VIVO:
            run("VIVO", vivoAdParams);
            break;
        case Channel::XIAOMI:
            run("XM", xmAdParams);
            break;
        case Channel::HUAWEI:
            run("HW", hwAdParams);
            break;
        default:
            break;  // NONE and unknown values initialise nothing
    }
}

void AdScheduler::InitAd(InitAdType adType, const std::string& adId, const std::string& openId, int param,
                         int limit, const std::string& /*style*/) {
    QORBridge* b = QORBridge::instance();
    if (!b) return;
    switch (adType) {
        case InitAdType::initBanner:
            b->InitBanner(adId, openId, param, limit);
            break;
        case InitAdType::initNativeBanner:
            b->InitNativeBanner(adId, openId, param, limit);
            break;
        // Native interstitials and native templates share one bridge call, just as their two show
        // types do in RequestAd.
        case InitAdType::initNativeInterstitialAd:
        case InitAdType::initNativeTemplate:
            b->InitNativeInterstitialAd(adId, openId, param, limit);
            break;
        case InitAdType::initRewardVideo:
            b->InitRewardVideo(adId, openId, param, limit);
            break;
        case InitAdType::initNativePatch:
            b->InitNativePatch(adId, openId, param, limit);
            break;
        case InitAdType::initIcon:
            b->InitSpecAd(adId, openId, param, limit);
            break;
    }
}

// Unlike LoadInitList, unreadable assets are reported and dropped here, so this list gets no null
// entries.
void AdScheduler::LoadReqList(const char* folder, std::vector<std::shared_ptr<QORShowAD>>& out) {
    out.clear();
    std::string path = std::string("Ad/Req/") + folder;
    auto names = engine::Resources::List(path);
    if (names.empty()) ConfigFault("no placement data in \"" + path + "\"");
    for (auto& name : names) {
        const engine::Json* j = engine::Resources::TryLoadJson(name);
        if (!j || !j->is_object()) {
            ConfigFault("placement asset \"" + name + "\" is unreadable and was skipped");
            continue;
        }
        if (!IsAssetOfClass(*j, QORShowAD::kClassName)) continue;
        auto rec = std::make_shared<QORShowAD>();
        rec->FromJson(*j);
        out.push_back(rec);
    }
}

// Fills the list of the current channel only; the others are left as they are.
void AdScheduler::InitReqParam() {
    switch (channel) {
        case Channel::OPPO:
            LoadReqList("OPPO", oppoShowAd);
            break;
        case Channel::VIVO:
            LoadReqList("VIVO", vivoShowAd);
            break;
        case Channel::XIAOMI:
            LoadReqList("XM", xmShowAd);
            break;
        case Channel::HUAWEI:
            LoadReqList("HW", hwShowAd);
            break;
        default:
            break;
    }
}

const std::vector<std::shared_ptr<QORShowAD>>& AdScheduler::ActiveShowAdList() const {
    switch (channel) {
        case Channel::OPPO:
            return oppoShowAd;
        case Channel::VIVO:
            return vivoShowAd;
        case Channel::XIAOMI:
            return xmShowAd;
        case Channel::HUAWEI:
            return hwShowAd;
        default:
            return kNoPlacements;
    }
}

// ---------------------------------------------------------------- frame step

void AdScheduler::Update() {
    // Cool-downs drop before the refresh pool makes its requests, so both work with the time of
    // this frame.
    Subtraction();
    PauseCheck();
    AdRefreshPool();
    if (engine::Input::GetBackKeyDown())
        if (QORBridge* b = QORBridge::instance()) b->OnQuitGame();
    BannerTimer();
}

void AdScheduler::Subtraction() {
    float dt = engine::Time::deltaTime();
    for (auto& key : CDTimePool.Keys()) {
        float* v = CDTimePool.Find(key);
        *v -= dt;
        // A finished cool-down stays in the pool at 0 instead of being removed: RequestAd takes
        // the entry's presence as proof that a cool-down was started before.
        if (*v <= 0) *v = 0;
    }
}

void AdScheduler::PauseCheck() {
    if (!isPause) return;
    // Written again each frame, so other code that sets the time scale directly cannot end the
    // pause. SetGameTimeScale is the way to change it meanwhile.
    if (engine::Time::timeScale() != 0) engine::Time::timeScale() = 0;
    LiftStalePause();
}

void AdScheduler::AdRefreshPool() {
    float dt = engine::Time::deltaTime();
    // Keys first: a re-request may add or remove entries of the pool.
    for (auto& key : adRefreshPool.Keys()) {
        // Looked up afresh because an earlier key's request in this loop may have removed this
        // entry.
        float* v = adRefreshPool.Find(key);
        if (!v) continue;
        *v -= dt;
        if (*v > 0) continue;
        if (IsAdChannel(channel)) {
            auto rec = SearchAdParam(key, ActiveShowAdList());
            if (!rec) {
                // Without a placement there is no refresh time to restart from; a kept entry would
                // stay below zero and come up again each frame.
                adRefreshPool.Remove(key);
                continue;
            }
            *v = static_cast<float>(rec->refreshTime);
        }
        // Runs after the countdown was rewound, since the request may change the pool and leave v
        // dangling. It passes the same interval and cool-down rules as a request from the game,
        // with no callback.
        ShowAD(key, nullptr);
    }
}

// ---------------------------------------------------------------- requests

void AdScheduler::ShowAD(const std::string& key, AdAction callBack) {
    if (channel == Channel::NONE) {
        // Without an ad channel the callback runs at once, so the game goes on as if the ad had
        // finished.
        if (callBack) callBack();
        ShowLog("广告调用 : → " + key);
        return;
    }
    if (IsAdChannel(channel)) ShowAdData(key, ActiveShowAdList(), std::move(callBack));
}

std::shared_ptr<QORShowAD> AdScheduler::SearchAdParam(const std::string& key,
                                                      const std::vector<std::shared_ptr<QORShowAD>>& list) {
    // The first match wins when keys repeat. The result is a copy, because ShowAdData and
    // RequestAd change flags such as isFirst, isInterval and isCD while running, and the loaded
    // list must keep its original values.
    for (auto& rec : list)
        if (rec && rec->key == key) return std::make_shared<QORShowAD>(*rec);
    return nullptr;
}

// Decides whether a request may go ahead and starts it through DelayTimeAd. The first request for
// a key puts a copy of its record in adParamPool; later ones reuse it and so see the flags that
// earlier ones changed. A request that is held back or counted down returns without an ad and
// without running callBack.
void AdScheduler::ShowAdData(const std::string& key, const std::vector<std::shared_ptr<QORShowAD>>& list,
                             AdAction callBack) {
    std::shared_ptr<QORShowAD> rec;
    if (key.empty()) {
        // No code at all: the request is lost rather than filed under nothing.
        ShowLog("error!!!!! 广告请求丢失");
    } else if (auto* kept = adParamPool.Find(key)) {
        rec = *kept;
    } else {
        rec = SearchAdParam(key, list);
        if (rec) {
            rec->key = key;
            adParamPool.Set(key, rec);
        } else {
            ShowLog("error!!!!! 未找到对应key的广告");
        }
    }
    if (!rec) return;

    // The refresh countdown starts with the first request, even one that is then held back. A
    // countdown already running is not restarted.
    if (rec->isRefresh && !adRefreshPool.Contains(key))
        adRefreshPool.Set(key, static_cast<float>(rec->refreshTime));

    float delay = rec->isDealyTime ? static_cast<float>(rec->delayTime) : 0.0f;
    if (rec->isFirst) {
        if (!rec->isInterval) {
            engine::StartCoroutine(this, DelayTimeAd(delay, rec, std::move(callBack)));
            return;
        }
        // Counts the requests to skip between two ads. With interval 2 the first call shows and
        // stores 2, the next two count down to 0 without an ad, and the fourth shows and stores 2
        // again.
        if (int* left = intervalPool.Find(key)) {
            if (*left != 0) {
                ShowLog("存在间隔 , 间隔次数 - 1");
                --*left;
                return;
            }
            ShowLog("无间隔 , 间隔次数 - 1");
            // Ends the counting for good once one full interval has passed, since this is the
            // pooled record: from the next request on, the branch without intervals is taken.
            if (rec->stopInterval) rec->isInterval = false;
        }
        engine::StartCoroutine(this, DelayTimeAd(delay, rec, std::move(callBack)));
        intervalPool.Set(key, rec->interval);
        return;
    }

    ShowLog("首次不弹出 , 下次调用弹出");
    // Reached when isFirst is false in the data: this request is swallowed, and the flag flips in
    // the pooled record so that it happens once per key.
    rec->isFirst = true;
    if (rec->isInterval) {
        ShowLog("存在间隔 , 间隔次数 - 1");
        // The swallowed request counts towards the interval. With interval 2 this stores 1, so the
        // second call is skipped as well and the third one shows.
        if (!intervalPool.Contains(key)) intervalPool.Set(key, rec->interval - 1);
    }
    if (rec->isCD) {
        ShowLog("存在时间间隔 ，开启计时");
        // The cool-down starts with the swallowed request, so RequestAd refuses the following ones
        // until CDTime seconds have passed.
        CDTimePool.Set(key, static_cast<float>(rec->CDTime));
    }
}

// The parameters are taken by value so that they live in the coroutine frame; the caller's
// variables are gone by the time the wait ends.
engine::Coroutine AdScheduler::DelayTimeAd(float time, std::shared_ptr<QORShowAD> showAdData,
                                           AdAction callBack) {
    co_await engine::WaitForSeconds(time);
    int param = showAdData ? showAdData->param : 0;
    RequestAd(showAdData, param, std::move(callBack));
}

// Carries out a request in a fixed order: cool-down, pause, ending another key's refresh, then the
// bridge call. The cool-down must come first, because a refused request that already held a pause
// would have no ad whose closing could end it.
void AdScheduler::RequestAd(const std::shared_ptr<QORShowAD>& adShow, int param, AdAction callBack) {
    if (!adShow) {
        ShowLog("error !!!!!! 广告请求丢失");
        return;
    }
    if (adShow->isCD) {
        float* left = CDTimePool.Find(adShow->key);
        if (left && *left > 0) {
            ShowLog("存在间隔剩余间隔" + FormatSeconds(*left) + "秒");
            return;
        }
        ShowLog("无间隔 ，弹出 ，开始计时");
        CDTimePool.Set(adShow->key, static_cast<float>(adShow->CDTime));
        // Here left only tells whether an entry existed before; its value must not be read after
        // Set. With CDTime 60 and stopCDTime, the first ad starts 60 seconds, the second has to
        // wait for them, and later ones are no longer limited.
        if (left && adShow->stopCDTime) adShow->isCD = false;
    }

    AdAction resume;
    if (adShow->isPause) {
        if (ClosesWithNotice(adShow->showAdType)) {
            resume = HoldPause();
        } else {
            // No notice would ever end this pause: the ad goes ahead, the game runs on.
            ConfigFault("placement \"" + adShow->key + "\" asks to pause, but its ad type " +
                        std::to_string(static_cast<int>(adShow->showAdType)) +
                        " has no close notice; not pausing");
        }
    }

    // Stops another key's automatic refresh, so a placement that closes an ad can also stop it
    // from being requested again. A request refused by its cool-down leaves that refresh running.
    if (adShow->isRemoveKey && adRefreshPool.Contains(adShow->removeKey))
        adRefreshPool.Remove(adShow->removeKey);

    QORBridge* b = QORBridge::instance();
    switch (adShow->showAdType) {
        case ShowAdType::showBanner:
            if (b) b->ShowBanner(param);
            break;
        case ShowAdType::closeBanner:
            if (b) b->CloseBanner(param);
            break;
        case ShowAdType::showNativeBanner:
            if (b) b->ShowNativeBanner(param);
            break;
        case ShowAdType::closeNativeBanner:
            if (b) b->CloseNativeBanner(param);
            break;
        case ShowAdType::showInterstitialAd:
            if (b) b->ShowInterstitialAd(param);
            break;
        case ShowAdType::showRewardVideo:
            ShowRewardVideo(param, std::move(callBack));
            break;
        case ShowAdType::showNativeInterstitialAd:
        case ShowAdType::showNativeTemplate: {
            // One action per slot: a new request replaces an older one still waiting there, and
            // the older action never runs.
            nativeInterstitialCloseDict[param] = std::move(callBack);
            // A replaced pausing request of this slot will get no notice of its own.
            if (auto it = pauseTokenOfSlot_.find(param); it != pauseTokenOfSlot_.end()) {
                int old = it->second;
                pauseTokenOfSlot_.erase(it);
                // The new request took its own token in HoldPause above, so if it pauses too, the
                // game stays paused without a gap and keeps the remembered time scale. If it does
                // not, and no other ad holds a pause, the game resumes here.
                ReleasePause(old);
            }
            // The last token is this request's own: HoldPause has just appended it, and releasing
            // the old one removed an earlier entry. The test has to come before resume is moved
            // away.
            if (resume) pauseTokenOfSlot_[param] = pauseTokens_.back();
            nativeInterstitialClosePauseDict[param] = std::move(resume);
            // Called after both actions are stored, so a close notice that arrives during the call
            // already finds them.
            if (b) b->ShowNativeInterstitialAd(param);
            break;
        }
        case ShowAdType::showSplashAd:
            break;
        case ShowAdType::showNativePatch:
            if (b) b->ShowNativePatch(param);
            break;
        case ShowAdType::closeNativePatch:
            if (b) b->CloseNativePatch(param);
            break;
        case ShowAdType::showIcon:
            if (b) b->ShowSpecAd(param);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- pausing

AdAction AdScheduler::HoldPause() {
    // Only the first holder remembers the time scale: a second pausing ad
    // would otherwise remember the 0 of the first and restore a frozen game.
    if (pauseTokens_.empty()) {
        pausedTimeScale_ = engine::Time::timeScale();
        // The clock covers the whole pause and not each ad, so a second ad that joins does not
        // extend the timeout.
        pausedRealSeconds_ = 0;
    }
    // Numbers are not reused, so running the same resume action twice cannot release another ad's
    // pause.
    int token = nextPauseToken_++;
    pauseTokens_.push_back(token);
    // The time scale itself is not touched here; PauseCheck sets it to 0 on the next Update.
    isPause = true;
    ShowLog("游戏暂停");
    // The action may outlive the scheduler, so it holds a Ref that it checks rather than a plain
    // this.
    engine::Ref<AdScheduler> self(this);
    return [self, token] {
        if (AdScheduler* s = self.get()) s->ReleasePause(token);
    };
}

void AdScheduler::ReleasePause(int token) {
    bool held = false;
    for (auto it = pauseTokens_.begin(); it != pauseTokens_.end(); ++it)
        if (*it == token) {
            pauseTokens_.erase(it);
            held = true;
            break;
        }
    for (auto it = pauseTokenOfSlot_.begin(); it != pauseTokenOfSlot_.end(); ++it)
        if (it->second == token) {
            pauseTokenOfSlot_.erase(it);
            break;
        }
    // The game resumes with the last token only. With tokens 1 and 2 held, releasing 1 leaves it
    // paused and releasing 2 restores the time scale. An unknown or spent token changes nothing.
    if (!held || !pauseTokens_.empty()) return;
    isPause = false;
    engine::Time::timeScale() = pausedTimeScale_;
    ShowLog("游戏恢复 : timeScale = " + FormatSeconds(pausedTimeScale_));
}

// During a pause the new scale is stored and takes effect on resume, since PauseCheck would
// overwrite a direct change with 0.
void AdScheduler::SetGameTimeScale(float scale) {
    if (isPause)
        pausedTimeScale_ = scale;
    else
        engine::Time::timeScale() = scale;
}

void AdScheduler::LiftStalePause() {
    // Zero or a negative timeout switches this safeguard off, and a pause then waits for its
    // notice however long it takes.
    if (pauseTimeout <= 0) return;
    // Uses unscaled time because the pause holds the time scale at 0, where scaled time would
    // never reach the limit.
    pausedRealSeconds_ += engine::Time::unscaledDeltaTime();
    if (pausedRealSeconds_ < pauseTimeout) return;
    ConfigFault("no close notice for a pausing ad after " + FormatSeconds(pauseTimeout) +
                " s; resuming the game");
    // The close actions stay: a late notice still runs them.
    auto tokens = pauseTokens_;
    // Walks a copy because ReleasePause erases from pauseTokens_; the last token restores the time
    // scale.
    for (int t : tokens) ReleasePause(t);
    nativeInterstitialClosePauseDict.clear();  // every resume in it is spent now
}

// ---------------------------------------------------------------- dumps

engine::Json AdScheduler::DumpState() const {
    engine::Json j = engine::Json::object();
    j["channel"] = ChannelName(channel);
    j["isPause"] = isPause;
    j["timeScale"] = engine::Time::timeScale();
    j["showBannerAble"] = showBannerAble;
    j["bannerId"] = bannerId;
    j["setBannerIntervalTime"] = setBannerIntervalTime;
    j["timer"] = timer;
    // Lists only slots with an action: RequestAd also stores an empty one when a request has no
    // callback or does not pause.
    auto slots = [](const std::map<int, AdAction>& m) {
        engine::Json a = engine::Json::array();
        for (auto& [slot, fn] : m)
            if (fn) a.push_back(slot);
        return a;
    };
    j["rewardPending"] = slots(rewardCompleteDict);
    j["closePending"] = slots(nativeInterstitialCloseDict);
    j["resumePending"] = slots(nativeInterstitialClosePauseDict);
    engine::Json cd = engine::Json::object();
    for (auto& [k, v] : CDTimePool.entries()) cd[k] = v;
    j["CDTimePool"] = cd;
    engine::Json iv = engine::Json::object();
    for (auto& [k, v] : intervalPool.entries()) iv[k] = v;
    j["intervalPool"] = iv;
    engine::Json rf = engine::Json::object();
    for (auto& [k, v] : adRefreshPool.entries()) rf[k] = v;
    j["adRefreshPool"] = rf;
    j["placements"] = static_cast<int>(ActiveShowAdList().size());
    return j;
}

engine::GameObject* SpawnAdScheduler(const AdSchedulerSettings& settings) {
    // Capturing settings by reference works because the recipe is a local that ends with this
    // call, while settings is still valid.
    engine::FunctionPrefab recipe("AdScheduler", [&settings](engine::Transform* parent) {
        engine::GameObject* g = engine::CreateGameObject("AdScheduler", parent);
        g->AddComponent<AdScheduler>()->ApplySettings(settings);
        return g;
    });
    engine::GameObject* g = engine::Instantiate(&recipe);
    // Awake destroys the new object when a scheduler already exists; the alive check gives the
    // caller null in place of a destroyed object.
    return g && g->alive() ? g : nullptr;
}

}  // namespace game
