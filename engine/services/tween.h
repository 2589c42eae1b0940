// Tweens of scale, position and opacity. They run after LateUpdate on scaled
// time (or unscaled with SetUpdate(true)), begin after their delay from the
// value the target has then, and end exactly on their target value. A tween
// whose target is destroyed stops quietly, without its OnComplete.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class CanvasGroup;
class Graphic;
class RectTransform;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};
// The eased value of t in [0, 1] (OutBack overshoots 1 on the way).
float Evaluate(Ease ease, float t);

// A handle to a running tween; calls on a finished or killed tween do nothing.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(uint64_t id) : id_(id) {}
    TweenHandle& SetDelay(float seconds);
    TweenHandle& SetEase(Ease ease);
    TweenHandle& OnComplete(std::function<void()> fn);
    // true: unscaled time (runs while the game is paused).
    TweenHandle& SetUpdate(bool unscaled);
    TweenHandle& SetLoops(int loops);  // -1: forever; restarts from the start value
    void Kill(bool complete = false);
    bool IsActive() const;
    uint64_t id() const { return id_; }

private:
    uint64_t id_ = 0;
};

namespace Tween {
TweenHandle Scale(Transform* target, Vector3 to, float duration);
TweenHandle Move(Transform* target, Vector3 to, float duration);
TweenHandle MoveLocal(Transform* target, Vector3 to, float duration);
TweenHandle Rotate(Transform* target, Vector3 eulerTo, float duration);
TweenHandle Alpha(CanvasGroup* target, float to, float duration);
TweenHandle Alpha(Graphic* target, float to, float duration);  // Image, Text
TweenHandle AnchorPos(RectTransform* target, Vector2 to, float duration);
// A plain value; stops when `owner` (may be null: runs to the end) is gone.
TweenHandle Value(Component* owner, float from, float to, float duration,
                  std::function<void(float)> onUpdate);

// Stops every tween of that target (Transform, CanvasGroup, Graphic...);
// with `complete` it jumps them to their end and runs OnComplete. Returns how many.
int Kill(const Component* target, bool complete = false);
int Kill(const GameObject* target, bool complete = false);
void KillAll();
int ActiveCount();
bool IsTweening(const Component* target);
// One step of every tween; the services hook runs it in Phase::LateSystems.
void Update();
}  // namespace Tween

}  // namespace engine
