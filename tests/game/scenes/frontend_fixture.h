// Shared set-up of the front-end tests: every engine module and game
// registration, a data folder of this test alone, the shipped content, a
// recording ad host and helpers that run frames and tap named controls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/host/application.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"
#include "engine/nav/navigation.h"
#include "engine/physics/physics.h"
#include "engine/services/quality.h"
#include "engine/services/services.h"
#include "engine/storage/paths.h"
#include "engine/storage/settings.h"
#include "engine/storage/storage.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/register_ads.h"
#include "game/army/npc_spawner.h"
#include "game/battle/register_battle.h"
#include "game/cameras/camera_movement.h"
#include "game/scenes/connect_game.h"
#include "game/scenes/frontend_scenes.h"
#include "game/scenes/gameplay_scene.h"
#include "game/scenes/player_selection_scene.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace frontend_test {

// A power-of-two fraction is exact in binary, so 64 frames add up to exactly one second with no
// drift. Advance has the same 64 written in its conversion and must change with it.
constexpr float kFrame = 1.0f / 64.0f;

// The static's initialiser runs once per process, however many tests call this; later calls do
// nothing. The engine modules go in before the game's registrations.
inline void InstallAll() {
    static bool once = [] {
        engine::SceneManager::Install();
        engine::RegisterRendererComponents();
        engine::InstallStorage();
        engine::InstallHost();
        engine::InstallUI();
        engine::InstallAudio();
        engine::InstallServices();
        engine::InstallPhysics();
        engine::InstallNavigation();
        game::RegisterBattle();
        game::RegisterArmyComponents();
        game::RegisterMeta();
        game::RegisterGamePlay();
        game::ConnectGame();
        game::RegisterAdComponents();
        game::RegisterFrontEnd();
        return true;
    }();
    (void)once;
}

// Gives each test a fresh world: the process-wide singletons are reset both before and after the
// test, and files go to a folder of its own. Most helpers are static because they act on the
// global engine; only the save path needs the instance, for its folder.
class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        InstallAll();
        engine::Engine::Get().Reset();
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterised tests have names like "Opens/0"; the slash would make a nested folder, so
        // it becomes "Opens_0".
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::temp_directory_path() /
              ("armybattle-front-" + std::to_string(::getpid()) + "-" + name);
        // A folder left by an earlier process with the same id could hold a save, and the test
        // would then not begin as a new game.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Storage::SetDataDir(dir.string());
        host = std::make_shared<engine::SimulatedAdHost>(engine::AdHostMode::Silent);
        engine::HostBridge::SetHost(host);
        // Reports success without opening anything, so a tapped link starts no browser during the
        // tests.
        engine::Application::SetUrlOpener([](const std::vector<std::string>&) { return true; });
        game::GameManager::ResetInstance();
        // Instance() hands out the shared pointer itself, so this leaves it null until a session
        // start or StartSession fills it.
        game::SaveData::Instance().reset();
        game::GameMeta::ResetForTests();
        engine::Screen::width() = 1920;
        engine::Screen::height() = 1080;
        engine::Time::timeScale() = 1;
        engine::AudioListener::pause() = false;
        // A fixed seed makes each test draw the same random numbers on every run.
        engine::Random::InitState(3);
        // Cleared last, so messages from the set-up do not count in Debug::Count or Contains.
        engine::Debug::ClearLog();
    }
    void TearDown() override {
        engine::Input::Reset();
        engine::Engine::Get().Reset();
        engine::Application::SetUrlOpener(nullptr);
        game::GameManager::ResetInstance();
        game::SaveData::Instance().reset();
        game::GameMeta::ResetForTests();
        // Screen size and audio pause are global, so they are put back for tests of other fixtures
        // in the same process.
        engine::Screen::width() = 1280;
        engine::Screen::height() = 720;
        engine::AudioListener::pause() = false;
        // With an error code the removal does not throw on a file system error, so a failed
        // clean-up does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine::Engine::Get().Step(kFrame);
    }
    // Rounds to the nearest frame: 0.2 s gives 12.8 + 0.5, cut to 13 frames or 0.203 s. Less than
    // half a frame runs nothing.
    static void Advance(float seconds) { Step(static_cast<int>(seconds * 64.0f + 0.5f)); }
    // Runs frames until the named scene is active (at most `frames`).
    static bool StepUntilScene(const std::string& scene, int frames = 240) {
        for (int i = 0; i < frames; ++i) {
            // Looked at before stepping, so a scene already active costs no frame. A pending load
            // counts as not there yet, since the active scene is about to be replaced.
            if (engine::SceneManager::GetActiveScene().name == scene && !engine::SceneManager::LoadPending())
                return true;
            Step();
        }
        // The loop looks only before each step, so the result of the last frame is seen here.
        return engine::SceneManager::GetActiveScene().name == scene;
    }
    static std::string ActiveScene() { return engine::SceneManager::GetActiveScene().name; }

    // A scheduler of the NONE channel logs every request as "广告调用 : → CODE".
    static game::AdScheduler* SpawnScheduler(game::Channel channel = game::Channel::NONE,
                                             bool qorTools = false) {
        game::AdSchedulerSettings s;
        s.channel = channel;
        // AdRequests counts log lines, so without this it would find none.
        s.isLog = true;
        s.qorTools = qorTools;
        engine::GameObject* g = game::SpawnAdScheduler(s);
        return g ? g->GetComponent<game::AdScheduler>() : nullptr;
    }
    // Counts over the whole log since it was last cleared, so repeated requests in one test add
    // up.
    static int AdRequests(const std::string& code) { return engine::Debug::Count("广告调用 : → " + code); }

    // Opens a scene as the game does, with the terms already accepted so the
    // dialog does not cover the screen.
    static void Open(const std::string& scene, bool termsAccepted = true) {
        if (termsAccepted) engine::PlayerPrefs::SetInt("tongyi", 1);
        // A failed ASSERT leaves only this helper, not the test that called it. The frame after
        // the load lets the new scene run once before the caller looks at it.
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow(scene));
        Step();
    }
    static bool Tap(const std::string& name) { return engine::UI::Click(name); }
    static engine::GameObject* Find(const std::string& name) {
        return engine::GameObject::FindIncludingInactive(name);
    }
    static bool Shown(const std::string& name) {
        engine::GameObject* g = engine::GameObject::FindIncludingInactive(name);
        // False for a name that does not exist as well as for a hidden object or one under a
        // hidden parent, so a misspelt name passes an EXPECT_FALSE.
        return g && g->activeInHierarchy();
    }

    std::string SavePath() const { return (dir / "SavedGame.json").string(); }
    bool SaveExists() const { return std::filesystem::exists(SavePath()); }
    // The file as a new process would read it: a fresh record and a load.
    static game::SaveData ReloadSave() {
        // The live record is set aside and put back afterwards, so the test's session goes on
        // unchanged. Loading into a new record keeps values held only in memory out of the result.
        auto keep = game::SaveData::Instance();
        game::SaveData::Instance() = std::make_shared<game::SaveData>();
        game::ZUV_SaveLoad::LoadProgress();
        game::SaveData out = *game::SaveData::Instance();
        game::SaveData::Instance() = keep;
        return out;
    }
    // A session already under way with this record saved.
    static void StartSession(int level, int gems) {
        game::SaveData::Instance() = std::make_shared<game::SaveData>();
        game::ZUV_SaveLoad::LoadProgress();
        game::GameMeta::InitializeMetaList();
        game::SaveData::Current().Level = level;
        game::SaveData::Current().Gems = gems;
        game::ZUV_SaveLoad::SaveProgress();
        game::GameManager::Instance().Initialized = true;
    }
    // Expected counts come from the content's own list, so adding a character needs no change in
    // the tests. SetUp resets that list, and the tests here call this after a scene has opened.
    static size_t RegularRows() {
        size_t n = 0;
        for (auto& r : game::GameMeta::GetMetaList())
            if (r.CharacterType != game::CharacterTypes::Epic) ++n;
        return n;
    }
    // The rest of the list: of 12 rows with 9 regular ones, 3 are epic.
    static size_t EpicRows() { return game::GameMeta::GetMetaList().size() - RegularRows(); }

    std::filesystem::path dir;
    std::shared_ptr<engine::SimulatedAdHost> host;
};

}  // namespace frontend_test
