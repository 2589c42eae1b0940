#include "game/ads/ad_host_responder.h"

#include <string>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/host/simulated_host.h"

namespace game {

namespace {
int& AnswerFrames() {
    struct AnswerFramesPart {
        int value = 30;
    };
    return engine::Context::Current().Part<AnswerFramesPart>().value;
}
int& HideIn() {  // frames until the stand-in ad overlay goes away
    struct HideInPart {
        int value = 0;
    };
    return engine::Context::Current().Part<HideInPart>().value;
}

std::string SlotText(const engine::HostCall& call) {
    if (call.args.empty()) return "";
    if (auto* i = std::get_if<int>(&call.args[0])) return std::to_string(*i);
    return std::get<std::string>(call.args[0]);
}

std::string Notice(const char* type, const std::string& param, const char* msg) {
    engine::Json j = engine::Json::object();
    j["type"] = type;
    j["param"] = param;
    j["msg"] = msg;
    return engine::DumpJson(j);
}

// Shows the overlay until the answer has been delivered.
void ShowFor(engine::SimulatedAdHost& host, const std::string& label, engine::StandInAd kind) {
    host.ShowAd(label, kind);
    HideIn() = AnswerFrames() + 1;
}

void HideOverlayHook() {
    if (HideIn() <= 0 || --HideIn() > 0) return;
    if (engine::SimulatedAdHost* host = engine::CurrentSimulatedHost()) host->HideAd();
}
}  // namespace

void SetAdAnswerFrames(int frames) {
    AnswerFrames() = frames < 0 ? 0 : frames;
}

void AnswerLikeAdSdk(const engine::HostCall& call, engine::SimulatedAdHost& host) {
    bool fail = host.mode() == engine::AdHostMode::Fail;
    const std::string& m = call.method;
    std::string slot = SlotText(call);
    if (m == "showWaterFallRewardAd") {
        ShowFor(host, "激励视频 " + slot, engine::StandInAd::Rewarded);
        if (fail)
            host.ScheduleNotice("SDKManager", "onAdFailed", Notice("140", slot, "no fill"), AnswerFrames());
        else
            host.ScheduleNotice("SDKManager", "onAdComplete", Notice("140", slot, "reward"), AnswerFrames());
    } else if (m == "showWaterFallInterstitialAd") {
        ShowFor(host, "原生插屏 " + slot, engine::StandInAd::Interstitial);
        if (fail)
            host.ScheduleNotice("SDKManager", "onAdFailed", Notice("120", slot, "no fill"), AnswerFrames());
        else
            host.ScheduleNotice("SDKManager", "onAdClose", Notice("120", slot, "closed"), AnswerFrames());
    }
    // onQuitGame: the host asks its own quit question (SimulatedAdHost).
    // Banners, patches and icons stay up until closed; their close notices are
    // optional and nothing waits for them.
}

void InstallAdHostResponder() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool hooked = false;
    };
    bool& hooked = engine::Context::Current().Part<Once>().hooked;
    if (!hooked) {
        hooked = true;
        engine::Engine::Get().AddHook(engine::Phase::AfterUpdate, HideOverlayHook);
        engine::Engine::Get().AddResetHook([] { HideIn() = 0; });
    }
    engine::SimulatedAdHost* host = engine::CurrentSimulatedHost();
    // Set in every mode: the host only asks it while complete or fail.
    if (!host) return;
    host->SetResponder(AnswerLikeAdSdk);
}

}  // namespace game
