/*
 * Brings up the ad layer in a fixed order: component types and templates first, then the host
 * responder and the dump hook, and last the singletons, which are instantiated from those
 * templates. Building the scheduler's template loads its settings, where the launch options supply
 * the channel and the JSON asset supplies the values. A channel's own section is laid over the
 * general level.
 */
#include "game/ads/register_ads.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/host/launch_options.h"
#include "engine/host/script_hooks.h"
#include "game/ads/ad_host_responder.h"
#include "game/ads/leader_board_script.h"
#include "game/ads/qor_bridge.h"
#include "game/ads/qor_test_ads.h"
#include "game/ads/qor_tools.h"
#include "game/ads/sdk_manager.h"

namespace game {

namespace {

// Runs on the same settings once for the top level and once for the channel's section, so a list
// that the section does not name keeps its top-level content.
void ReadSettingsLevel(const engine::Json& j, AdSchedulerSettings& s) {
    if (!j.is_object()) return;
    engine::Read(j, "isTest", s.isTest);
    engine::Read(j, "isRefresh", s.isRefresh);
    engine::Read(j, "qorTools", s.qorTools);
    engine::Read(j, "isLog", s.isLog);
    engine::Read(j, "pauseTimeout", s.pauseTimeout);
    if (auto it = j.find("bannerParam"); it != j.end() && it->is_array()) {
        // An array replaces the list and does not add to it: three banners at the top level and
        // one in the channel's section leave one, and an empty array leaves none.
        s.bannerParam.clear();
        for (auto& b : *it) {
            // Entries that are not objects are skipped and leave no gap, so those after them move
            // up one position.
            if (!b.is_object()) continue;
            QORShowAD rec;
            rec.FromJson(b);
            s.bannerParam.push_back(rec);
        }
    }
    if (auto it = j.find("sceneBanners"); it != j.end() && it->is_array()) {
        // The scene list follows the same replacement rule, independently of the banner list.
        s.sceneBanners.clear();
        for (auto& b : *it) {
            if (!b.is_object()) continue;
            SceneBanner sb;
            sb.FromJson(b);
            s.sceneBanners.push_back(sb);
        }
    }
}

}  // namespace

AdSchedulerSettings AdSettingsFromJson(const engine::Json& doc, Channel channel) {
    AdSchedulerSettings s;
    s.channel = channel;
    // The general level must be read first, so that the channel's section can override it.
    ReadSettingsLevel(doc, s);
    if (doc.is_object())
        if (auto it = doc.find("channels"); it != doc.end() && it->is_object())
            if (auto c = it->find(ChannelName(channel)); c != it->end()) ReadSettingsLevel(*c, s);
    return s;
}

AdSchedulerSettings LoadAdSettings() {
    Channel channel = Channel::NONE;
    // An unknown name does not stop the start-up; the settings are then read for the NONE channel.
    if (auto c = ChannelFromName(engine::Launch().channel))
        channel = *c;
    else
        engine::Debug::LogWarning("qor:::unknown channel \"" + engine::Launch().channel + "\", using NONE");
    const engine::Json* doc = engine::Resources::LoadJson("Ad/Settings");
    if (!doc) engine::Debug::LogWarning("qor:::no ad settings \"Ad/Settings\": defaults in use");
    // Without the asset an empty object is passed on, which leaves the defaults in place but still
    // sets the channel.
    return AdSettingsFromJson(doc ? *doc : engine::Json::object(), channel);
}

void RegisterAdComponents() {
    engine::ComponentFactory::RegisterType<QORBridge>("QORBridge");
    engine::ComponentFactory::RegisterType<AdScheduler>("AdScheduler");
    engine::ComponentFactory::RegisterType<SDKManager>("SDKManager");
    engine::ComponentFactory::RegisterType<QORTools>("QORTools");
    engine::ComponentFactory::RegisterType<QORTestAds>("QORTestAds");
    engine::ComponentFactory::RegisterType<LeaderBoardScript>("LeaderBoardScript");

    // A scene that holds the singletons builds them from these templates; the
    // scheduler's settings are read each time it is built.
    engine::Resources::RegisterPrefab(
        "AdScheduler", std::make_shared<engine::FunctionPrefab>("AdScheduler", [](engine::Transform* parent) {
            engine::GameObject* g = engine::CreateGameObject("AdScheduler", parent);
            // The settings go in right after the component is added, so the template never hands
            // out a scheduler without them.
            g->AddComponent<AdScheduler>()->ApplySettings(LoadAdSettings());
            return g;
        }));
    engine::Resources::RegisterPrefab(
        "SDKManager", std::make_shared<engine::FunctionPrefab>("SDKManager", [](engine::Transform* parent) {
            // The object is called "SDKManager1", unlike its template, so a search by object name
            // has to use that form.
            engine::GameObject* g = engine::CreateGameObject("SDKManager1", parent);
            g->AddComponent<SDKManager>();
            return g;
        }));
    engine::Resources::RegisterPrefab(
        "Ad/QORTestAds", std::make_shared<engine::FunctionPrefab>("QORTestAds", BuildTestAdsHarness));
}

void CreateAdSingletons() {
    // Each singleton is tested separately, so one that already lives is kept while the other is
    // still created.
    if (!AdScheduler::Instance()) engine::Instantiate(engine::Resources::LoadPrefab("AdScheduler"));
    if (!SDKManager::Existing()) engine::Instantiate(engine::Resources::LoadPrefab("SDKManager"));
}

void RegisterAds() {
    RegisterAdComponents();
    InstallAdHostResponder();
    // A player in a window sees the stand-in video for a few seconds; scripts
    // and headless runs keep the short answer.
    if (!engine::Launch().headless && !engine::Launch().hasScript) SetAdAnswerFrames(180);
    // The singletons are looked up when the dump runs, so the hook can be registered before they
    // exist.
    engine::ScriptHooks::RegisterDump("ads", [] {
        engine::Json j = engine::Json::object();
        // DumpState's result replaces the whole object, so the manager's values have to be added
        // after it. A null "scheduler" marks that none lives.
        if (AdScheduler* s = AdScheduler::Instance())
            j = s->DumpState();
        else
            j["scheduler"] = nullptr;
        // Without a manager these keys are left out rather than written as null.
        if (SDKManager* m = SDKManager::Existing()) {
            j["videoState"] = m->videoState;
            j["doubleTimes"] = m->doubleTimes;
            j["Zhiyuan"] = m->Zhiyuan;
            j["levelnum"] = m->levelnum;
        }
        return j;
    });
    // Has to follow RegisterAdComponents, whose templates it loads by name.
    CreateAdSingletons();
}

}  // namespace game
