// "BattleHistory": the "战斗记录" screen reached from the main menu. The last
// battles, newest first, a page at a time, each with Replay and Retry.
#pragma once

#include <functional>
#include <string>

namespace game {

constexpr const char* kBattleHistoryScene = "BattleHistory";
constexpr int kHistoryRowsPerPage = 8;

// How Replay plays a record: by default the game's own binary in a process
// of its own (so the player's save is never touched); tests replace it.
std::function<void(const std::string& recordPath)>& HistoryReplayStarter();

void BuildBattleHistoryScene();
// The history scene, the layout panel of every placement and the handling of
// layout files dropped on the window. Idempotent.
void RegisterReplayScreens();

}  // namespace game
