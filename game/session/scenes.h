// The five scenes of the build list. A scene is loaded by its member's name,
// spelled exactly as below, or by its value as the build index.
#pragma once

namespace game {

enum class Scenes { SplashScreen = 0, MainMenu = 1, LevelSelection = 2, PlayerSelection = 3, GamePlay = 4 };

inline const char* ToString(Scenes s) {
    switch (s) {
        case Scenes::SplashScreen:
            return "SplashScreen";
        case Scenes::MainMenu:
            return "MainMenu";
        case Scenes::LevelSelection:
            return "LevelSelection";
        case Scenes::PlayerSelection:
            return "PlayerSelection";
        case Scenes::GamePlay:
            return "GamePlay";
    }
    return "";
}

constexpr int kSceneCount = 5;

}  // namespace game
