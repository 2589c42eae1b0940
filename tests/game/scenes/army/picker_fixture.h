// Shared set-up of the picker tests: a clean engine, a data folder of the test
// alone, the shipped catalogue with a synced roster, a canvas and the picker.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/screen.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"
#include "engine/storage/storage.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/register_ads.h"
#include "game/ads/sdk_manager.h"
#include "game/army/army_picker_builder.h"
#include "game/army/army_selection.h"
#include "game/army/show_image_on_buttons.h"
#include "game/army/show_specification_of_army_man.h"
#include "game/scenes/connect_game.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"
#include "tests/support/scratch_dir.h"

// Puts each picker test on a reset engine with its own data folder, a new save record and the
// shipped catalogue, and gives it helpers to build the picker and read its widget tree. SetUp
// prepares only process-wide state; the picker itself appears when a test calls Build, which fills
// army, notice and stats. The tab, panel, unit and stats lookups start from army, so they need
// Build first. SpawnAds and HostNotice play the advertising side: one sets up a placement, the
// other delivers the host's answer. TearDown clears the shared state again so that the next test
// does not inherit it.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        engine::Engine::Get().Reset();
        engine::Screen::width() = 1280;
        engine::Screen::height() = 720;
        engine::InstallHost();
        engine::InstallStorage();
        engine::InstallUI();
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        // Cleared after the folder is set, so that nothing cached from another content folder is
        // served to this test.
        engine::Resources::ClearCache();
        dataDir = test_support::TestScratchDir("armybattle-picker");
        // A run that ended before TearDown may have left files here; they go before the folder is
        // made the data folder.
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        engine::Storage::SetDataDir(dataDir.string());
        host = std::make_shared<engine::SimulatedAdHost>(engine::AdHostMode::Silent);
        engine::HostBridge::SetHost(host);
        game::RegisterAdComponents();
        game::RegisterPicker();
        game::ConnectGame();
        game::GameMeta::ResetForTests();
        game::GameManager::ResetInstance();
        // The record must exist before InitializeMetaList, which syncs the roster into it. It is
        // made new and no progress is loaded.
        game::SaveData::Instance() = std::make_shared<game::SaveData>();
        game::GameMeta::InitializeMetaList();
        engine::Debug::ClearLog();
    }
    void TearDown() override {
        // The engine is reset first, while the save record, catalogue and game manager that its
        // objects may use still exist.
        engine::Engine::Get().Reset();
        engine::Screen::width() = 1280;
        engine::Screen::height() = 720;
        game::SaveData::Instance().reset();
        game::GameMeta::ResetForTests();
        game::GameManager::ResetInstance();
        engine::Resources::ClearCache();
        // With an error code, remove_all reports a failed removal there and throws no
        // filesystem_error out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine::Engine::Get().Step(1.0f / 60.0f);
    }

    // A scene as the battle scene makes it: an event system and a scaled canvas.
    static engine::Transform* MakeCanvas() {
        engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
        engine::GameObject* c = engine::CreateGameObject("Canvas");
        c->SetLayer(engine::kUILayer);
        c->AddComponent<engine::RectTransform>();
        c->AddComponent<engine::Canvas>();
        c->AddComponent<engine::CanvasScaler>();
        return c->transform;
    }
    // Builds the picker and runs the first frame, in which the buttons are made.
    engine::GameObject* Build() {
        army = game::BuildArmyPicker(MakeCanvas());
        // Taken now: a tap moves both under the button it was on.
        notice = army->transform->Find("Locked")->gameObject;
        stats = army->transform->Find("StatsPanel")->gameObject;
        Step();
        return army;
    }

    // A scheduler on `channel`; a rewarded "video" placement on a real channel.
    game::AdScheduler* SpawnAds(game::Channel channel) {
        game::AdSchedulerSettings s;
        s.channel = channel;
        s.isLog = true;
        engine::GameObject* g = game::SpawnAdScheduler(s);
        auto* sched = g ? g->GetComponent<game::AdScheduler>() : nullptr;
        // On NONE the scheduler keeps the placements it was spawned with; on another channel the
        // assignment below replaces the whole list with the one "video" entry.
        if (sched && channel != game::Channel::NONE) {
            auto video = std::make_shared<game::QORShowAD>();
            video->key = "video";
            video->showAdType = game::ShowAdType::showRewardVideo;
            video->param = 1;
            sched->oppoShowAd = {video};
        }
        // Drops what spawning caused, so a test sees only the host calls and log lines of its own
        // actions.
        host->ClearCalls();
        engine::Debug::ClearLog();
        return sched;
    }

    // Tabs and panels are found by position, so the builder must keep the tabs as the first child
    // of the picker and the panels as the second.
    engine::Transform* Tabs() const { return army->transform->GetChild(0); }
    engine::Transform* Panels() const { return army->transform->GetChild(1); }
    engine::GameObject* Tab(const char* name) const { return Tabs()->Find(name)->gameObject; }
    engine::GameObject* Panel(const char* name) const { return Panels()->Find(name)->gameObject; }
    // Null means that the tab has no "lock" child; the tab itself must exist.
    engine::GameObject* Lock(const char* tab) const {
        engine::Transform* l = Tabs()->Find(tab)->Find("lock");
        return l ? l->gameObject : nullptr;
    }
    // The unit button of a character ID, made by the picker.
    engine::GameObject* Unit(int id) const {
        // Goes through the panels whether shown or not, so a unit on a hidden panel is found too:
        // ID 12 is looked up as "Unit12".
        for (engine::Transform* p : Panels()->children())
            if (engine::Transform* b = p->Find("Unit" + std::to_string(id))) return b->gameObject;
        return nullptr;
    }
    static std::string PriceOn(engine::GameObject* button) {
        auto* s = button->GetComponent<game::ShowImageOnButtons>();
        return s && s->PriceTextBox.get() ? s->PriceTextBox.get()->text : "<none>";
    }
    game::ShowSpecificationOfArmyMan* Stats() const {
        return army->GetComponentInChildren<game::ShowSpecificationOfArmyMan>(true);
    }
    // Which panels are shown, by name, in order.
    std::string ShownPanels() const {
        std::string out;
        // Asks for each panel's own flag, so a hidden parent does not change the result. Shown
        // panels A and B give "A,B"; none gives an empty string.
        for (engine::Transform* p : Panels()->children())
            if (p->gameObject->activeSelf()) out += (out.empty() ? "" : ",") + p->gameObject->name;
        return out;
    }
    // The ID is used as the row's position in the catalogue and the level counts from 0; both must
    // exist there.
    static int CoinsPrice(int id, int level) {
        return game::GameMeta::GetMetaList()[static_cast<size_t>(id)]
            .CharacterAttributes[static_cast<size_t>(level)]
            .CoinsPrice;
    }

    std::shared_ptr<engine::SimulatedAdHost> host;
    std::filesystem::path dataDir;
    // A host notice, delivered as the engine does between frames.
    static void HostNotice(const std::string& method, const std::string& type, const std::string& param) {
        // The JSON is joined without escaping, so type and param must not hold quotes or
        // backslashes.
        engine::HostBridge::PostMessage(
            "SDKManager", method, "{\"type\":\"" + type + "\",\"param\":\"" + param + "\",\"msg\":\"\"}");
        engine::HostBridge::DeliverMessages();
    }

    // These three stay null until Build has run.
    engine::GameObject* army = nullptr;
    engine::GameObject* notice = nullptr;
    engine::GameObject* stats = nullptr;
};
