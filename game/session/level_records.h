// The records a battle scene configures on its level controller: the level
// table, the player slots, the level screen's elements, the sound objects and
// the loss reasons. Plain data, filled by the scene builder (or a test); the
// controller only reads them.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {
struct AudioClip;
class CanvasGroup;
class Image;
class Text;
}  // namespace engine

namespace game {

enum class RewardTypes { Coins = 0, Other = 1 };

inline const char* ToString(RewardTypes t) {
    return t == RewardTypes::Coins ? "Coins" : "Other";
}

struct PlayerSpawn {
    int PlayerIndex = 0;
    engine::Ref<engine::Transform> SpawnPoint;
};

struct ItemSpawner {
    engine::Ref<engine::GameObject> Item;
    engine::Ref<engine::Transform> SpawnPoint;
};

struct Objectives_Info {
    engine::Ref<engine::GameObject> FinishPoint;  // may be empty
    std::string Instruction;
};

struct Reward_Info {
    RewardTypes RewardType = RewardTypes::Coins;
    int RewardAmount = 0;
};

// One reward window: applies when the whole percentage of the countdown left
// lies in [MinTime, MaxTime].
struct Reward_Data {
    int MinTime = 0;
    int MaxTime = 0;
    std::vector<Reward_Info> RewardInfo;
};

struct Level_Data {
    engine::Ref<engine::GameObject> LevelObject;
    PlayerSpawn PrimaryPlayer;
    bool EnableSecondarySpawns = false;
    std::vector<PlayerSpawn> SecondaryPlayers;
    std::vector<ItemSpawner> Items;
    std::vector<Objectives_Info> Objectives;
    bool isTimeBased = false;
    int Minutes = 0;
    int Seconds = 0;
    bool GiveReward = false;
    std::vector<Reward_Data> RewardLevels;
};

struct Player_Attributes {
    engine::Ref<engine::GameObject> PlayerObject;
    engine::Ref<engine::CanvasGroup> PlayerControls;
};

struct Game_Dialogues {
    engine::Ref<engine::GameObject> LevelComplete, FinalComplete, LevelFailed, ReasonObject;
    engine::Ref<engine::Image> GameOverLogo;
    engine::Ref<engine::Text> GameOverText;
    engine::Ref<engine::GameObject> GameExit, PauseMenu, HelpScreen, LoadingScreen, Timer;
    engine::Ref<engine::Text> Timer_txt;
    engine::Ref<engine::Text> InstructionText;
};

struct SFX_Objects {
    std::vector<engine::Ref<engine::GameObject>> BGMusicLoops;
    engine::AudioClip* LevelCompleteSFX = nullptr;
    engine::AudioClip* LevelFailedSFX = nullptr;
    engine::Ref<engine::GameObject> CountDown;
};

// A loss reason, by reason index: 0 the countdown ran out, 1 the army fell.
struct GameOver {
    std::string Icon;  // sprite name
    std::string Reason;
};

}  // namespace game
