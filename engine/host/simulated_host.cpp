#include "engine/host/simulated_host.h"

#include "engine/core/log.h"
#include "engine/core/time.h"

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
    calls_.push_back({method, args, Time::frameCount});
    // The SDK shows toasts itself, whatever the ad answers are.
    if (method == "showToast" && !args.empty())
        if (auto* s = std::get_if<std::string>(&args[0])) ShowToast(*s);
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
        overlay_.toastSecondsLeft -= Time::unscaledDeltaTime;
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

void SimulatedAdHost::ShowAd(const std::string& label) {
    overlay_.showingAd = true;
    overlay_.adLabel = label;
}

void SimulatedAdHost::HideAd() {
    overlay_.showingAd = false;
    overlay_.adLabel.clear();
}

SimulatedAdHost* CurrentSimulatedHost() {
    return dynamic_cast<SimulatedAdHost*>(HostBridge::Get());
}

}  // namespace engine
