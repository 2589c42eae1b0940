// Shared set-up of the ad layer tests: a clean engine, a recording simulated
// host, the ad component types and the shipped content.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"
#include "engine/storage/paths.h"
#include "engine/storage/settings.h"
#include "engine/storage/storage.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/qor_bridge.h"
#include "game/ads/register_ads.h"
#include "tests/support/scratch_dir.h"

// Base of the ad tests. Requests that a scheduler makes end up in `host`, which records them, and
// a test plays the host's answer itself with Notice. Spawn wipes the record and the log, so what a
// test reads afterwards starts at its own first action.
class AdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        engine::Engine::Get().Reset();
        engine::InstallHost();
        engine::InstallStorage();
        engine::SceneManager::Install();
        engine::InstallUI();
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        // Drops resources loaded by earlier tests, so each test reads its prefabs and data afresh.
        engine::Resources::ClearCache();
        // Stored settings go to a folder of this test alone.
        dataDir = test_support::TestScratchDir("armybattle-ads");
        // Removed before it is created, because a run that was cut short may have left settings
        // behind.
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        engine::Storage::SetDataDir(dataDir.string());
        game::RegisterAdComponents();
        // The fixture keeps its own reference, so the recorded calls stay readable even after a
        // test resets the engine. A test that swaps the host must replace both this member and the
        // one in HostBridge.
        host = std::make_shared<engine::SimulatedAdHost>(engine::AdHostMode::Silent);
        engine::HostBridge::SetHost(host);
        engine::Debug::ClearLog();
    }
    void TearDown() override {
        engine::Engine::Get().Reset();
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        engine::Resources::ClearCache();
        // With an error code, a folder that can't be deleted doesn't throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    // The step of 1/64 s is what Advance counts in, rounding to the nearest frame: 9.5 s gives 608
    // frames, and 1.9 s gives 122 frames, which is really 1.90625 s.
    static void Step(int frames = 1, float dt = 1.0f / 64.0f) {
        for (int i = 0; i < frames; ++i) engine::Engine::Get().Step(dt);
    }
    // Game time passes in frames of 1/64 s (exact in binary, so sums stay exact).
    static void Advance(float seconds) { Step(static_cast<int>(seconds * 64.0f + 0.5f)); }

    // A host notice, delivered as the engine does between frames.
    static void Notice(const std::string& method, const std::string& text) {
        // Posting only queues the notice. Delivering it at once means its effects can be checked
        // as soon as Notice returns, without a step.
        engine::HostBridge::PostMessage("SDKManager", method, text);
        engine::HostBridge::DeliverMessages();
    }
    // Builds the notice by plain joining, with no escaping, so neither argument may contain quotes
    // or backslashes. Json3("140", "1") gives {"type":"140","param":"1","msg":""}; numbers travel
    // as strings.
    static std::string Json3(const std::string& type, const std::string& param) {
        return "{\"type\":\"" + type + "\",\"param\":\"" + param + "\",\"msg\":\"\"}";
    }

    int Calls(const std::string& method) const { return host->CountCalls(method); }
    std::vector<std::string> Methods() const {
        std::vector<std::string> out;
        for (auto& c : host->Calls()) out.push_back(c.method);
        return out;
    }

    // A scheduler on `channel` with no placement data of its own yet.
    game::AdScheduler* Spawn(game::Channel channel = game::Channel::OPPO, bool isLog = true,
                             std::vector<game::QORShowAD> banners = {}) {
        game::AdSchedulerSettings s;
        s.channel = channel;
        s.isLog = isLog;
        s.bannerParam = std::move(banners);
        engine::GameObject* g = game::SpawnAdScheduler(s);
        // A failed spawn comes back as null instead of crashing here, so tests assert on the
        // result before using it.
        auto* sched = g ? g->GetComponent<game::AdScheduler>() : nullptr;
        host->ClearCalls();
        engine::Debug::ClearLog();
        return sched;
    }
    // Replaces the active channel's placements.
    static void SetPlacements(game::AdScheduler* s, std::vector<game::QORShowAD> recs) {
        // The same list goes to all four channels, so the caller needn't care which one is active.
        // The records are shared pointers: changing one through a channel's list changes it for
        // the others too.
        std::vector<std::shared_ptr<game::QORShowAD>> list;
        for (auto& r : recs) list.push_back(std::make_shared<game::QORShowAD>(r));
        s->oppoShowAd = list;
        s->vivoShowAd = list;
        s->xmShowAd = list;
        s->hwShowAd = list;
    }
    // Fills only the key, type and slot. The other fields keep their defaults, and a test sets
    // them on the returned copy, as with isPause.
    static game::QORShowAD Placement(const std::string& key, game::ShowAdType type, int param) {
        game::QORShowAD r;
        r.key = key;
        r.showAdType = type;
        r.param = param;
        return r;
    }

    std::shared_ptr<engine::SimulatedAdHost> host;
    std::filesystem::path dataDir;
};
