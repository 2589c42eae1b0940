/*
 * Checks coroutines, delayed calls and delayed destroys against a clock that moves only when a
 * test steps the engine. A test starts routines on an owner, runs a number of frames, then
 * compares what the routine bodies recorded. Time is thus counted in whole frames, at 60 per
 * second: 0.1 s is 6 frames and 0.5 s is 30. A routine runs up to its first wait inside
 * StartCoroutine and later goes on within a step. The engine is shared, so it is reset before and
 * after each test.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

using namespace engine;

namespace {
constexpr float kFrame = 1 / 60.0f;

// The bodies only record and never check, so a test can also see that nothing was resumed. A test
// with two routines gives each its own Waiter to keep the records apart.
struct Waiter : Behaviour {
    std::vector<double> resumedAt;  // real time of each resume
    std::vector<int64_t> resumedFrame;
    int ticks = 0;
    Coroutine WaitOnce(float s) {
        co_await WaitForSeconds(s);
        resumedAt.push_back(Time::realtimeSinceStartup());
        resumedFrame.push_back(Time::frameCount());
    }
    Coroutine WaitRealtime(float s) {
        co_await WaitForSecondsRealtime(s);
        resumedAt.push_back(Time::realtimeSinceStartup());
    }
    Coroutine Loop(float period) {
        // Each co_await must start the wait anew. If the object kept its first end time, later
        // rounds would not wait the full period.
        WaitForSeconds wait(period);  // one wait object reused every tick
        for (;;) {
            // Counted before the wait, so the first tick falls at the start and the total is one
            // more than the number of waits that ended.
            ++ticks;
            co_await wait;
        }
    }
    Coroutine Inner() {
        co_await WaitForSeconds(0.5f);
        resumedAt.push_back(Time::time());
    }
    Coroutine Outer() {
        co_await Inner();
        resumedAt.push_back(Time::time());
        co_await NextFrame{};
        resumedFrame.push_back(Time::frameCount());
    }
};

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
        obj = CreateGameObject("w");
        w = obj->AddComponent<Waiter>();
    }
    void TearDown() override { Engine::Get().Reset(); }
    void Run(float seconds, float dt = kFrame) {
        // Rounds to the nearest frame: 7.4 s gives 444. Plain truncation could lose a frame when
        // the division lands just below a whole number.
        int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) Engine::Get().Step(dt);
    }
    // Both pointers are borrowed from the engine and no longer valid once the object is destroyed.
    GameObject* obj = nullptr;
    Waiter* w = nullptr;
};
}  // namespace

TEST_F(RoutineTest, ScaledWaitAtSlowMotionTakesFiveTimesLonger) {
    // 1.5 scaled seconds at 0.2 take 7.5 real ones. The first run stops at 7.4 and the second
    // passes the mark.
    Time::timeScale() = 0.2f;
    StartCoroutine(w, w->WaitOnce(1.5f));
    Run(7.4f);
    EXPECT_TRUE(w->resumedAt.empty());
    Run(0.2f);
    ASSERT_EQ(w->resumedAt.size(), 1u);
    EXPECT_NEAR(w->resumedAt[0], 7.5, kFrame + 1e-6);
}

TEST_F(RoutineTest, ZeroWaitResumesOnALaterFrameNeverTheSameOne) {
    Engine::Get().Step(kFrame);
    // Taken after a step, so the expected frame is exactly one later.
    int64_t startFrame = Time::frameCount();
    StartCoroutine(w, w->WaitOnce(0.0f));
    EXPECT_TRUE(w->resumedFrame.empty());
    Engine::Get().Step(kFrame);
    ASSERT_EQ(w->resumedFrame.size(), 1u);
    EXPECT_EQ(w->resumedFrame[0], startFrame + 1);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledButNotRealtimeWaits) {
    Time::timeScale() = 0.0f;
    auto* other = obj->AddComponent<Waiter>();
    StartCoroutine(w, w->WaitOnce(0.5f));
    StartCoroutine(other, other->WaitRealtime(0.5f));
    Run(2.0f);
    EXPECT_TRUE(w->resumedAt.empty());
    EXPECT_EQ(other->resumedAt.size(), 1u);
    Time::timeScale() = 1.0f;
    // Scaled time stood still, so the whole 0.5 s was still to come. Any part counted during the
    // freeze would have been wrong, yet 0.6 s is now enough.
    Run(0.6f);
    EXPECT_EQ(w->resumedAt.size(), 1u);
}

TEST_F(RoutineTest, PeriodicWaitTicksOncePerPeriodAtSixtyFps) {
    // The first pass runs at once; a 0.1 s wait is exactly six frames at 60 fps.
    StartCoroutine(w, w->Loop(0.1f));
    EXPECT_EQ(w->ticks, 1);
    Run(1.5f);
    // 1.5 s is 90 frames, or 15 waits of 6 frames, plus the first pass.
    EXPECT_EQ(w->ticks, 16);
}

TEST_F(RoutineTest, ZeroPeriodTicksOncePerFrame) {
    StartCoroutine(w, w->Loop(0.0f));
    Run(10 * kFrame);
    // Ten frames plus the first pass: a zero wait neither skips a frame nor runs twice in one.
    EXPECT_EQ(w->ticks, 11);
}

TEST_F(RoutineTest, DestroyingOrDeactivatingTheOwnerEndsRoutinesAndInvokes) {
    int calls = 0;
    StartCoroutine(w, w->Loop(0.1f));
    w->InvokeRepeating(
        "count", [&] { ++calls; }, 0.1f, 0.1f);
    Run(0.5f);
    int ticks = w->ticks, seen = calls;
    EXPECT_GT(seen, 0);
    obj->SetActive(false);
    Run(0.5f);
    EXPECT_EQ(w->ticks, ticks);
    EXPECT_EQ(calls, seen);
    // Zero means that the routine was removed, not merely paused until the object is active again.
    EXPECT_EQ(Engine::Get().RoutineCount(), 0u);

    // Active again only so that the same owner can be destroyed next. The final count of calls
    // also shows that the old repeating call did not come back.
    obj->SetActive(true);
    StartCoroutine(w, w->Loop(0.1f));
    w->Invoke(
        "once", [&] { ++calls; }, 0.2f);
    // The object goes before "once" is due at 0.2 s. From here on w must not be read, so only
    // calls is compared.
    Object::Destroy(obj);
    Run(0.5f);
    EXPECT_EQ(calls, seen);
    EXPECT_EQ(Engine::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndBeforeTheOuterGoesOn) {
    StartCoroutine(w, w->Outer());
    Run(0.6f);
    ASSERT_EQ(w->resumedAt.size(), 2u);
    // Exactly equal, because the outer routine goes on in the very frame in which the inner one
    // ends.
    EXPECT_DOUBLE_EQ(w->resumedAt[0], w->resumedAt[1]);
    EXPECT_NEAR(w->resumedAt[0], 0.5, kFrame);
    EXPECT_EQ(w->resumedFrame.size(), 1u);
}

TEST_F(RoutineTest, StopCoroutineAndStopAllEndOnlyTheirRoutines) {
    auto* other = obj->AddComponent<Waiter>();
    RoutineId a = StartCoroutine(w, w->Loop(0.1f));
    StartCoroutine(other, other->Loop(0.1f));
    StopCoroutine(a);
    EXPECT_FALSE(IsRoutineRunning(a));
    Run(0.35f);
    // Only the pass made inside StartCoroutine, as the routine was stopped before any frame ran.
    EXPECT_EQ(w->ticks, 1);
    EXPECT_GT(other->ticks, 1);
    other->StopAllCoroutines();
    int t = other->ticks;
    Run(0.35f);
    EXPECT_EQ(other->ticks, t);
}

TEST_F(RoutineTest, InvokeRunsAfterItsDelayAndCancelInvokeByName) {
    int a = 0, b = 0;
    w->Invoke(
        "a", [&] { ++a; }, 1.0f);
    w->Invoke(
        "b", [&] { ++b; }, 1.0f);
    EXPECT_TRUE(w->IsInvoking("a"));
    w->CancelInvoke("b");
    // 54 frames, short of the 60 that make 1 s. The next 12 go past it.
    Run(0.9f);
    EXPECT_EQ(a, 0);
    Run(0.2f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_FALSE(w->IsInvoking("a"));
}

TEST_F(RoutineTest, DelayedDestroyHappensAfterScaledDelay) {
    // The Ref reads as null once the object is gone, where the plain pointer would dangle.
    Ref<GameObject> ref(obj);
    Object::Destroy(obj, 1.0f);
    Time::timeScale() = 0.5f;
    // At half speed this is 0.95 scaled seconds, just under the delay of 1. The next run brings it
    // to 1.05.
    Run(1.9f);
    EXPECT_NE(ref.get(), nullptr);
    Run(0.2f);
    EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(RoutineTest, StartCoroutineOnInactiveObjectIsRefusedWithLog) {
    obj->SetActive(false);
    // A refused start gives id 0, which is never a running routine.
    EXPECT_EQ(StartCoroutine(w, w->Loop(0.1f)), 0u);
    EXPECT_TRUE(Debug::Contains("is inactive"));
}

namespace {
// Sets a flag when the routine's frame is freed, however the routine ends.
struct FreedFlag {
    bool* freed;
    ~FreedFlag() { *freed = true; }
};

// The guard lives in the routine's frame, so the flag is set when the sleep ends or when the frame
// is freed early. The bool must outlive the routine.
Coroutine SleepLong(bool* freed) {
    FreedFlag guard{freed};
    co_await WaitForSeconds(10.0f);
}

// Starts a long sleep of its own while it is being destroyed.
struct SleepsInOnDestroy : Behaviour {
    bool* freed = nullptr;
    // This routine starts after its owner's others have been stopped, so stopping on destroy does
    // not catch it.
    void OnDestroy() override { StartCoroutine(this, SleepLong(freed)); }
};
}  // namespace

TEST_F(RoutineTest, ARoutineWhoseOwnerIsGoneEndsOnTheNextFrameNotWhenItsSleepIsOver) {
    // Owners that no destroy stops: the transform (not a behaviour) and a
    // component that started the routine in its own OnDestroy.
    struct Case {
        const char* name;
        bool destroyWholeObject;
    };
    for (Case c : {Case{"transform", true}, Case{"started in OnDestroy", false}}) {
        SCOPED_TRACE(c.name);
        bool freed = false;
        GameObject* g = CreateGameObject("owner");
        Component* victim = g->transform;
        if (c.destroyWholeObject) {
            StartCoroutine(g->transform, SleepLong(&freed));
        } else {
            auto* s = g->AddComponent<SleepsInOnDestroy>();
            s->freed = &freed;
            victim = s;
        }
        Run(0.5f);
        // In the transform case the routine is still asleep here. In the other it has not started,
        // since OnDestroy has not run.
        ASSERT_FALSE(freed);
        if (c.destroyWholeObject)
            Object::Destroy(g);
        else
            Object::Destroy(victim);
        // A single step must be enough, although almost all of the 10 s sleep is still to come.
        Engine::Get().Step(kFrame);
        EXPECT_TRUE(freed);
        EXPECT_EQ(Engine::Get().RoutineCount(), 0u);
    }
}

TEST_F(RoutineTest, EachKindOfWaitEndsOnItsFrameAfterATimedSleep) {
    // A sleep first, then waits that no wake time describes: each must still
    // be looked at every frame.
    bool ready = false;
    std::vector<int64_t> frames;
    // The captures live in the lambda object and not in the routine's frame, so body must be a
    // named local that outlasts the routine.
    auto body = [&]() -> Coroutine {
        co_await WaitForSeconds(0.5f);
        frames.push_back(Time::frameCount());
        co_await NextFrame{};
        frames.push_back(Time::frameCount());
        co_await WaitUntil([&] { return ready; });
        frames.push_back(Time::frameCount());
        co_await WaitForSecondsRealtime(0.1f);
        frames.push_back(Time::frameCount());
        co_await WaitForSeconds(0.1f);
        frames.push_back(Time::frameCount());
    };
    const int64_t start = Time::frameCount();
    StartCoroutine(w, body());
    Run(40 * kFrame);
    // Set after frame 40, so the condition is first seen true on frame 41.
    ready = true;
    Run(20 * kFrame);
    // 0.5 s is 30 frames, the next frame is 31, the condition holds at 41, and the two waits of
    // 0.1 s add 6 frames each: 47 and 53.
    EXPECT_EQ(frames, (std::vector<int64_t>{start + 30, start + 31, start + 41, start + 47, start + 53}));
}

TEST_F(RoutineTest, LookupsByIdFindTheirRoutineAfterFinishedOnesAreCleared) {
    std::vector<Waiter*> waiters;
    std::vector<RoutineId> ids;
    for (int i = 0; i < 60; ++i) {
        auto* x = obj->AddComponent<Waiter>();
        waiters.push_back(x);
        // Every third one ends at once; the others tick on.
        ids.push_back(i % 3 == 0 ? StartCoroutine(x, x->WaitOnce(0.0f)) : StartCoroutine(x, x->Loop(0.1f)));
    }
    Run(0.2f);  // the finished ones leave the list
    for (int i = 0; i < 60; ++i) EXPECT_EQ(IsRoutineRunning(ids[i]), i % 3 != 0) << i;
    EXPECT_FALSE(IsRoutineRunning(0));
    // Far above any id handed out here, to check a lookup past the end of the list.
    EXPECT_FALSE(IsRoutineRunning(ids.back() + 1000));

    // 31 is a ticking routine (31 % 3 is 1) and 30 has finished. Its neighbour 32 must tick on,
    // which shows that ids are not taken for positions in the shortened list.
    StopCoroutine(ids[31]);
    StopCoroutine(ids[30]);  // already finished: nothing happens
    const int before31 = waiters[31]->ticks, before32 = waiters[32]->ticks;
    Run(0.5f);
    EXPECT_FALSE(IsRoutineRunning(ids[31]));
    EXPECT_EQ(waiters[31]->ticks, before31);
    EXPECT_GT(waiters[32]->ticks, before32);
    EXPECT_TRUE(IsRoutineRunning(ids[59]));
}

TEST_F(RoutineTest, RunningStateOfEndlessSleepsAndOfARoutineThatStopsItself) {
    // An endless sleep still runs; a routine that stops itself reads as
    // stopped at once, before it has suspended.
    RoutineId endless = StartCoroutine(w, w->WaitOnce(std::numeric_limits<float>::infinity()));
    // Declared before the body, which reads it by reference. It gets its value only when
    // StartCoroutine returns, so the body must wait a frame before using it.
    RoutineId self = 0;
    bool seenRunning = true, seenAfterStop = true;
    auto body = [&]() -> Coroutine {
        co_await NextFrame{};
        seenRunning = IsRoutineRunning(self);
        // The stop does not cut the body off here: it runs on to its next co_await and is not
        // resumed from there.
        StopCoroutine(self);
        seenAfterStop = IsRoutineRunning(self);
        co_await NextFrame{};
        ADD_FAILURE() << "a stopped routine went on";
    };
    self = StartCoroutine(w, body());
    Run(0.2f);
    EXPECT_TRUE(IsRoutineRunning(endless));
    EXPECT_TRUE(seenRunning);
    EXPECT_FALSE(seenAfterStop);
    EXPECT_FALSE(IsRoutineRunning(self));
    // Only the endless sleep is left, so the stopped routine was cleared as well.
    EXPECT_EQ(Engine::Get().RoutineCount(), 1u);
}

TEST_F(RoutineTest, DeactivationCancelsInvokesAddedAfterEarlierOnesWereCleared) {
    // An owner whose earlier delayed calls ran or were cancelled, and cleared
    // away, must still have its new ones cancelled with it.
    int calls = 0;
    w->Invoke(
        "a", [&] { ++calls; }, 0.0f);
    w->Invoke(
        "b", [&] { ++calls; }, 5.0f);
    w->CancelInvoke("b");
    // Six frames: "a" has run and "b" was cancelled, so the owner has no calls left when "c" is
    // added.
    Run(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(w->IsInvoking("b"));
    w->InvokeRepeating(
        "c", [&] { ++calls; }, 0.5f, 0.5f);
    EXPECT_TRUE(w->IsInvoking("c"));
    obj->SetActive(false);
    EXPECT_FALSE(w->IsInvoking("c"));
    // Long enough for "c" to have fired at 0.5 s, had it survived.
    Run(1.0f);
    EXPECT_EQ(calls, 1);
}
