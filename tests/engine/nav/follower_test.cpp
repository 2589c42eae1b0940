// The path follower: walking, following, stopping, arrival, bad targets.
#include <algorithm>

#include "nav_test_util.h"

using namespace navtest;

namespace {
// Walks PathFollower units over a field and checks where they stand, how fast they move and when
// they count as arrived. The set-up lays the field and builds the navmesh anew for each test; a
// test then makes its units, gives them markers as targets and advances the engine, either by a
// stretch of seconds or frame by frame where something must be moved or measured in between.
// Engine, navmesh and time scale are shared by everything in a test, so a test that needs other
// ground resets the engine or adds its box and builds the mesh again before it makes units.
class FollowerTest : public NavTest {
protected:
    void SetUp() override {
        NavTest::SetUp();
        Field();
        ASSERT_TRUE(Navigation::Build());
    }
};
}  // namespace

TEST_F(FollowerTest, WalksToAStaticTargetAtItsSpeedAndStops) {
    PathFollower* f = Unit("Knight", Vector3(-10, 0, 0), 4);
    f->endReachedDistance = 0.5f;
    Transform* goal = Marker("Goal", Vector3(10, 0, 0));
    f->SetTarget(goal);
    Run(2.5f);
    // Halfway there after 2.5 s at 4 m/s (less the start-up).
    float x = f->transform()->position().x;
    // At full speed 2.5 s cover 10 m, from x = -10 to 0. The lower bound lets the start-up cost
    // 1.5 m, about 0.4 s; the upper one fails a unit that walks faster than its speed.
    EXPECT_GT(x, -1.5f);
    EXPECT_LT(x, 0.1f);
    EXPECT_NEAR(f->velocity().magnitude(), 4, 0.2f);
    // Faces where it walks.
    EXPECT_GT(Vector3::Dot(f->transform()->forward(), Vector3::right()), 0.99f);
    EXPECT_FALSE(f->reachedEndOfPath());
    // 6.5 s in all would cover 26 m at full speed and the goal is 20 m away, so the unit has
    // arrived and come to rest by now.
    Run(4);
    Vector3 p = f->transform()->position();
    EXPECT_LE(Flat(p, goal->position()), f->endReachedDistance + 0.05f);
    EXPECT_NEAR(p.y, 0, 0.05f);
    EXPECT_TRUE(f->reachedEndOfPath());
    EXPECT_EQ(f->velocity(), Vector3::zero());
    Run(1);
    // Exact equality: an arrived unit must not creep or jitter towards the last half metre.
    EXPECT_EQ(f->transform()->position(), p);
}

TEST_F(FollowerTest, TurnsAtItsTurningSpeed) {
    PathFollower* f = Unit("Knight", Vector3(0, 0, 0), 4);
    f->rotationSpeed = 90;
    f->SetTarget(Marker("Goal", Vector3(0, 0, -20)));  // right behind it
    Run(1.0f);
    // With the target right behind, either way round is right: the yaw may come out near 90 or
    // near 270, and the smaller of yaw and 360 - yaw is 90 for both.
    float yaw = f->transform()->eulerAngles().y;
    // 90 degrees per second from facing +Z: a quarter turn, not the whole half.
    float turned = std::min(yaw, 360 - yaw);
    EXPECT_NEAR(turned, 90, 8);
}

TEST_F(FollowerTest, FollowsAMovingTarget) {
    PathFollower* f = Unit("Knight", Vector3(-15, 0, -15), 5);
    Transform* goal = Marker("Goal", Vector3(0, 0, 0));
    f->SetTarget(goal);
    float closest = 1e9f;
    for (int i = 0; i < 60 * 12; ++i) {
        float t = i * kFrame;
        // Radius 10 times 0.25 rad/s gives the 2.5 m/s, half the follower's speed, so it can catch
        // up. The first pass moves the goal from the centre out to (10, 0, 0), about 29 m from the
        // unit.
        goal->SetPosition(Vector3(10 * std::cos(t * 0.25f), 0, 10 * std::sin(t * 0.25f)));  // 2.5 m/s
        Engine::Get().Step(kFrame);
        // The first 8 s are the chase and are left out of the minimum.
        if (t > 8) closest = std::min(closest, Flat(f->transform()->position(), goal->position()));
    }
    EXPECT_LT(closest, 0.6f);
    // The closest distance alone would also pass for a unit that brushed the goal once; this one
    // shows it is still with it at the end.
    EXPECT_LT(Flat(f->transform()->position(), goal->position()), 1.0f);
}

TEST_F(FollowerTest, StopsInTheSameFrameWhenASwitchGoesOff) {
    struct Case {
        const char* name;
        void (*stop)(PathFollower*);
    } cases[] = {
        {"canMove off", [](PathFollower* f) { f->canMove = false; }},
        {"canSearch off", [](PathFollower* f) { f->canSearch = false; }},
        {"target cleared", [](PathFollower* f) { f->SetTarget(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathFollower* f = Unit("Knight", Vector3(-10, 0, 5), 4);
        f->SetTarget(Marker("Goal", Vector3(10, 0, 5)));
        Run(1);
        // The unit must be walking by now, or standing still after the switch would prove nothing.
        ASSERT_GT(f->velocity().magnitude(), 3);
        c.stop(f);
        Vector3 at = f->transform()->position();
        // A single step with exact equality below: the unit may not coast on for even one frame.
        Engine::Get().Step(kFrame);
        EXPECT_EQ(f->transform()->position(), at);
        EXPECT_EQ(f->velocity(), Vector3::zero());
        Run(1);
        EXPECT_EQ(f->transform()->position(), at);
        // Switched back on it walks again.
        f->canMove = f->canSearch = true;
        // The third case cleared the target, so turning the switches on is not enough; a new one
        // is set for all three.
        f->SetTarget(Marker("Goal2", Vector3(10, 0, 5)));
        Run(0.5f);
        EXPECT_GT(f->transform()->position().x, at.x + 0.5f);
        // Each case starts from the same spot, so the old unit has to be out of the way before the
        // next is made.
        Object::Destroy(f->gameObject);
        Run(kFrame);
    }
}

TEST_F(FollowerTest, ReachesATargetBehindAWall) {
    // Drops the field from the set-up. The wall has to stand before the mesh is built, or the path
    // would run straight through it.
    Engine::Get().Reset();
    Field();
    // The wall reaches 16 m to one side and 4 m to the other.
    Box("Wall", Vector3(0, 1, 6), Vector3(2, 2, 20), false);
    ASSERT_TRUE(Navigation::Build());
    PathFollower* f = Unit("Knight", Vector3(-8, 0, 0), 5);
    Transform* goal = Marker("Goal", Vector3(8, 0, 0));
    f->SetTarget(goal);
    for (int i = 0; i < 60 * 12; ++i) {
        float t = i * kFrame;
        // The goal stays below 3 m/s against the unit's 5, and stays beyond the wall: x runs from
        // 6 to 10, the wall ends at x = 1.
        goal->SetPosition(Vector3(8 + 2 * std::sin(t), 0, 3 * std::cos(t * 0.7f)));  // keeps moving
        Engine::Get().Step(kFrame);
        Vector3 p = f->transform()->position();
        // These bounds are the wall's footprint: centre (0, 6), half sizes 1 and 10. It is checked
        // in each frame, because a unit that cut through would still end up at the goal.
        ASSERT_FALSE(std::abs(p.x) < 1.0f && p.z > -4 && p.z < 16) << "inside the wall at " << ToString(p);
    }
    EXPECT_LT(Flat(f->transform()->position(), goal->position()), 1.5f);
}

// The goal is where no one can stand: the follower walks to the nearest point
// it can reach and stays there.
TEST_F(FollowerTest, TargetOffTheMeshLeadsToTheNearestPoint) {
    // Covers x from -2 to 2 and z from 8 to 12. The goal at its centre is 2 m from each side, so
    // the 2.4 m asked for below keeps a unit at the middle of a side 0.4 m clear of the rock.
    Box("Rock", Vector3(0, 1, 10), Vector3(4, 2, 4), false);
    ASSERT_TRUE(Navigation::Build());
    struct Case {
        const char* name;
        Vector3 goal;
        Vector3 expect;
        float tolerance;
        float minFromGoal;
    } cases[] = {
        // Avoidance keeps an agent up to its diameter off the mesh edge.
        {"beyond the edge", {45, 0, 0}, {29.0f, 0, 0}, 0.8f, 15},
        {"high above the field", {5, 40, 0}, {5, 0, 0}, 0.5f, 0},
        // Every side of the square rock is as near as any other.
        {"inside an obstacle", {0, 1, 10}, {0, 0, 10}, 3.3f, 2.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathFollower* f = Unit("Knight", Vector3(0, 0, 0), 6);
        f->SetTarget(Marker("Goal", c.goal));
        Run(8);
        Vector3 p = f->transform()->position();
        EXPECT_LT(Flat(p, c.expect), c.tolerance) << ToString(p);
        EXPECT_GE(Flat(p, c.goal), c.minFromGoal) << ToString(p);
        EXPECT_EQ(f->velocity(), Vector3::zero());
        // The end meant is that of the path, not the goal: in the first case the unit has arrived
        // while still 15 m or more from its target.
        EXPECT_TRUE(f->reachedEndOfPath());
        // It stays there rather than trying again and again.
        Run(2);
        EXPECT_LT(Flat(f->transform()->position(), p), 0.05f);
        EXPECT_TRUE(f->reachedEndOfPath());
        Object::Destroy(f->gameObject);
        Run(kFrame);
    }
}

TEST_F(FollowerTest, TargetThatIsGoneStopsIt) {
    PathFollower* f = Unit("Knight", Vector3(-10, 0, 0), 4);
    GameObject* goal = Marker("Goal", Vector3(10, 0, 0))->gameObject;
    f->SetTarget(goal->transform);
    Run(1);
    Object::Destroy(goal);
    Engine::Get().Step(kFrame);
    // Taken after the step, so the unit has one frame to notice the loss; from here on it must not
    // move at all.
    Vector3 at = f->transform()->position();
    EXPECT_EQ(f->target(), nullptr);
    Run(1);
    EXPECT_EQ(f->transform()->position(), at);
    EXPECT_EQ(f->velocity(), Vector3::zero());
}

TEST_F(FollowerTest, TimeScaleZeroFreezesAndSlowMotionSlows) {
    PathFollower* f = Unit("Knight", Vector3(-20, 0, 0), 4);
    f->SetTarget(Marker("Goal", Vector3(20, 0, 0)));
    Run(1);
    Vector3 at = f->transform()->position();
    Quaternion facing = f->transform()->rotation();
    Time::timeScale() = 0;
    Run(1);
    EXPECT_EQ(f->transform()->position(), at);
    EXPECT_EQ(f->transform()->rotation(), facing);
    // The target is still set and far off, yet a frozen unit reports no speed.
    EXPECT_EQ(f->velocity(), Vector3::zero());
    Time::timeScale() = 0.2f;
    Run(1);
    // One second at a fifth of the time is 0.2 s of walking: 4 m/s gives 0.8 m.
    EXPECT_NEAR(f->transform()->position().x - at.x, 0.8f, 0.1f);
    Time::timeScale() = 1;
    Run(1);
    // Measured from the frozen spot, so the 0.8 m of slow motion count too: about 4.8 m at full
    // speed.
    EXPECT_GT(f->transform()->position().x - at.x, 4.0f);
}

TEST_F(FollowerTest, RemovingTheComponentsRemovesTheAgent) {
    PathFollower* a = Unit("A", Vector3(-5, 0, 0));
    PathFollower* b = Unit("B", Vector3(5, 0, 0));
    Unit("C", Vector3(0, 0, 5));
    Engine::Get().Step(kFrame);
    EXPECT_EQ(Navigation::AgentCount(), 3);
    Object::Destroy(a);
    // No step in between: the agent goes with its component at once. The same holds below for
    // switching the object or the component off and on.
    EXPECT_EQ(Navigation::AgentCount(), 2);
    EXPECT_EQ(a->gameObject->GetComponent<PathFollower>(), nullptr);
    b->gameObject->SetActive(false);
    EXPECT_EQ(Navigation::AgentCount(), 1);
    b->gameObject->SetActive(true);
    EXPECT_EQ(Navigation::AgentCount(), 2);
    b->SetEnabled(false);
    EXPECT_EQ(Navigation::AgentCount(), 1);
    Engine::Get().Step(kFrame);
    // C is the one left. It has no target, so a follower counts even while it stands idle.
    EXPECT_EQ(Navigation::Stats().followers, 1);
}

// Two units walking straight through each other's path: with local avoidance
// they keep apart; without it they walk through each other.
TEST_F(FollowerTest, AvoidanceKeepsCrossingUnitsApart) {
    for (bool avoidance : {true, false}) {
        SCOPED_TRACE(avoidance ? "with avoidance" : "without avoidance");
        // The two start 0.1 m apart sideways and head for goals on the same line, so units that
        // ignore each other pass well within the 0.3 m checked below.
        PathFollower* a = Unit("A", Vector3(-10, 0, 0.05f), 4, avoidance);
        PathFollower* b = Unit("B", Vector3(10, 0, -0.05f), 4, avoidance);
        a->SetTarget(Marker("GoalA", Vector3(10, 0, 0)));
        b->SetTarget(Marker("GoalB", Vector3(-10, 0, 0)));
        float closest = 1e9f;
        for (int i = 0; i < 60 * 7; ++i) {
            Engine::Get().Step(kFrame);
            closest = std::min(closest, Flat(a->transform()->position(), b->transform()->position()));
        }
        if (avoidance)
            EXPECT_GT(closest, 0.8f);
        else
            EXPECT_LT(closest, 0.3f);
        // Keeping apart must not cost them the way: both still have to get past each other and
        // within 1.5 m of their goals, 20 m in 7 s.
        EXPECT_GT(a->transform()->position().x, 8.5f);
        EXPECT_LT(b->transform()->position().x, -8.5f);
        // Clears both units and markers so that the next pass starts on an empty field.
        Engine::Get().Reset();
        Field();
        ASSERT_TRUE(Navigation::Build());
    }
}

TEST_F(FollowerTest, RemovingAvoidanceSwitchesItOff) {
    PathFollower* a = Unit("A", Vector3(-10, 0, 0.05f), 4);
    PathFollower* b = Unit("B", Vector3(10, 0, -0.05f), 4);
    // Here the units are made with avoidance and lose it afterwards, so the agents already set up
    // must drop it too. They meet after about 2.5 s, well inside the 6 s run.
    Object::Destroy(a->GetComponent<LocalAvoidance>());
    Object::Destroy(b->GetComponent<LocalAvoidance>());
    a->SetTarget(Marker("GoalA", Vector3(10, 0, 0)));
    b->SetTarget(Marker("GoalB", Vector3(-10, 0, 0)));
    float closest = 1e9f;
    for (int i = 0; i < 60 * 6; ++i) {
        Engine::Get().Step(kFrame);
        closest = std::min(closest, Flat(a->transform()->position(), b->transform()->position()));
    }
    EXPECT_LT(closest, 0.3f);
}

TEST_F(FollowerTest, StandingUnitWithLockIsWalkedAround) {
    PathFollower* post = Unit("Post", Vector3(0, 0, 0), 4);
    post->GetComponent<LocalAvoidance>()->lockWhenNotMoving = true;
    post->canMove = false;
    PathFollower* runner = Unit("Runner", Vector3(-8, 0, 0.1f), 4);
    runner->SetTarget(Marker("Goal", Vector3(8, 0, 0)));
    Engine::Get().Step(kFrame);
    // Read after one step, so any settling in the first frame does not count as being pushed.
    Vector3 postAt = post->transform()->position();
    Run(6);
    EXPECT_EQ(post->transform()->position(), postAt);
    // The runner's line passes 0.1 m from the post's centre. The 16 m take 4 s, which leaves 2 s
    // for the detour.
    EXPECT_GT(runner->transform()->position().x, 7);
}

TEST_F(FollowerTest, GameCodeMovingTheObjectMovesTheAgent) {
    PathFollower* f = Unit("Knight", Vector3(-10, 0, 0), 4);
    Transform* goal = Marker("Goal", Vector3(10, 0, 10));
    f->SetTarget(goal);
    Run(0.5f);
    f->transform()->SetPosition(Vector3(10, 0, -10));  // placement moved it
    Engine::Get().Step(kFrame);
    // The agent must take over the new place; if it kept its own, the object would be pulled back
    // to near x = -10.
    EXPECT_LT(Flat(f->transform()->position(), Vector3(10, 0, -10)), 0.2f);
    // The 20 m from the new place take 5 s, so the unit has to plan again from there to arrive in
    // time.
    Run(6);
    EXPECT_LT(Flat(f->transform()->position(), goal->position()), 0.5f);
}

TEST_F(FollowerTest, SeekerDropsThePathAndThePendingRequest) {
    PathFollower* f = Unit("Knight", Vector3(-10, 0, 0), 4);
    Seeker* seeker = f->GetComponent<Seeker>();
    f->SetTarget(Marker("Goal", Vector3(10, 0, 0)));
    // The game's stop: target cleared, switches off, then the seeker calls.
    Run(0.1f);
    f->SetTarget(nullptr);
    f->canSearch = f->canMove = false;
    seeker->ReleaseClaimedPath();
    seeker->CancelCurrentPathRequest();
    EXPECT_FALSE(f->pathPending());
    Vector3 at = f->transform()->position();
    Run(1);
    EXPECT_EQ(f->transform()->position(), at);
    // Cancelling a request queued this frame keeps the unit where it is.
    f->canSearch = f->canMove = true;
    f->SetTarget(Marker("Goal2", Vector3(10, 0, 0)));
    // No step since the target was set, so the request is still waiting when it is cancelled.
    seeker->CancelCurrentPathRequest();
    EXPECT_FALSE(f->pathPending());
    // A seeker without a follower does nothing and does not crash.
    GameObject* lone = CreateGameObject("Lone");
    lone->AddComponent<Seeker>()->ReleaseClaimedPath();
    lone->GetComponent<Seeker>()->CancelCurrentPathRequest();
}
