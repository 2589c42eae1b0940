// The wiring of the replay screens: a layout file dropped on the window goes
// through the layout import and is kept only when it passes the checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/host/application.h"
#include "engine/storage/paths.h"
#include "game/replay/army_layout.h"
#include "game/scenes/battle_history_scene.h"

namespace fs = std::filesystem;

TEST(ReplayScreens, AFileDroppedOnTheWindowIsImportedOnlyWhenItPassesTheChecks) {
    const fs::path dir = fs::temp_directory_path() / ("armybattle_drop_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Storage::SetDataDir(dir.string());
    game::RegisterReplayScreens();
    const fs::path good = dir / "friend.json", bad = dir / "bad.json";
    std::ofstream(good) << R"({"format":"armybattle-layout","formatVersion":1,"name":"friend","units":[)"
                        << R"({"team":"TeamA","id":7,"position":[13,0,-8]}]})";
    std::ofstream(bad)
        << R"({"format":"armybattle-layout","formatVersion":1,"units":[{"team":"TeamA","id":[]}]})";
    engine::Application::FileDropped(bad.string());
    EXPECT_FALSE(fs::exists(game::LayoutDir()));
    engine::Application::FileDropped(good.string());
    game::ArmyLayout back;
    std::string error;
    EXPECT_TRUE(game::LoadLayout("friend", back, error)) << error;
    EXPECT_EQ(back.units.size(), 1u);
    engine::Storage::SetDataDir("");
    fs::remove_all(dir);
}
