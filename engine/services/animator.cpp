/*
 * Runs a small state machine per animator: a named current state, the time spent in it and what
 * happens when its length is over. Play switches at once, while triggers wait in a queue until the
 * next Advance, and both end in Enter, which sets the name, a copy of the state's entry and the
 * start time together. Advance then adds scaled time and moves on from states that return. The
 * state table comes from AddState or from JSON, and with no table at all, names are accepted as
 * they come.
 */
#include "engine/services/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/log.h"

namespace engine {

namespace {
constexpr size_t kMaxHistory = 256;

// The list is a part of the current Context, so constructor and destructor must run under the same
// one for an animator to be taken out again.
std::vector<Animator*>& AnimatorList() {
    struct AnimatorListPart {
        std::vector<Animator*> list{};
    };
    return Context::Current().Part<AnimatorListPart>().list;
}

// States that by their name hold or return, unless a template says otherwise.
Animator::End DefaultEnd(const std::string& name) {
    // Exact, case-sensitive matches: "Death" holds, but "death" loops.
    if (name == "Death" || name == "Dead" || name == "Die") return Animator::End::Hold;
    if (name == "Damage" || name == "Hit") return Animator::End::Return;
    return Animator::End::Loop;
}
}  // namespace

Animator::Animator() {
    AnimatorList().push_back(this);
}

Animator::~Animator() {
    auto& l = AnimatorList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

const std::vector<Animator*>& Animator::All() {
    return AnimatorList();
}

void Animator::AddState(const std::string& name, float length, End end) {
    State s;
    s.length = length;
    s.end = end;
    AddState(name, s);
}

void Animator::AddState(const std::string& name, State state) {
    if (name.empty()) return;
    // A bad length becomes 0, which normalizedTime reports as 0 and which ends a returning state
    // at its first counted step.
    if (!std::isfinite(state.length) || state.length < 0) state.length = 0;
    // Adding a name again replaces its entry but keeps its first place in the order.
    if (!states_.count(name)) order_.push_back(name);
    states_[name] = std::move(state);
    // The running state is a copy, so redefining it must refresh that copy; the time already spent
    // in it stays.
    if (name == current_) currentEntry_ = states_[name];
    // The first state added is the default until something else sets one.
    if (defaultState_.empty()) defaultState_ = name;
}

void Animator::SetDefaultState(const std::string& name) {
    defaultState_ = name;
}
void Animator::MapTrigger(const std::string& trigger, const std::string& state) {
    triggerMap_[trigger] = state;
}
bool Animator::HasState(const std::string& name) const {
    return states_.count(name) > 0;
}

Animator::State Animator::Lookup(const std::string& name) const {
    auto it = states_.find(name);
    if (it != states_.end()) return it->second;
    // An animator without a state table takes any state with default timing.
    State s;
    s.end = DefaultEnd(name);
    return s;
}

const Animator::State* Animator::currentState() const {
    auto it = states_.find(current_);
    return it == states_.end() ? nullptr : &it->second;
}

void Animator::Record(std::string entry) {
    if (history_.size() >= kMaxHistory) history_.erase(history_.begin());
    history_.push_back(std::move(entry));
}

void Animator::Enter(const std::string& name, float normalizedTime) {
    State s = Lookup(name);
    // Remembered so that a returning state, such as a hit, can go back to the loop it interrupted.
    if (s.end == End::Loop) lastLooping_ = name;
    current_ = name;
    currentEntry_ = s;
    // Starting at 0.5 in a 2 s state sets the time to 1 s; negative or non-finite starts count as
    // 0.
    float t = std::isfinite(normalizedTime) ? std::max(normalizedTime, 0.0f) : 0.0f;
    stateTime_ = t * s.length;
    Record("enter " + name);
}

void Animator::Play(const std::string& state, int /*layer*/, float normalizedTime) {
    if (state.empty()) return;
    Record("play " + state);
    // An unknown name leaves the current state running. Unlike a trigger, Play may also leave a
    // state that holds.
    if (!states_.empty() && !states_.count(state)) {
        Debug::LogWarning("Animator.GotoState: State could not be found ('" + state + "' on '" + name() +
                          "')");
        return;
    }
    Enter(state, normalizedTime);
}

void Animator::SetTrigger(const std::string& trigger) {
    if (trigger.empty()) return;
    Record("trigger " + trigger);
    if (std::find(pendingTriggers_.begin(), pendingTriggers_.end(), trigger) == pendingTriggers_.end())
        pendingTriggers_.push_back(trigger);
}

void Animator::ResetTrigger(const std::string& trigger) {
    auto it = std::find(pendingTriggers_.begin(), pendingTriggers_.end(), trigger);
    if (it == pendingTriggers_.end()) return;
    pendingTriggers_.erase(it);
    Record("reset " + trigger);
}

bool Animator::IsTriggerSet(const std::string& trigger) const {
    return std::find(pendingTriggers_.begin(), pendingTriggers_.end(), trigger) != pendingTriggers_.end();
}

const std::string& Animator::GetCurrentStateName(int layer) const {
    static const std::string none;
    return layer <= 0 ? current_ : none;
}

bool Animator::IsCurrentState(int layer, const std::string& n) const {
    return GetCurrentStateName(layer) == n;
}

float Animator::normalizedTime() const {
    // The entry Enter kept is the one a lookup of the current name gives.
    const State& s = currentEntry_;
    // Not wrapped for loops: 3 s into a 2 s state gives 1.5.
    return s.length > 0 ? stateTime_ / s.length : 0.0f;
}

// The 0.25 tolerance lets a blow land slightly early: one expected at 10.2 is cleared by a blow at
// 10.0, one expected at 10.5 stays due.
void Animator::MarkBlow(double at) {
    if (!std::isfinite(at)) return;
    lastBlow_ = at;
    hasLastBlow_ = true;
    // The blow that was due is the one that landed.
    if (hasNextBlow_ && nextBlow_ <= at + 0.25) hasNextBlow_ = false;
}

void Animator::ExpectBlow(double at) {
    if (!std::isfinite(at)) return;
    nextBlow_ = at;
    hasNextBlow_ = true;
}

void Animator::Advance(float dt) {
    if (!pendingTriggers_.empty()) {
        std::vector<std::string> triggers;
        // Emptying the queue first means triggers left over when a holding state stops the loop
        // are dropped, not retried.
        triggers.swap(pendingTriggers_);
        for (const std::string& trig : triggers) {
            // A death pose is final: later hits do not revive it.
            if (!current_.empty() && currentEntry_.end == End::Hold) break;
            auto m = triggerMap_.find(trig);
            const std::string& target = m != triggerMap_.end() ? m->second : trig;
            if (!states_.empty() && !states_.count(target)) {
                Debug::LogWarning("Animator: trigger '" + trig + "' leads to no state on '" + name() + "'");
                continue;
            }
            Enter(target, 0.0f);
        }
        return;  // the new state starts counting next frame
    }
    if (current_.empty() || !std::isfinite(dt) || dt <= 0) return;
    // A negative or non-finite speed freezes the state, so its time never runs backwards.
    float sp = std::isfinite(speed) ? std::max(speed, 0.0f) : 0.0f;
    stateTime_ += dt * sp;
    const State& s = currentEntry_;
    // Same allowance as the engine's timers: 0.5 s at 60 frames per second ends
    // on the 30th frame despite float rounding.
    if (s.end == End::Return && stateTime_ + 1e-5f >= s.length) {
        // The state's own successor comes first, then the last loop entered, then the default.
        // With Idle looping, a 0.5 s Hit without a successor returns to Idle.
        std::string next = !s.next.empty() ? s.next : (!lastLooping_.empty() ? lastLooping_ : defaultState_);
        if (!next.empty() && next != current_) {
            std::string to = next;  // Enter replaces the entry `s` refers to
            Enter(to, 0.0f);
        }
    }
}

void Animator::Awake() {
    // A state entered before Awake is kept.
    if (current_.empty() && !defaultState_.empty()) Enter(defaultState_, 0.0f);
}

void Animator::FromJson(const Json& j, const PrefabContext&) {
    auto it = j.find("states");
    if (it != j.end() && it->is_object()) {
        for (auto s = it->begin(); s != it->end(); ++s) {
            State st;
            st.end = DefaultEnd(s.key());
            if (s->is_number()) {
                st.length = s->get<float>();
            } else if (s->is_object()) {
                Read(*s, "length", st.length);
                std::string end;
                if (Read(*s, "end", end))
                    st.end = end == "hold" ? End::Hold : (end == "return" ? End::Return : End::Loop);
                bool loop;
                // Only a looping end is turned into a hold, so "return" together with "loop":
                // false still returns.
                if (Read(*s, "loop", loop) && !loop && st.end == End::Loop) st.end = End::Hold;
                Read(*s, "next", st.next);
            } else {
                Debug::LogWarning("Animator: state '" + s.key() + "' needs a length");
                continue;
            }
            AddState(s.key(), st);
        }
    }
    std::string def;
    // Read after the states, so it overrides the default that AddState picked.
    if (Read(j, "default", def) && !def.empty()) defaultState_ = def;
    auto tm = j.find("triggers");
    if (tm != j.end() && tm->is_object())
        for (auto t = tm->begin(); t != tm->end(); ++t)
            if (t->is_string()) triggerMap_[t.key()] = t->get<std::string>();
    Read(j, "speed", speed);
    bool e = true;
    if (Read(j, "enabled", e)) SetEnabled(e);
}

}  // namespace engine
