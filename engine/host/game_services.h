// Stand-ins for the platform's game services (sign-in, leaderboard scores) and
// the store's rate-this-app request. Results arrive on the next frame, like a
// real service answering later: success when online, failure otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

namespace GameServices {
void Authenticate(std::function<void(bool)> callback);
bool IsAuthenticated();
void ReportScore(long long score, const std::string& board, std::function<void(bool)> callback);
// One line per request ("Authenticate", "ReportScore 1200 board"), for dumps and tests.
const std::vector<std::string>& Calls();
}  // namespace GameServices

namespace RateApp {
void RequestReview();
int RequestCount();
}  // namespace RateApp

}  // namespace engine
