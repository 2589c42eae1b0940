/*
 * Moves values over time. The Tween functions go through Add, which stores a TweenState and
 * returns a handle with its id; the handle's setters look the state up on each call and do nothing
 * once it is dead. Update runs Step on live tweens from earlier frames: it waits out the delay,
 * reads the start value, then writes eased values through Apply until the end. A finished or
 * killed tween is only marked dead and stays in the list until Update sweeps it out, so code that
 * walks the list has to skip dead entries.
 */
#include "engine/services/tween.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// Elapsed time is a sum of frame times and can land a hair short: with a duration of 0.5, an
// elapsed 0.4999995 counts as the end and does not cost one frame more.
constexpr double kTimeEpsilon = 1e-6;

enum class Kind { Scale, Move, MoveLocal, Rotate, AlphaGroup, AlphaGraphic, AnchorPos, Value };

struct TweenState {
    uint64_t id = 0;
    Kind kind = Kind::Value;
    Ref<Component> target;
    bool needsTarget = true;
    Vector3 from, to;  // vectors; x carries scalars
    float duration = 0;
    float delay = 0;
    Ease ease = Ease::Linear;
    bool unscaled = false;
    int loops = 1;
    double elapsed = 0;
    bool started = false;
    bool dead = false;
    int64_t createdFrame = 0;
    std::function<void()> onComplete;
    std::function<void(float)> onUpdate;
};

struct TweenList {
    // Held by pointer, so a TweenState stays where it is when a callback adds tweens and the
    // vector grows.
    std::vector<std::unique_ptr<TweenState>> tweens;
    uint64_t nextId = 1;
};

TweenList& L() {
    return Context::Current().Part<TweenList>();
}

TweenState* FindTween(uint64_t id) {
    if (id == 0) return nullptr;
    for (auto& t : L().tweens)
        if (t->id == id && !t->dead) return t.get();
    return nullptr;
}

// The casts below rely on kind and target type agreeing. The Tween functions are what pairs them,
// so a new Kind needs a case here, one in Apply and a matching function.
Vector3 Current(const TweenState& t, Component* c) {
    switch (t.kind) {
        case Kind::Scale:
            return static_cast<Transform*>(c)->localScale();
        case Kind::Move:
            return static_cast<Transform*>(c)->position();
        case Kind::MoveLocal:
            return static_cast<Transform*>(c)->localPosition();
        case Kind::Rotate:
            return static_cast<Transform*>(c)->localEulerAngles();
        case Kind::AlphaGroup:
            return {static_cast<CanvasGroup*>(c)->alpha, 0, 0};
        case Kind::AlphaGraphic:
            return {static_cast<Graphic*>(c)->color.a, 0, 0};
        case Kind::AnchorPos: {
            Vector2 p = static_cast<RectTransform*>(c)->anchoredPosition();
            return {p.x, p.y, 0};
        }
        case Kind::Value:
            return t.from;
    }
    return {};
}

void Apply(TweenState& t, Component* c, Vector3 v) {
    switch (t.kind) {
        case Kind::Scale:
            static_cast<Transform*>(c)->SetLocalScale(v);
            break;
        case Kind::Move:
            static_cast<Transform*>(c)->SetPosition(v);
            break;
        case Kind::MoveLocal:
            static_cast<Transform*>(c)->SetLocalPosition(v);
            break;
        case Kind::Rotate:
            static_cast<Transform*>(c)->SetLocalEulerAngles(v);
            break;
        case Kind::AlphaGroup:
            static_cast<CanvasGroup*>(c)->alpha = v.x;
            break;
        case Kind::AlphaGraphic:
            static_cast<Graphic*>(c)->color.a = v.x;
            break;
        case Kind::AnchorPos:
            static_cast<RectTransform*>(c)->SetAnchoredPosition({v.x, v.y});
            break;
        case Kind::Value:
            if (t.onUpdate) t.onUpdate(v.x);
            break;
    }
}

// Zero, negative, infinite and NaN all become 0; delays go through here too.
float SafeDuration(float d) {
    return std::isfinite(d) && d > 0 ? d : 0.0f;
}

TweenHandle Add(Kind kind, Component* target, bool needsTarget, Vector3 to, float duration) {
    if (needsTarget && (!target || !target->alive())) return TweenHandle();
    auto t = std::make_unique<TweenState>();
    t->id = L().nextId++;
    t->kind = kind;
    t->target = target;
    t->needsTarget = needsTarget;
    t->to = to;
    t->duration = SafeDuration(duration);
    t->createdFrame = Time::frameCount();
    uint64_t id = t->id;
    L().tweens.push_back(std::move(t));
    return TweenHandle(id);
}

// Marks the tween dead; with `complete` jumps to the end and runs OnComplete.
void Finish(TweenState& t, bool complete) {
    if (t.dead) return;
    // Set before anything is called, so a Kill from inside onUpdate or onComplete no longer finds
    // this tween.
    t.dead = true;
    if (!complete) return;
    Component* c = t.target.get();
    if (t.needsTarget && !c) return;
    // A tween completed early jumps straight to its end value, even if still in its delay or with
    // loops left, and onComplete runs once.
    Apply(t, c, t.to);
    if (t.onComplete) {
        auto fn = t.onComplete;
        fn();
    }
}

void Step(TweenState& t) {
    Component* c = t.target.get();
    if (t.needsTarget && !c) {
        t.dead = true;  // target destroyed: stop quietly
        return;
    }
    t.elapsed += t.unscaled ? Time::unscaledDeltaTime() : Time::deltaTime();
    if (t.elapsed + kTimeEpsilon < t.delay) return;
    if (!t.started) {
        // Begin from what the target shows now, after the delay.
        t.started = true;
        if (t.kind != Kind::Value) t.from = Current(t, c);
    }
    double run = t.elapsed - t.delay;
    // A duration of 0 ends here on the first step past the delay, before the division below.
    if (run + kTimeEpsilon >= t.duration) {
        Apply(t, c, t.to);
        if (t.loops < 0 || t.loops > 1) {
            // SetLoops(3) plays three times: 3 drops to 2, then to 1, and the third end completes.
            // A negative count is left alone and repeats without end. `from` is kept, so each pass
            // begins at the first start value.
            if (t.loops > 1) --t.loops;
            t.elapsed = t.delay;  // the delay is waited only once
            return;
        }
        t.dead = true;
        if (t.onComplete) {
            auto fn = t.onComplete;  // may add tweens
            fn();
        }
        return;
    }
    // With delay 0.5, duration 1 and elapsed 0.75, run is 0.25, so a linear tween is a quarter of
    // the way. The lerp is unclamped because the Back eases leave the range 0 to 1.
    float e = Evaluate(t.ease, static_cast<float>(run / t.duration));
    Apply(t, c, Vector3::LerpUnclamped(t.from, t.to, e));
}

// Four parabolas that meet at 1. As n1 is d1 squared, the first reaches 1 at t = 1/2.75; the
// second then dips to 0.75 at 1.5/2.75 and is back at 1 at 2/2.75. Each added constant is the low
// point of its arc.
float OutBounce(float t) {
    const float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1.0f / d1) return n1 * t * t;
    if (t < 2.0f / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}

}  // namespace

float Evaluate(Ease ease, float t) {
    // Input that is not finite counts as finished.
    if (!std::isfinite(t)) return 1.0f;
    t = Mathf::Clamp01(t);
    const float pi = Mathf::PI;
    const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1.0f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            // The InOut curves play the in half up to 0.5 and its mirror after: here 0.25 gives
            // 0.125 and 0.75 gives 0.875.
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InSine:
            return 1 - std::cos(t * pi / 2);
        case Ease::OutSine:
            return std::sin(t * pi / 2);
        case Ease::InOutSine:
            return -(std::cos(pi * t) - 1) / 2;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            // Overshoots before settling: t = 0.5 gives about 1.088. InBack is the mirror of this
            // and gives about -0.088.
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InBounce:
            return 1 - OutBounce(1 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    return t;
}

// ---------------------------------------------------------------- handle

TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto* t = FindTween(id_)) t->delay = SafeDuration(seconds);
    return *this;
}
TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* t = FindTween(id_)) t->ease = ease;
    return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    if (auto* t = FindTween(id_)) t->onComplete = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::SetUpdate(bool unscaled) {
    if (auto* t = FindTween(id_)) t->unscaled = unscaled;
    return *this;
}
TweenHandle& TweenHandle::SetLoops(int loops) {
    // 0 is read as a single play; negative counts pass through as endless.
    if (auto* t = FindTween(id_)) t->loops = loops == 0 ? 1 : loops;
    return *this;
}
void TweenHandle::Kill(bool complete) {
    if (auto* t = FindTween(id_)) Finish(*t, complete);
}
bool TweenHandle::IsActive() const {
    return FindTween(id_) != nullptr;
}

// ---------------------------------------------------------------- Tween

namespace Tween {

TweenHandle Scale(Transform* target, Vector3 to, float duration) {
    return Add(Kind::Scale, target, true, to, duration);
}
TweenHandle Move(Transform* target, Vector3 to, float duration) {
    return Add(Kind::Move, target, true, to, duration);
}
TweenHandle MoveLocal(Transform* target, Vector3 to, float duration) {
    return Add(Kind::MoveLocal, target, true, to, duration);
}
TweenHandle Rotate(Transform* target, Vector3 eulerTo, float duration) {
    return Add(Kind::Rotate, target, true, eulerTo, duration);
}
TweenHandle Alpha(CanvasGroup* target, float to, float duration) {
    return Add(Kind::AlphaGroup, target, true, {to, 0, 0}, duration);
}
TweenHandle Alpha(Graphic* target, float to, float duration) {
    return Add(Kind::AlphaGraphic, target, true, {to, 0, 0}, duration);
}
TweenHandle AnchorPos(RectTransform* target, Vector2 to, float duration) {
    return Add(Kind::AnchorPos, target, true, {to.x, to.y, 0}, duration);
}
TweenHandle Value(Component* owner, float from, float to, float duration,
                  std::function<void(float)> onUpdate) {
    // Without an owner the tween needs no target; with one it stops when the owner is gone. The
    // start value is set here because Current just returns `from` for this kind.
    TweenHandle h = Add(Kind::Value, owner, owner != nullptr, {to, 0, 0}, duration);
    if (auto* t = FindTween(h.id())) {
        t->from = {from, 0, 0};
        t->onUpdate = std::move(onUpdate);
    }
    return h;
}

int Kill(const Component* target, bool complete) {
    // Tweens without an owner and those whose target is gone also yield null, so a null argument
    // would match them.
    if (!target) return 0;
    int n = 0;
    // By index: an OnComplete may start new tweens.
    for (size_t i = 0; i < L().tweens.size(); ++i) {
        TweenState& t = *L().tweens[i];
        if (t.dead || t.target.get() != target) continue;
        Finish(t, complete);
        ++n;
    }
    return n;
}

int Kill(const GameObject* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    for (size_t i = 0; i < L().tweens.size(); ++i) {
        TweenState& t = *L().tweens[i];
        Component* c = t.target.get();
        if (t.dead || !c || c->gameObject != target) continue;
        Finish(t, complete);
        ++n;
    }
    return n;
}

void KillAll() {
    L().tweens.clear();
}

int ActiveCount() {
    int n = 0;
    for (auto& t : L().tweens)
        if (!t->dead) ++n;
    return n;
}

bool IsTweening(const Component* target) {
    for (auto& t : L().tweens)
        if (!t->dead && t->target.get() == target) return true;
    return false;
}

void Update() {
    auto& list = L().tweens;
    // Tweens started during this pass wait for the next frame.
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        TweenState& t = *list[i];
        // This also holds back tweens made earlier in the same frame: one created in frame 10
        // first adds time in frame 11.
        if (t.dead || t.createdFrame == Time::frameCount()) continue;
        Step(t);
    }
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::unique_ptr<TweenState>& t) { return t->dead; }),
               list.end());
}

}  // namespace Tween

}  // namespace engine
