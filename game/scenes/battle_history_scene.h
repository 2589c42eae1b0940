// "BattleHistory": the "战斗记录" screen reached from the main menu. The last
// battles, newest first, a page at a time, each with Replay and Retry.
#pragma once

#include <optional>
#include <string>

#include "game/replay/replay_runner.h"

namespace game {

constexpr const char* kBattleHistoryScene = "BattleHistory";
constexpr int kHistoryRowsPerPage = 8;

// The record the player asked to replay (read and found to fit this game),
// once: the app plays it between two frames, in an engine context of its own,
// and hands back the outcome.
std::optional<BattleRecord> TakeQueuedReplay();
// Tells the player on the history screen how the replay went.
void ShowReplayOutcome(const ReplayResult& result);

void BuildBattleHistoryScene();
// The history scene, the layout panel of every placement and the handling of
// layout files dropped on the window. Idempotent.
void RegisterReplayScreens();

}  // namespace game
