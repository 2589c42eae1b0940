// Shared set-up of the meta screen tests: a clean engine, a data folder and a
// content folder of this test alone, a small catalogue written by the test,
// and a session whose save record holds the catalogue's roster.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"
#include "engine/services/services.h"
#include "engine/storage/paths.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/register_ads.h"
#include "game/ads/sdk_manager.h"
#include "game/scenes/connect_game.h"
#include "game/scenes/player_selection_scene.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace meta_test {

// One catalogue row: a name, a class and per level (health, gem price).
struct Row {
    std::string name;
    int type;  // CharacterTypes
    std::vector<std::pair<float, int>> levels;
};

inline std::vector<Row> DefaultRows() {
    std::vector<std::pair<float, int>> five = {{100, 0}, {110.5f, 120}, {121, 250}, {132, 450}, {150, 800}};
    return {
        {"Archer", 0, five},          {"Swordsman", 1, five},      {"Knight", 1, five},
        {"Dragon", 5, {{1500, 200}}}, {"Titan", 5, {{2200, 300}}}, {"Phoenix", 5, {{1300, 400}}},
    };
}

class MetaTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        engine::Engine::Get().Reset();
        engine::InstallHost();
        engine::InstallUI();
        engine::InstallServices();
        engine::InstallAudio();
        engine::SceneManager::Install();
        game::RegisterAdComponents();
        game::RegisterMeta();
        game::ConnectGame();
        host = std::make_shared<engine::SimulatedAdHost>(engine::AdHostMode::Silent);
        engine::HostBridge::SetHost(host);

        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = std::filesystem::temp_directory_path() /
               ("armybattle-meta-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "content");
        engine::Storage::SetDataDir((root / "data").string());
        for (const char* k : {"Video", "Cavalary", "Tanks", "Special"}) engine::PlayerPrefs::SetInt(k, 0);
        WriteCatalogue(DefaultRows());

        engine::Time::timeScale() = 1;
        engine::AudioListener::pause() = false;
        game::GameManager::ResetInstance();
        StartSession();
        engine::Debug::ClearLog();
    }

    void TearDown() override {
        engine::Engine::Get().Reset();
        game::GameManager::ResetInstance();
        game::SaveData::Instance().reset();
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        engine::Resources::ClearCache();
        game::GameMeta::ResetForTests();
        engine::AudioListener::pause() = false;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void WriteCatalogue(const std::vector<Row>& rows) {
        engine::Json doc;
        doc["MetaData"] = engine::Json::array();
        for (const Row& r : rows) {
            engine::Json row;
            row["CharacterName"] = r.name;
            row["CharacterType"] = r.type;
            row["PurchaseType"] = 2;
            row["RequiredRank"] = 0;
            row["CharacterAttributes"] = engine::Json::array();
            for (size_t i = 0; i < r.levels.size(); ++i) {
                float health = r.levels[i].first;
                row["CharacterAttributes"].push_back({{"UpgradeLevel", static_cast<int>(i)},
                                                      {"Health", health},
                                                      {"Damage", health / 5},
                                                      {"Speed", 2.5f + static_cast<float>(i)},
                                                      {"HitAccuracy", 80},
                                                      {"CoinsPrice", 20 + static_cast<int>(i)},
                                                      {"GemsPrice", r.levels[i].second}});
            }
            doc["MetaData"].push_back(row);
        }
        std::ofstream(root / "content" / "GameMeta.json") << engine::DumpJson(doc, 2);
        engine::Resources::SetContentDir((root / "content").string());
        engine::Resources::ClearCache();
        game::GameMeta::ResetForTests();
    }

    // A session as the first scene starts it: the save file loaded (or made)
    // and the roster synced with the catalogue.
    static void StartSession() {
        game::SaveData::Instance() = std::make_shared<game::SaveData>();
        game::ZUV_SaveLoad::LoadProgress();
        game::GameMeta::InitializeMetaList();
        game::GameManager::Instance().Initialized = true;
    }

    static game::SaveData& Save() { return game::SaveData::Current(); }
    // The save file as written, parsed; null when there is none.
    engine::Json SavedFile() const {
        std::ifstream in(game::ZUV_SaveLoad::GetSavePath());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        engine::Json doc;
        if (!engine::ParseJson(text, doc)) return nullptr;
        return doc;
    }
    // Sets the gems and writes them, as a record loaded from the file would be.
    static void SetGems(int gems) {
        Save().Gems = gems;
        game::ZUV_SaveLoad::SaveProgress();
    }
    // Makes the next save observable: the file is removed, a save re-creates it.
    static void ForgetSaveFile() { std::filesystem::remove(game::ZUV_SaveLoad::GetSavePath()); }
    static bool SaveFileExists() { return std::filesystem::exists(game::ZUV_SaveLoad::GetSavePath()); }

    // An ad scheduler without channel: every request is logged and a rewarded
    // one pays out at once.
    game::AdScheduler* SpawnScheduler() {
        game::AdSchedulerSettings s;
        s.channel = game::Channel::NONE;
        s.isLog = true;
        engine::GameObject* g = game::SpawnAdScheduler(s);
        engine::Debug::ClearLog();
        return g ? g->GetComponent<game::AdScheduler>() : nullptr;
    }
    // Index of the first log line holding `fragment`, or -1.
    static int LogIndex(const std::string& fragment) {
        const auto& e = engine::Debug::Entries();
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].text.find(fragment) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    static int AdRequests(const std::string& code) { return engine::Debug::Count("广告调用 : → " + code); }

    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine::Engine::Get().Step(1.0f / 64.0f);
    }
    // Game time passes in frames of 1/64 s, exact in binary.
    static void Advance(float seconds) { Step(static_cast<int>(seconds * 64.0f + 0.5f)); }

    // A root canvas for widgets made by a test.
    static engine::Transform* MakeCanvas() {
        engine::GameObject* c = engine::CreateGameObject("Canvas");
        c->SetLayer(engine::kUILayer);
        c->AddComponent<engine::Canvas>();
        c->AddComponent<engine::RectTransform>();
        auto* scaler = c->AddComponent<engine::CanvasScaler>();
        scaler->referenceResolution = {1920, 1080};
        return c->transform;
    }

    std::shared_ptr<engine::SimulatedAdHost> host;
    std::filesystem::path root;
};

}  // namespace meta_test
