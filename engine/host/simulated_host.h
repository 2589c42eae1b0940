// The desktop stand-in for the phone's ad SDK. It records every call and, as
// configured, answers nothing (silent), or lets a responder answer like the SDK
// would (complete / fail). The responder is installed by the ad layer, which
// knows the notice formats; without one, complete and fail only log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/host/host.h"

namespace engine {

enum class AdHostMode { Silent, Complete, Fail };

std::optional<AdHostMode> ParseAdHostMode(const std::string& text);
const char* AdHostModeName(AdHostMode mode);

struct HostCall {
    std::string method;
    std::vector<HostArg> args;
    int64_t frame = 0;  // Time::frameCount() when the call was made
};

// What kind of stand-in ad is up; the window draws each its own way.
enum class StandInAd { None, Banner, Interstitial, Rewarded };

// What a window draws over the game: the last toast, a stand-in ad and the
// host's quit question.
struct HostOverlay {
    std::string toast;
    float toastSecondsLeft = 0;  // unscaled time
    bool showingAd = false;
    std::string adLabel;
    StandInAd adKind = StandInAd::None;
    bool banner = false;  // the banner strip, independent of full-screen ads
    std::string bannerLabel;
    bool quitQuestion = false;
};

// The host's own question when the game reports that the player wants to
// leave; confirm quits, cancel goes back to the game.
inline constexpr const char* kQuitQuestionText = "退出游戏？";

class SimulatedAdHost : public Host {
public:
    using Responder = std::function<void(const HostCall& call, SimulatedAdHost& host)>;

    explicit SimulatedAdHost(AdHostMode mode = AdHostMode::Silent) : mode_(mode) {}

    void Call(const std::string& method, const std::vector<HostArg>& args) override;
    void OnFrame() override;
    void OnEndOfFrame() override;

    AdHostMode mode() const { return mode_; }
    // Off for a build without an ad channel: calls are still recorded and
    // answered, but no banner or ad card is drawn (there is no SDK to show one).
    bool standIns() const { return standIns_; }
    void SetStandIns(bool on);
    void SetMode(AdHostMode mode) { mode_ = mode; }
    // Asked after each recorded call while the mode is not silent.
    void SetResponder(Responder responder) { responder_ = std::move(responder); }

    // Sends a notice to a scene object after `frames` more frames (0: it is
    // delivered at the next frame).
    void ScheduleNotice(const std::string& objectName, const std::string& method, const std::string& jsonText,
                        int frames = 0);
    size_t ScheduledNotices() const { return scheduled_.size(); }

    const std::vector<HostCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    int CountCalls(const std::string& method) const;

    HostOverlay& overlay() { return overlay_; }
    const HostOverlay& overlay() const { return overlay_; }
    void ShowToast(const std::string& text, float seconds = 2.0f);
    void ShowAd(const std::string& label, StandInAd kind = StandInAd::Interstitial);
    void HideAd();
    // The player closed the stand-in card before the SDK answered.
    void CloseAdByPlayer();

    // Answers the quit question: true quits the application. False when no
    // question is open.
    bool AnswerQuit(bool confirm);

private:
    struct Scheduled {
        std::string objectName, method, text;
        int framesLeft = 0;
    };
    AdHostMode mode_;
    bool standIns_ = true;
    Responder responder_;
    std::vector<HostCall> calls_;
    std::vector<Scheduled> scheduled_;
    HostOverlay overlay_;
    bool quitAsked_ = false;  // onQuitGame arrived this frame
};

// Whether the host draws ad stand-ins: for an ad channel, or when testers ask
// for the ad test harness.
bool WantsAdStandIns(const std::string& channel, bool testAds);

// The simulated host the app installed, if the current host is one.
SimulatedAdHost* CurrentSimulatedHost();

}  // namespace engine
