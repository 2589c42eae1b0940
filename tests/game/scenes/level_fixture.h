// Shared set-up of the level tests: the whole game registered once, then per
// test a fresh engine, session, data folder and ad singletons (no ad channel,
// so rewarded offers pay at once), and helpers that drive the battle scene the
// way a player does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/setup.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/host.h"
#include "engine/host/launch_options.h"
#include "engine/host/simulated_host.h"
#include "engine/services/quality.h"
#include "engine/storage/paths.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/register_ads.h"
#include "game/ads/sdk_manager.h"
#include "game/army/army_picker_builder.h"
#include "game/army/npc_spawner.h"
#include "game/army/show_image_on_buttons.h"
#include "game/battle/npc_manager.h"
#include "game/battle/register_battle.h"
#include "game/scenes/connect_game.h"
#include "game/scenes/gameplay_scene.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/graphics_settings.h"
#include "game/session/save_data.h"
#include "game/session/zuv_game_controller.h"
#include "tests/support/scratch_dir.h"

namespace level_test {

using namespace engine;
using namespace game;

constexpr float kFrame = 1.0f / 60.0f;

inline void RegisterOnce() {
    static bool once = [] {
        Debug::SetEcho(false);
        armybattle::InstallEngine();
        HostBridge::SetHost(std::make_shared<SimulatedAdHost>(AdHostMode::Silent));
        RegisterBattle();
        RegisterArmyComponents();
        RegisterPicker();
        RegisterAds();
        RegisterGamePlay();
        ConnectGame();
        // Stand-ins for the front-end scenes the buttons lead to.
        for (const char* name : {"SplashScreen", "MainMenu", "LevelSelection", "PlayerSelection"})
            if (!SceneManager::Exists(name)) SceneManager::Register(name, [] {});
        return true;
    }();
    (void)once;
}

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOnce();
        Engine::Get().Reset();
        Debug::ClearLog();
        Audio::ClearPlays();
        Input::Reset();
        Random::InitState(11);
        dir = test_support::TestScratchDir("armybattle-level");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Storage::SetDataDir(dir.string());
        GameManager::ResetInstance();
        ConnectGame();
        CreateAdSingletons();
        StartSession();
    }
    void TearDown() override {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        SaveData::Instance().reset();
        std::filesystem::remove_all(dir);
    }

    // A session start as the first scene of a run does it.
    static void StartSession() {
        SaveData::Instance() = std::make_shared<SaveData>();
        ZUV_SaveLoad::LoadProgress();
        GameMeta::InitializeMetaList();
        GameManager::Instance().Initialized = true;
    }

    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) Engine::Get().Step(kFrame);
    }
    static void RunSeconds(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }

    // The save file as JSON; null when missing or unreadable.
    Json SavedFile() const {
        std::ifstream in(dir / "SavedGame.json", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        Json j;
        if (!ParseJson(s.str(), j)) return Json();
        return j;
    }

    // Opens the battle scene at a level, as level selection does.
    static ZUV_GameController* OpenLevel(int level, bool sandbox = false) {
        GameManager& gm = GameManager::Instance();
        gm.CurrentLevel = level;
        gm.SessionStatus = 1;
        gm.Sandbox = sandbox;
        SceneManager::LoadSceneNow(kGamePlayScene);
        Step();
        return ZUV_GameController::Instance();
    }

    // Taps the picker's button of a unit type (its class panel shown first).
    static bool TapUnitButton(int characterId, const char* tab) {
        if (!UI::Click(tab)) return false;
        Step();
        for (GameObject* g : Engine::Get().Objects()) {
            auto* b = g->GetComponent<ShowImageOnButtons>();
            if (b && b->characterId == characterId && g->activeInHierarchy()) {
                bool ok = UI::Click(g);
                Step();
                return ok;
            }
        }
        return false;
    }

    // One touch on the battlefield through the real pointer input.
    static void TouchWorld(Vector3 world) {
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        Vector3 s = cam->WorldToScreenPoint(world);
        Input::SetPointerPosition({s.x, s.y});
        Input::SetButton(0, true);
        Step();
        Input::SetButton(0, false);
        Step();
    }
    static Vector3 FrontSlot(int k) {
        PlacementArea a = TeamAPlacementArea();
        const int row = k / 6, col = k % 6;
        return {a.center.x - a.size.x * 0.5f + 3.0f + 3.0f * static_cast<float>(row), a.center.y,
                (static_cast<float>(col) - 2.5f) * 3.5f};
    }

    static std::string TextOf(const Ref<Text>& t) { return t.get() ? t->text : std::string("<none>"); }
    static bool Shown(const Ref<GameObject>& g) { return g.get() && g->activeInHierarchy(); }

    std::filesystem::path dir;
};

}  // namespace level_test
