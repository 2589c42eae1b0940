// A state player standing in for an animation controller: named states with
// lengths, triggers, and how a state ends (loops, holds, or returns to the
// looping state it interrupted). The renderer poses models from
// GetCurrentStateName() and currentStateTime().
//
// JSON: { "type": "Animator", "states": { "Idle": 1.0, "Walk": 0.8,
//         "Death": { "length": 1.5, "end": "hold" } },
//         "default": "Idle", "triggers": { "Hit": "Damage" }, "speed": 1 }
// A state named "Death" holds and one named "Damage" returns unless the
// template says otherwise; every other state loops.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class Animator : public Behaviour {
public:
    enum class End { Loop, Hold, Return };
    struct State {
        float length = 1.0f;
        End end = End::Loop;
        std::string next;  // Return: the state to go to; empty: the interrupted one
    };

    Animator();
    ~Animator() override;

    float speed = 1.0f;

    // Defines or replaces a state; the first one defined is the default unless
    // SetDefaultState names another.
    void AddState(const std::string& name, float length, End end);
    void AddState(const std::string& name, State state);
    void SetDefaultState(const std::string& name);
    void MapTrigger(const std::string& trigger, const std::string& state);
    bool HasState(const std::string& name) const;

    // Plays `state` from normalizedTime (0: its start) at once, also when it is
    // the current state. Unknown states are refused with a warning; an animator
    // with no states at all accepts any name.
    void Play(const std::string& state, int layer = -1, float normalizedTime = 0.0f);
    // Pending until the animator's next update (after Update), then moves to the
    // mapped state or the state of that name. A holding state ignores triggers.
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const;

    // A reference to the animator's own name (empty for layers above 0), so
    // the callers that ask every frame copy nothing; it changes with the state.
    const std::string& GetCurrentStateName(int layer = 0) const;
    bool IsCurrentState(int layer, const std::string& name) const;
    // Seconds spent in the current state (scaled time x speed).
    float currentStateTime() const { return stateTime_; }
    float normalizedTime() const;
    const State* currentState() const;

    // When the action's blows land, in game time (Time::time()), so a pose can
    // strike on them instead of on a looping clock. The game marks each blow
    // as it lands and, while the next is coming, when it is due. Drawing only:
    // nothing here changes a state.
    void MarkBlow(double at);
    void ExpectBlow(double at);
    void ClearExpectedBlow() { hasNextBlow_ = false; }
    bool hasLastBlow() const { return hasLastBlow_; }
    bool hasNextBlow() const { return hasNextBlow_; }
    double lastBlow() const { return lastBlow_; }
    double nextBlow() const { return nextBlow_; }

    // "play X", "trigger X", "reset X", "enter X" in order (the most recent 256).
    const std::vector<std::string>& history() const { return history_; }

    void Awake() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

    // One animation step; the services hook runs it for every animator. With
    // no trigger pending it touches only this animator, so animators may
    // advance on several threads at once.
    void Advance(float dt);
    bool hasPendingTriggers() const { return !pendingTriggers_.empty(); }
    static const std::vector<Animator*>& All();

private:
    void Enter(const std::string& name, float normalizedTime);
    void Record(std::string entry);
    State Lookup(const std::string& name) const;

    std::map<std::string, State> states_;
    std::vector<std::string> order_;
    std::map<std::string, std::string> triggerMap_;
    std::vector<std::string> pendingTriggers_;
    std::string defaultState_;
    std::string current_;
    std::string lastLooping_;
    float stateTime_ = 0.0f;
    // The current state's entry, kept from Enter so a frame looks up nothing.
    State currentEntry_;
    std::vector<std::string> history_;
    double lastBlow_ = 0, nextBlow_ = 0;
    bool hasLastBlow_ = false, hasNextBlow_ = false;
};

}  // namespace engine
