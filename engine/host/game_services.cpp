/*
 * Simulates sign-in, score reports and review requests. Each request adds a line to the call list;
 * sign-in and score reports also fix their outcome at once from the network flag. Their callbacks
 * are queued with that outcome and run from the HostMessages hook, never inside the request
 * itself.
 */
#include "engine/host/game_services.h"

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/host/application.h"

namespace engine {

namespace {
struct Pending {
    std::function<void(bool)> callback;
    bool result = false;
};
struct ServicesState {
    std::vector<std::string> calls;
    std::vector<Pending> pending;
    bool authenticated = false;
    int reviewRequests = 0;
};
ServicesState& G() {
    return Context::Current().Part<ServicesState>();
}

bool Online() {
    return Application::internetReachability() != NetworkReachability::NotReachable;
}

void Answer(std::function<void(bool)> cb, bool result) {
    // An empty callback is not queued, which lets RunPending call each entry without a check.
    if (cb) G().pending.push_back({std::move(cb), result});
}

void RunPending() {
    // Callbacks may start new requests; those answer next frame.
    std::vector<Pending> due;
    // The swap lets a callback queue a new request without growing the vector being looped over.
    due.swap(G().pending);
    for (auto& p : due) p.callback(p.result);
}
}  // namespace

void InstallGameServicesHooks() {
    Engine::Get().AddHook(Phase::HostMessages, RunPending);
    // Queued callbacks are discarded on reset without being called.
    Engine::Get().AddResetHook([] { G() = ServicesState{}; });
}

namespace GameServices {

void Authenticate(std::function<void(bool)> callback) {
    G().calls.push_back("Authenticate");
    bool ok = Online();
    // A later attempt while offline reports failure but does not clear an earlier sign-in.
    if (ok) G().authenticated = true;
    Debug::Log(ok ? "Game services: signed in" : "Game services: sign-in failed (offline)");
    Answer(std::move(callback), ok);
}

bool IsAuthenticated() {
    return G().authenticated;
}

void ReportScore(long long score, const std::string& board, std::function<void(bool)> callback) {
    G().calls.push_back("ReportScore " + std::to_string(score) + " " + board);
    bool ok = Online();
    Answer(std::move(callback), ok);
}

const std::vector<std::string>& Calls() {
    return G().calls;
}

}  // namespace GameServices

namespace RateApp {
void RequestReview() {
    ++G().reviewRequests;
    G().calls.push_back("RequestReview");
    Debug::Log("Rate app: review requested");
}
int RequestCount() {
    return G().reviewRequests;
}
}  // namespace RateApp

}  // namespace engine
