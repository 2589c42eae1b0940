/*
 * Drives an Animator frame by frame and checks which state it is in and for how long. Play changes
 * state at once, while a trigger waits for the animator's next update, so the tests call Step
 * between setting one and looking. A frame is 1/60 s, and the step counts are chosen to land just
 * before, on or well past a state's length.
 */
#include "engine/core/prefab.h"
#include "services_fixture.h"

using namespace svctest;

namespace {

class AnimatorTest : public ServicesTest {
protected:
    // Covers the three endings: Loop carries on, Return goes back to the state before, Hold stays.
    // Idle is already playing when a test gets the animator.
    Animator* MakeAnimator() {
        auto* a = CreateGameObject("Knight")->AddComponent<Animator>();
        a->AddState("Idle", 1.0f, Animator::End::Loop);
        a->AddState("Walk", 0.8f, Animator::End::Loop);
        a->AddState("Attack", 0.6f, Animator::End::Loop);
        a->AddState("Damage", 0.5f, Animator::End::Return);
        a->AddState("Death", 1.5f, Animator::End::Hold);
        a->Play("Idle");
        return a;
    }
};

TEST_F(AnimatorTest, PlayOfTheCurrentStateRestartsIt) {
    Animator* a = MakeAnimator();
    a->Play("Walk");
    Step(30);
    EXPECT_NEAR(a->currentStateTime(), 0.5f, 1e-4f);
    a->Play("Walk");
    EXPECT_EQ(a->currentStateTime(), 0.0f);
    EXPECT_TRUE(a->IsCurrentState(0, "Walk"));
    // The third argument is a fraction of the state's length: 0.5 of Walk's 0.8 s starts it at 0.4
    // s.
    a->Play("Walk", -1, 0.5f);  // from half-way through
    EXPECT_NEAR(a->currentStateTime(), 0.4f, 1e-5f);
    const auto& h = a->history();
    EXPECT_EQ(std::count(h.begin(), h.end(), "enter Walk"), 3);
}

TEST_F(AnimatorTest, DamageTriggerPlaysDamageThenReturns) {
    Animator* a = MakeAnimator();
    a->Play("Walk");
    Step(5);
    a->SetTrigger("Damage");
    EXPECT_EQ(a->GetCurrentStateName(0), "Walk");  // triggers act in the animator's update
    Step();
    EXPECT_EQ(a->GetCurrentStateName(0), "Damage");
    // Damage lasts 0.5 s, or 30 frames, counted from the step that entered it: 29 more leave it
    // playing and the 30th brings Walk back, from its start.
    Step(29);
    EXPECT_EQ(a->GetCurrentStateName(0), "Damage");
    Step();
    EXPECT_EQ(a->GetCurrentStateName(0), "Walk");
    EXPECT_EQ(a->currentStateTime(), 0.0f);
}

TEST_F(AnimatorTest, DeathHoldsAndIgnoresLaterTriggers) {
    Animator* a = MakeAnimator();
    a->SetTrigger("Death");
    Step();
    EXPECT_EQ(a->GetCurrentStateName(0), "Death");
    a->SetTrigger("Damage");
    // 200 frames are about 3.3 s, far past Death's 1.5 s. The state's clock keeps running while it
    // holds, and the Damage trigger cannot break in.
    Step(200);
    EXPECT_EQ(a->GetCurrentStateName(0), "Death");
    EXPECT_GT(a->currentStateTime(), 1.5f);
}

TEST_F(AnimatorTest, UnknownNamesAndResetTriggers) {
    Animator* a = MakeAnimator();
    a->Play("Fly");
    EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
    EXPECT_TRUE(Debug::Contains("State could not be found"));
    a->SetTrigger("Dance");
    Step();
    EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
    a->SetTrigger("Attack");
    EXPECT_TRUE(a->IsTriggerSet("Attack"));
    // The reset has to come before the next update, which would otherwise act on the trigger.
    a->ResetTrigger("Attack");
    Step();
    EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
    EXPECT_EQ(a->GetCurrentStateName(1), "");  // one layer only
}

TEST_F(AnimatorTest, SpeedAndEnabledGovernTime) {
    Animator* a = MakeAnimator();
    a->speed = 2.0f;
    Step(30);
    // 30 frames are 0.5 s, doubled by speed to 1.0 s. Disabling the animator and then a zero time
    // scale must each leave that figure alone.
    EXPECT_NEAR(a->currentStateTime(), 1.0f, 1e-4f);
    a->SetEnabled(false);
    Step(30);
    EXPECT_NEAR(a->currentStateTime(), 1.0f, 1e-4f);
    a->SetEnabled(true);
    Time::timeScale() = 0.0f;
    Step(30);
    EXPECT_NEAR(a->currentStateTime(), 1.0f, 1e-4f);
}

TEST_F(AnimatorTest, TemplateDefinesStatesDefaultAndTriggerMap) {
    Json doc;
    ASSERT_TRUE(ParseJson(R"({"name": "Horse", "components": [{"type": "Animator",
        "states": {"Run": 0.7, "Idle": 1.2, "Hit": {"length": 0.3}, "Fall": {"length": 2, "end": "hold"},
                   "Bad": "x"},
        "default": "Idle", "triggers": {"Damage": "Hit", "Death": "Fall"}}]})",
                          doc));
    JsonPrefab prefab("Horse", doc);
    GameObject* g = Instantiate(&prefab);
    auto* a = g->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
    EXPECT_FALSE(a->HasState("Bad"));
    a->Play("Run");
    a->SetTrigger("Damage");
    Step();
    EXPECT_EQ(a->GetCurrentStateName(0), "Hit");  // "Hit" returns by its name
    // Hit's 0.3 s are 18 frames, after which the animator goes back to Run, the state it
    // interrupted, and not to the template's default.
    Step(18);
    EXPECT_EQ(a->GetCurrentStateName(0), "Run");
    a->SetTrigger("Death");
    Step(300);
    EXPECT_EQ(a->GetCurrentStateName(0), "Fall");
}

// With no state table there is nothing to check names against, so a trigger's own name becomes the
// state. It still returns to Chase, after a default length of 60 frames.
TEST_F(AnimatorTest, AnimatorWithoutStatesTakesAnyName) {
    auto* a = CreateGameObject("Plain")->AddComponent<Animator>();
    a->Play("Chase");
    EXPECT_EQ(a->GetCurrentStateName(0), "Chase");
    a->SetTrigger("Damage");
    Step();
    EXPECT_EQ(a->GetCurrentStateName(0), "Damage");
    Step(60);
    EXPECT_EQ(a->GetCurrentStateName(0), "Chase");
}

}  // namespace

TEST_F(AnimatorTest, StateNameByReferenceAndNormalizedTimeFollowEveryChange) {
    Animator* a = MakeAnimator();
    // The reference is taken once, while Idle plays, and must read the new name after each later
    // change; callers may therefore hold on to it.
    const std::string& name = a->GetCurrentStateName(0);
    a->Play("Walk");
    Step(24);  // 0.4 s of a 0.8 s state
    EXPECT_EQ(name, "Walk");
    EXPECT_NEAR(a->normalizedTime(), 0.5f, 1e-4f);
    // Redefining the playing state changes its length at once.
    a->AddState("Walk", 0.4f, Animator::End::Loop);
    // The 0.4 s already played now fill the whole of the new 0.4 s length.
    EXPECT_NEAR(a->normalizedTime(), 1.0f, 1e-4f);
    a->SetTrigger("Damage");
    Step(1);
    EXPECT_EQ(name, "Damage");
    EXPECT_EQ(a->normalizedTime(), 0.0f);
    // A name outside the table (an animator with none) keeps default timing.
    auto* bare = CreateGameObject("Bare")->AddComponent<Animator>();
    bare->Play("Chase");
    Step(30);
    EXPECT_NEAR(bare->normalizedTime(), 0.5f, 1e-4f);
}
