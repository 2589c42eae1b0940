/*
 * Checks the easing curves by calling them directly, then runs tweens on game objects through the
 * fixture's fixed frames of 1/60 s. Durations and delays in seconds therefore turn into frame
 * counts: 0.5 s is 30 frames, 1 s is 60. A tween is created, set up by chained calls on its
 * handle, and then advanced by Step, so a test can look one frame before an event and again on it.
 * Values on the way are compared with a tolerance, while end values are mostly compared exactly,
 * because a finished tween must land on its target.
 */
#include <cmath>

#include "services_fixture.h"

using namespace svctest;

namespace {

TEST(EaseTest, StandardCurves) {
    struct Case {
        Ease ease;
        float t, expected;
    };
    // The samples at 0.2, 0.5, 0.8 and 0.95 fall in the four separate arcs of the bounce, so a
    // mistake in one arc shows up in its own row. InBounce mirrors OutBounce: at 0.5 it gives 1 -
    // 0.765625 = 0.234375. OutBack goes past 1 on its way and still ends at 1.
    const Case cases[] = {
        {Ease::OutBounce, 0.0f, 0.0f},
        {Ease::OutBounce, 0.2f, 0.3025f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutBounce, 0.8f, 0.94f},
        {Ease::OutBounce, 0.95f, 0.984531f},
        {Ease::OutBounce, 1.0f, 1.0f},
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InOutSine, 0.25f, 0.146447f},
        {Ease::OutBack, 0.5f, 1.087698f},
        {Ease::OutBack, 1.0f, 1.0f},
        {Ease::InBounce, 0.5f, 0.234375f},
        // Outside [0, 1] the curve is held at its ends.
        {Ease::OutBounce, 1.5f, 1.0f},
        {Ease::InQuad, -1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ease " << static_cast<int>(c.ease) << " t " << c.t);
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f);
    }
}

class TweenTest : public ServicesTest {};

TEST_F(TweenTest, DelayedScaleReachesItsTargetExactlyOnTime) {
    GameObject* popup = CreateGameObject("PopUp");
    popup->transform->SetLocalScale(Vector3::zero());
    int done = 0;
    // The delay takes frames 1 to 30 and the scaling frames 31 to 90.
    Tween::Scale(popup->transform, {1, 1, 1}, 1.0f).SetDelay(0.5f).SetEase(Ease::OutBounce).OnComplete([&] {
        ++done;
    });
    Step(29);  // the delay
    EXPECT_EQ(popup->transform->localScale(), Vector3::zero());
    Step();
    // Frame 30 ends the delay with no scaling time used yet, so the size is still about zero.
    EXPECT_NEAR(popup->transform->localScale().x, 0.0f, 1e-6f);
    Step(30);  // half-way through the bounce
    EXPECT_NEAR(popup->transform->localScale().x, 0.765625f, 1e-4f);
    Step(29);
    EXPECT_LT(popup->transform->localScale().x, 1.0f);
    EXPECT_EQ(done, 0);
    // Frame 90 is the full 1.5 s: the exact target and the callback arrive in the same step.
    Step();
    EXPECT_EQ(popup->transform->localScale(), (Vector3{1, 1, 1}));
    EXPECT_EQ(done, 1);
    Step(10);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, ScaledTimeFreezesAndSlowsUnscaledDoesNot) {
    GameObject* a = CreateGameObject("Scaled");
    GameObject* b = CreateGameObject("Unscaled");
    Tween::MoveLocal(a->transform, {10, 0, 0}, 1.0f);
    Tween::MoveLocal(b->transform, {10, 0, 0}, 1.0f).SetUpdate(true);
    // At scale 0 only the unscaled tween advances: 30 frames are half of its second, so it stands
    // at 5 of 10.
    Time::timeScale() = 0.0f;
    Step(30);
    EXPECT_EQ(a->transform->localPosition().x, 0.0f);
    EXPECT_NEAR(b->transform->localPosition().x, 5.0f, 1e-3f);
    Time::timeScale() = 0.5f;
    Step(60);  // half a second of game time
    EXPECT_NEAR(a->transform->localPosition().x, 5.0f, 1e-3f);
    // The unscaled tween has had 90 frames by now, more than its 60, and rests on its target.
    EXPECT_EQ(b->transform->localPosition().x, 10.0f);
}

TEST_F(TweenTest, LaterTweenStartsFromTheValueAfterItsDelay) {
    // Grow over 1 s, then shrink after 1.5 s: the shrink starts from full size.
    GameObject* popup = CreateGameObject("PopUp");
    popup->transform->SetLocalScale(Vector3::zero());
    Tween::Scale(popup->transform, {1, 1, 1}, 1.0f);
    // Had the start been read here, at size zero, the shrink would run from 0 to 0 and the 0.5
    // below would fail.
    Tween::Scale(popup->transform, {0, 0, 0}, 1.0f).SetDelay(1.5f);
    Step(89);
    EXPECT_EQ(popup->transform->localScale().x, 1.0f);
    // Frame 120 is 30 frames after the delay's end at frame 90, half-way down from 1.
    Step(31);
    EXPECT_NEAR(popup->transform->localScale().x, 0.5f, 1e-3f);
    Step(30);
    EXPECT_EQ(popup->transform->localScale().x, 0.0f);
}

TEST_F(TweenTest, DestroyedTargetStopsQuietly) {
    GameObject* g = CreateGameObject("Doomed");
    int done = 0;
    Tween::Move(g->transform, {5, 5, 5}, 1.0f).OnComplete([&] { ++done; });
    Step(10);
    // Only 10 of the 60 frames have run, so the tween has to be dropped without its callback.
    Object::Destroy(g);
    Step(100);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Tween::ActiveCount(), 0);
    EXPECT_FALSE(Tween::Scale(nullptr, {1, 1, 1}, 1).IsActive());
}

TEST_F(TweenTest, KillStopsOrCompletes) {
    GameObject* g = CreateGameObject("G");
    int done = 0;
    Tween::MoveLocal(g->transform, {4, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    Step(15);
    // Killing by target returns how many tweens were stopped; the object stays where it was and
    // the callback is not run.
    EXPECT_EQ(Tween::Kill(g->transform), 1);
    float x = g->transform->localPosition().x;
    Step(60);
    EXPECT_EQ(g->transform->localPosition().x, x);
    EXPECT_EQ(done, 0);
    TweenHandle h = Tween::MoveLocal(g->transform, {8, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    // Killing with true jumps to the end value and runs the callback at once, with no Step needed.
    h.Kill(true);
    EXPECT_EQ(g->transform->localPosition().x, 8.0f);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(h.IsActive());
    h.SetDelay(3).OnComplete([&] { done += 10; });  // harmless on a dead tween
    Step(5);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, AlphaOfGroupsAndImagesAndUIMoves) {
    GameObject* canvas = CreateGameObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    auto* group = canvas->AddComponent<CanvasGroup>();
    GameObject* pic = CreateGameObject("Picture", canvas->transform);
    auto* rt = pic->AddComponent<RectTransform>();
    rt->SetSizeDelta({100, 100});
    auto* img = pic->AddComponent<Image>();
    img->color.a = 0.0f;
    Tween::Alpha(group, 0.0f, 0.5f);
    Tween::Alpha(img, 1.0f, 0.5f).SetDelay(1.0f);
    // Frame 30 ends the group's fade, while the picture is still waiting out its delay of 60
    // frames.
    Step(30);
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_EQ(img->color.a, 0.0f);
    Step(60);
    EXPECT_EQ(img->color.a, 1.0f);

    // Moving a UI element's Transform moves where it is drawn and hit.
    Vector3 target = pic->transform->position() + Vector3{200, 0, 0};
    Tween::Move(pic->transform, target, 0.5f);
    Step(30);
    Rect r = rt->GetScreenRect();
    // The rectangle's centre is compared, since its x is an edge and lies half a width away from
    // the position.
    EXPECT_NEAR(r.x + r.width / 2, target.x, 1e-3f);
}

TEST_F(TweenTest, ValueTweenAndLoops) {
    GameObject* owner = CreateGameObject("Owner");
    std::vector<float> seen;
    Tween::Value(owner->AddComponent<Behaviour>(), 0, 10, 0.5f, [&](float v) { seen.push_back(v); });
    Step(30);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 10.0f);
    GameObject* spinner = CreateGameObject("Spinner");
    int done = 0;
    // Three loops of 15 frames each make 45, so completion is due on frame 45 and once for the
    // whole run, not once per loop.
    Tween::MoveLocal(spinner->transform, {1, 0, 0}, 0.25f).SetLoops(3).OnComplete([&] { ++done; });
    Step(44);
    EXPECT_EQ(done, 0);
    Step(1);
    EXPECT_EQ(done, 1);
}

}  // namespace
