/*
 * Starts a delayed sign-in and reports a fixed score on request. Both paths need a reachable
 * network, and a report also needs a completed sign-in. Results come back through callbacks that
 * only write a log line.
 */
#include "game/ads/leader_board_script.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/host/application.h"
#include "engine/host/game_services.h"

namespace game {

namespace {
bool Online() {
    return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}
}  // namespace

void LeaderBoardScript::FromJson(const engine::Json& j, const engine::PrefabContext&) {
    engine::Read(j, "leaderboard", leaderboard);
}

void LeaderBoardScript::Start() {
    engine::StartCoroutine(this, LogInLater());
}

engine::Coroutine LeaderBoardScript::LogInLater() {
    // The network is tested once, after these two seconds; if it is down then, this routine ends
    // without a retry.
    co_await engine::WaitForSeconds(2.0f);
    if (Online()) LogIn();
}

void LeaderBoardScript::LogIn() {
    // The answer may come after this component is gone: the callback holds nothing of it.
    engine::GameServices::Authenticate(
        [](bool ok) { engine::Debug::Log(ok ? "Login Sucess" : "Login failed"); });
}

void LeaderBoardScript::OnAddScoreToLeaderBorad() {
    // Offline or signed out, the score is dropped, not queued for later.
    if (!Online() || !engine::GameServices::IsAuthenticated()) return;
    engine::GameServices::ReportScore(100, leaderboard, [](bool ok) {
        engine::Debug::Log(ok ? "Update Score Success" : "Update Score Fail");
    });
}

void LeaderBoardScript::OnShowLeaderBoard() {}
void LeaderBoardScript::OnLogOut() {}
void LeaderBoardScript::OnNextScene() {
    // Scenes are chosen by number here, so their order matters.
    engine::SceneManager::LoadScene(1);
}
void LeaderBoardScript::OnNotificationScene() {
    engine::SceneManager::LoadScene(3);
}

}  // namespace game
