// Signs the player in to the platform's game services and reports a score.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/routine.h"

namespace game {

class LeaderBoardScript : public engine::Behaviour {
public:
    std::string leaderboard;

    void Start() override;
    void LogIn();
    void OnAddScoreToLeaderBorad();
    void OnShowLeaderBoard();
    void OnLogOut();
    void OnNextScene();
    void OnNotificationScene();

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

private:
    engine::Coroutine LogInLater();
};

}  // namespace game
