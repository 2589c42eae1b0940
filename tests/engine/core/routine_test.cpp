#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

using namespace engine;

namespace {
constexpr float kFrame = 1 / 60.0f;

struct Waiter : Behaviour {
    std::vector<double> resumedAt;  // real time of each resume
    std::vector<int64_t> resumedFrame;
    int ticks = 0;
    Coroutine WaitOnce(float s) {
        co_await WaitForSeconds(s);
        resumedAt.push_back(Time::realtimeSinceStartup);
        resumedFrame.push_back(Time::frameCount);
    }
    Coroutine WaitRealtime(float s) {
        co_await WaitForSecondsRealtime(s);
        resumedAt.push_back(Time::realtimeSinceStartup);
    }
    Coroutine Loop(float period) {
        WaitForSeconds wait(period);  // one wait object reused every tick
        for (;;) {
            ++ticks;
            co_await wait;
        }
    }
    Coroutine Inner() {
        co_await WaitForSeconds(0.5f);
        resumedAt.push_back(Time::time);
    }
    Coroutine Outer() {
        co_await Inner();
        resumedAt.push_back(Time::time);
        co_await NextFrame{};
        resumedFrame.push_back(Time::frameCount);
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
        int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) Engine::Get().Step(dt);
    }
    GameObject* obj = nullptr;
    Waiter* w = nullptr;
};
}  // namespace

TEST_F(RoutineTest, ScaledWaitAtSlowMotionTakesFiveTimesLonger) {
    Time::timeScale = 0.2f;
    StartCoroutine(w, w->WaitOnce(1.5f));
    Run(7.4f);
    EXPECT_TRUE(w->resumedAt.empty());
    Run(0.2f);
    ASSERT_EQ(w->resumedAt.size(), 1u);
    EXPECT_NEAR(w->resumedAt[0], 7.5, kFrame + 1e-6);
}

TEST_F(RoutineTest, ZeroWaitResumesOnALaterFrameNeverTheSameOne) {
    Engine::Get().Step(kFrame);
    int64_t startFrame = Time::frameCount;
    StartCoroutine(w, w->WaitOnce(0.0f));
    EXPECT_TRUE(w->resumedFrame.empty());
    Engine::Get().Step(kFrame);
    ASSERT_EQ(w->resumedFrame.size(), 1u);
    EXPECT_EQ(w->resumedFrame[0], startFrame + 1);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledButNotRealtimeWaits) {
    Time::timeScale = 0.0f;
    auto* other = obj->AddComponent<Waiter>();
    StartCoroutine(w, w->WaitOnce(0.5f));
    StartCoroutine(other, other->WaitRealtime(0.5f));
    Run(2.0f);
    EXPECT_TRUE(w->resumedAt.empty());
    EXPECT_EQ(other->resumedAt.size(), 1u);
    Time::timeScale = 1.0f;
    Run(0.6f);
    EXPECT_EQ(w->resumedAt.size(), 1u);
}

TEST_F(RoutineTest, PeriodicWaitTicksOncePerPeriodAtSixtyFps) {
    // The first pass runs at once; a 0.1 s wait is exactly six frames at 60 fps.
    StartCoroutine(w, w->Loop(0.1f));
    EXPECT_EQ(w->ticks, 1);
    Run(1.5f);
    EXPECT_EQ(w->ticks, 16);
}

TEST_F(RoutineTest, ZeroPeriodTicksOncePerFrame) {
    StartCoroutine(w, w->Loop(0.0f));
    Run(10 * kFrame);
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
    EXPECT_EQ(Engine::Get().RoutineCount(), 0u);

    obj->SetActive(true);
    StartCoroutine(w, w->Loop(0.1f));
    w->Invoke(
        "once", [&] { ++calls; }, 0.2f);
    Object::Destroy(obj);
    Run(0.5f);
    EXPECT_EQ(calls, seen);
    EXPECT_EQ(Engine::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndBeforeTheOuterGoesOn) {
    StartCoroutine(w, w->Outer());
    Run(0.6f);
    ASSERT_EQ(w->resumedAt.size(), 2u);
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
    Run(0.9f);
    EXPECT_EQ(a, 0);
    Run(0.2f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_FALSE(w->IsInvoking("a"));
}

TEST_F(RoutineTest, DelayedDestroyHappensAfterScaledDelay) {
    Ref<GameObject> ref(obj);
    Object::Destroy(obj, 1.0f);
    Time::timeScale = 0.5f;
    Run(1.9f);
    EXPECT_NE(ref.get(), nullptr);
    Run(0.2f);
    EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(RoutineTest, StartCoroutineOnInactiveObjectIsRefusedWithLog) {
    obj->SetActive(false);
    EXPECT_EQ(StartCoroutine(w, w->Loop(0.1f)), 0u);
    EXPECT_TRUE(Debug::Contains("is inactive"));
}
