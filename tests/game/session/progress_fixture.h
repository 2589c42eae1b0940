/*
 * Gives the progress tests a clean start and helpers to plant, read and reload a save file. The
 * catalogue, the save record and the storage and content folders are shared state, so SetUp points
 * the folders at their places before it resets the catalogue and installs a new record. A test may
 * then swap the catalogue or overwrite the file and call Load.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/storage/paths.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"
#include "tests/support/scratch_dir.h"

namespace progress_test {

// Prices and health grow with the level so that rows are in order: level 0 costs 20 coins and 0
// gems, level 4 costs 24 and 400.
inline engine::Json Row(const std::string& name, int type, int levels = 5) {
    engine::Json attrs = engine::Json::array();
    for (int l = 0; l < levels; ++l)
        attrs.push_back({{"UpgradeLevel", l},
                         {"Health", 100 + l},
                         {"Damage", 10},
                         {"Speed", 6},
                         {"HitAccuracy", 70},
                         {"CoinsPrice", 20 + l},
                         {"GemsPrice", 100 * l}});
    return {{"CharacterName", name},
            {"CharacterType", type},
            {"PurchaseType", 1},
            {"RequiredRank", 0},
            {"CharacterAttributes", attrs}};
}

// Installs a catalogue of `regular` regular rows then `epic` epic rows.
inline void UseCatalogue(int regular, int epic) {
    engine::Json rows = engine::Json::array();
    // Type 5 is left to the epic rows, so regular ones cycle through 0 to 4; row 7 gets type 2.
    for (int i = 0; i < regular; ++i) rows.push_back(Row("R" + std::to_string(i), i % 5));
    for (int i = 0; i < epic; ++i) rows.push_back(Row("E" + std::to_string(i), 5));
    // Replaces the shared catalogue directly, without going through the content folder.
    game::GameMeta::Instance() = game::GameMeta::FromJson({{"MetaData", rows}});
}
}  // namespace progress_test

// A fresh data directory per test and the shipped catalogue.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        engine::Debug::ClearLog();
        engine::Engine::Get().Reset();
        dir = test_support::TestScratchDir("armybattle-progress");
        // Clears whatever a run that never reached TearDown may have left.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Storage::SetDataDir(dir.string());
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        game::GameMeta::ResetForTests();
        game::SaveData::Instance() = std::make_shared<game::SaveData>();
    }
    void TearDown() override {
        game::SaveData::Instance().reset();
        game::GameMeta::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    std::string SavePath() const { return (dir / "SavedGame.json").string(); }
    std::string ReadSave() const {
        // Binary mode keeps the bytes as they are on disk, which byte-for-byte comparisons need.
        std::ifstream in(SavePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteSave(const std::string& text) const {
        std::ofstream out(SavePath(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    // A load as a new session does it: fresh record, then LoadProgress.
    void Load() const {
        game::SaveData::Instance() = std::make_shared<game::SaveData>();
        game::ZUV_SaveLoad::LoadProgress();
    }
    std::filesystem::path dir;
};
