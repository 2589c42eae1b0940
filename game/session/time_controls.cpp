/*
 * Holds the player's chosen speed and pause state and turns them into the engine's player time
 * scale and frames per step. The keys and the "speed" script command go through SetSpeed and
 * SetPaused, which refuse outside a battle and otherwise store the choice and call Apply. Apply
 * writes the engine values and relights the buttons. Update also watches for the end of the battle
 * and then restores 1x.
 */
#include "game/session/time_controls.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/host/script_hooks.h"
#include "engine/ui/ui.h"

namespace game {

namespace {
engine::Ref<TimeControls>& Registered() {
    struct RegisteredPart {
        engine::Ref<TimeControls> ref{};
    };
    return engine::Context::Current().Part<RegisteredPart>().ref;
}
const engine::Color kIdle{0.16f, 0.32f, 0.55f, 0.95f};
const engine::Color kLit{0.9f, 0.62f, 0.15f, 1.0f};
}  // namespace

TimeControls* TimeControls::Instance() {
    return Registered().get();
}

void TimeControls::Awake() {
    // The first live instance keeps the registration; a later one does not replace it.
    if (!Registered().get()) Registered() = this;
}

void TimeControls::OnDestroy() {
    // Destroying an unregistered duplicate must not reset the speed. For the registered one the
    // reset matters because the engine's values outlive this component.
    if (Registered().get() == this) {
        Registered() = nullptr;
        ResetPlayerTime();
    }
}

void TimeControls::ResetPlayerTime() {
    engine::Time::playerTimeScale() = 1;
    engine::Time::playerFramesPerStep() = 1;
}

bool TimeControls::SetSpeed(float speed) {
    // Exact float comparison works because the offered speeds are powers of two; 3 is refused.
    if (!active() || std::find(std::begin(kSpeeds), std::end(kSpeeds), speed) == std::end(kSpeeds))
        return false;
    speed_ = speed;
    // Picking a speed also ends a pause.
    paused_ = false;
    Apply();
    return true;
}

bool TimeControls::SetPaused(bool paused) {
    if (!active()) return false;
    // speed_ is left alone, so resuming returns to the speed chosen before.
    paused_ = paused;
    Apply();
    return true;
}

void TimeControls::Apply() {
    // Slow motion scales time; fast forward repeats whole frames, which keeps
    // every step of the battle as it is at 1x.
    engine::Time::playerTimeScale() = paused_ ? 0.0f : std::min(speed_, 1.0f);
    // At 0.25 the cast gives 0, raised to 1 frame, with scale 0.25; at 4 the scale stays 1 and 4
    // frames run.
    engine::Time::playerFramesPerStep() = paused_ ? 1 : std::max(1, static_cast<int>(speed_));
    Highlight();
}

void TimeControls::Highlight() {
    for (size_t i = 0; i < Buttons.size(); ++i) {
        engine::Image* img = Buttons[i].get();
        if (!img) continue;
        // Indexes past the speeds belong to the pause button; while paused, no speed button is
        // lit.
        bool lit = i < std::size(kSpeeds) ? !paused_ && kSpeeds[i] == speed_ : paused_;
        img->color = lit ? kLit : kIdle;
    }
}

void TimeControls::Update() {
    bool on = active();
    if (auto* bar = Bar.get())
        if (bar->activeSelf() != on) {
            bar->SetActive(on);
            Highlight();  // the bar shows the speed in force from its first frame
        }
    if (!on) {
        // Applies once on leaving a battle; later frames find the defaults and skip it.
        if (speed_ != 1 || paused_) {
            speed_ = 1;
            paused_ = false;
            Apply();
        }
        return;
    }
    using engine::KeyCode;
    using engine::Input::GetKeyDown;
    // Handled before the digits, so pressing Space and a digit in the same frame ends unpaused.
    if (GetKeyDown(KeyCode::Space)) TogglePause();
    const KeyCode keys[] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4};
    // Keys pair with kSpeeds by index, so both lists must keep the same order and length.
    for (size_t i = 0; i < std::size(keys); ++i)
        if (GetKeyDown(keys[i])) SetSpeed(kSpeeds[i]);
}

void RegisterTimeControlCommand() {
    engine::ScriptHooks::RegisterCommand(
        "speed", [](const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
            if (args.size() != 1) {
                error = "speed: expected 0.25, 1, 2, 4, pause or resume";
                return false;
            }
            TimeControls* t = TimeControls::Instance();
            if (!t || !t->active()) {
                error = "speed: no battle is running";
                return false;
            }
            const std::string& a = args[0];
            bool ok = false;
            if (a == "pause" || a == "resume") {
                ok = t->SetPaused(a == "pause");
            } else {
                for (float s : TimeControls::kSpeeds) {
                    char text[16];
                    // Compared as text: 0.25 prints as "0.25" and 2 as "2", so "2.0" is refused.
                    std::snprintf(text, sizeof text, "%g", static_cast<double>(s));
                    if (a == text) ok = t->SetSpeed(s);
                }
            }
            if (!ok) {
                error = "speed: expected 0.25, 1, 2, 4, pause or resume, got '" + a.substr(0, 40) + "'";
                return false;
            }
            // While paused, speed still reports the chosen value, not 0.
            answer = {{"speed", t->speed()}, {"paused", t->paused()}};
            return true;
        });
}

}  // namespace game
