#include "engine/host/simulated_host.h"

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/host/application.h"

namespace engine {

std::optional<AdHostMode> ParseAdHostMode(const std::string& text) {
    if (text == "silent") return AdHostMode::Silent;
    if (text == "complete") return AdHostMode::Complete;
    if (text == "fail") return AdHostMode::Fail;
    return std::nullopt;
}

const char* AdHostModeName(AdHostMode mode) {
    switch (mode) {
        case AdHostMode::Silent:
            return "silent";
        case AdHostMode::Complete:
            return "complete";
        case AdHostMode::Fail:
            return "fail";
    }
    return "silent";
}

void SimulatedAdHost::Call(const std::string& method, const std::vector<HostArg>& args) {
    calls_.push_back({method, args, Time::frameCount()});
    // The SDK shows toasts itself, whatever the ad answers are.
    if (method == "showToast" && !args.empty())
        if (auto* s = std::get_if<std::string>(&args[0])) ShowToast(*s);
    // The exit question is the desktop's own, like the phone SDK's exit dialog;
    // it is decided at the end of the frame, once the game had its chance to
    // use the back press.
    if (method == "onQuitGame") quitAsked_ = true;
    // Banners and patches stay up until closed; the window draws them as a strip.
    if (standIns_ && (method == "showWaterFallBannerAd" || method == "showWaterFallPatchAd")) {
        overlay_.banner = true;
        overlay_.bannerLabel = method == "showWaterFallBannerAd" ? "横幅广告" : "贴片广告";
    }
    if (method == "closeWaterFallBannerAd" || method == "closeWaterFallPatchAd") overlay_.banner = false;
    if (mode_ == AdHostMode::Silent) return;
    if (responder_) {
        // Copy: the responder may make further calls and grow the record.
        HostCall call = calls_.back();
        responder_(call, *this);
        return;
    }
    Debug::Log(std::string("Simulated host (") + AdHostModeName(mode_) + ") has no responder for " + method +
               FormatHostArgs(args));
}

void SimulatedAdHost::OnFrame() {
    if (overlay_.toastSecondsLeft > 0) {
        overlay_.toastSecondsLeft -= Time::unscaledDeltaTime();
        if (overlay_.toastSecondsLeft <= 0) {
            overlay_.toastSecondsLeft = 0;
            overlay_.toast.clear();
        }
    }
    // Post the due notices in the order they were scheduled; PostMessage only
    // queues, so nothing here can re-enter.
    std::vector<Scheduled> keep;
    for (auto& s : scheduled_) {
        if (s.framesLeft <= 0)
            HostBridge::PostMessage(s.objectName, s.method, s.text);
        else {
            --s.framesLeft;
            keep.push_back(std::move(s));
        }
    }
    scheduled_ = std::move(keep);
}

void SimulatedAdHost::OnEndOfFrame() {
    if (!quitAsked_) return;
    quitAsked_ = false;
    // A back press the game answered (a panel closed, a screen went back) is
    // not a wish to leave.
    if (Input::GetBackKeyDown() && Input::backKeyUsed()) return;
    if (!overlay_.quitQuestion) Debug::Log(std::string("Host: ") + kQuitQuestionText);
    overlay_.quitQuestion = true;
}

bool SimulatedAdHost::AnswerQuit(bool confirm) {
    if (!overlay_.quitQuestion) return false;
    overlay_.quitQuestion = false;
    Debug::Log(confirm ? "Host: quit confirmed" : "Host: quit cancelled");
    if (confirm) Application::Quit();
    return true;
}

void SimulatedAdHost::ScheduleNotice(const std::string& objectName, const std::string& method,
                                     const std::string& jsonText, int frames) {
    if (frames <= 0) {
        HostBridge::PostMessage(objectName, method, jsonText);
        return;
    }
    // Counted down in OnFrame, which posts it (for delivery in that same frame)
    // once no frames are left.
    scheduled_.push_back({objectName, method, jsonText, frames});
}

int SimulatedAdHost::CountCalls(const std::string& method) const {
    int n = 0;
    for (auto& c : calls_)
        if (c.method == method) ++n;
    return n;
}

void SimulatedAdHost::ShowToast(const std::string& text, float seconds) {
    overlay_.toast = text;
    overlay_.toastSecondsLeft = seconds;
}

void SimulatedAdHost::SetStandIns(bool on) {
    standIns_ = on;
    if (on) return;
    overlay_.banner = false;
    HideAd();
}

void SimulatedAdHost::ShowAd(const std::string& label, StandInAd kind) {
    if (!standIns_) return;
    overlay_.showingAd = true;
    overlay_.adLabel = label;
    overlay_.adKind = kind;
}

void SimulatedAdHost::HideAd() {
    overlay_.showingAd = false;
    overlay_.adLabel.clear();
    overlay_.adKind = StandInAd::None;
}

void SimulatedAdHost::CloseAdByPlayer() {
    // Only the card goes; the SDK's answer (close or reward) still arrives, as
    // a real SDK reports a closed ad.
    HideAd();
}

bool WantsAdStandIns(const std::string& channel, bool testAds) {
    return testAds || channel != "NONE";
}

SimulatedAdHost* CurrentSimulatedHost() {
    return dynamic_cast<SimulatedAdHost*>(HostBridge::Get());
}

}  // namespace engine
