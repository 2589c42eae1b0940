// Bodies: force modes, mass, gravity, kinematic switching, time scale.
#include <cstring>
#include <random>
#include <utility>

#include "engine/core/parallel.h"
#include "physics_test_util.h"

namespace physics_test {
namespace {

class BodyTest : public PhysicsTest {};

TEST_F(BodyTest, ForceModesChangeVelocityByTheTextbookAmount) {
    const float dt = 0.02f;
    struct Case {
        ForceMode mode;
        float mass;
        Vector3 f;
        Vector3 expectDv;
    };
    const Case cases[] = {
        {ForceMode::Force, 2.0f, {10, 0, 0}, {10 * dt / 2, 0, 0}},
        {ForceMode::Force, 0.5f, {0, 0, -3}, {0, 0, -3 * dt / 0.5f}},
        {ForceMode::Impulse, 2.0f, {10, 0, 0}, {5, 0, 0}},
        {ForceMode::Impulse, 0.25f, {0, 1, 0}, {0, 4, 0}},
        {ForceMode::Acceleration, 7.0f, {0, 0, 10}, {0, 0, 10 * dt}},
        {ForceMode::VelocityChange, 7.0f, {3, 0, 0}, {3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Engine::Get().Reset();
        GameObject* g = Ball("b", {0, 10, 0}, 0.5f, false);
        Rigidbody* rb = g->GetComponent<Rigidbody>();
        rb->mass = c.mass;  // set after creation, as game code does
        rb->SetVelocity({1, 0, 0});
        rb->AddForce(c.f, c.mode);
        Frames(1);
        Vector3 dv = rb->velocity() - Vector3{1, 0, 0};
        EXPECT_NEAR(dv.x, c.expectDv.x, 1e-4);
        EXPECT_NEAR(dv.y, c.expectDv.y, 1e-4);
        EXPECT_NEAR(dv.z, c.expectDv.z, 1e-4);
        // A single force acts once: the next step adds nothing.
        Vector3 v = rb->velocity();
        Frames(1);
        EXPECT_NEAR((rb->velocity() - v).magnitude(), 0, 1e-5);
    }
}

TEST_F(BodyTest, TinyMassUnderTinyConstantForceSinksAtOneUnitPerSecondSquared) {
    GameObject* g = Ball("turret", {0, 0, 0}, 0.5f);
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    g->GetComponent<SphereCollider>()->SetEnabled(false);
    rb->useGravity = false;
    rb->mass = 1e-8f;
    g->AddComponent<ConstantForce>()->force = {0, -1e-8f, 0};
    Frames(50);  // one second
    EXPECT_NEAR(rb->velocity().y, -1.0f, 1e-3);
    EXPECT_NEAR(rb->velocity().x, 0.0f, 1e-6);
    // Symplectic Euler: y = -a * dt^2 * n(n+1)/2.
    EXPECT_NEAR(g->transform->position().y, -0.02f * 0.02f * 50 * 51 / 2, 2e-3);
}

// Bodies without a shape are stepped by the engine outside Bullet while they
// are awake. Their motion must be Bullet's to the bit, through every way a
// body enters or leaves that path: sinking under a constant force while
// turned, falling with drag, coasting to sleep, getting its collider back and
// landing, impulses and teleports, a spin, and uneven steps.
TEST_F(BodyTest, ShapelessBodiesMoveTheSameOutsideBulletAsInIt) {
    struct Sample {
        Vector3 pos, vel, bodyPos;
        Quaternion rot;
        bool sleeping;
    };
    int mostFree = 0;
    auto run = [&](bool outside) {
        Engine::Get().Reset();
        Physics::SetShapelessOutsideBullet(outside);
        Box("ground", {0, -0.5f, 0}, {100, 1, 100});
        std::vector<Rigidbody*> bodies;
        auto shapeless = [&](const char* name, Vector3 pos, bool gravity) {
            GameObject* g = Ball(name, pos, 0.5f, gravity);
            g->GetComponent<SphereCollider>()->SetEnabled(false);
            bodies.push_back(g->GetComponent<Rigidbody>());
            return bodies.back();
        };
        Rigidbody* dead = shapeless("sinking dead", {1, 0.9f, 2}, false);
        dead->transform()->SetRotation(Quaternion::Euler(0, 37, 0));
        dead->mass = 1e-8f;
        dead->gameObject->AddComponent<ConstantForce>()->force = {0, -1e-8f, 0};
        Rigidbody* faller = shapeless("faller", {-3, 20, 0}, true);
        faller->drag = 0.7f;
        faller->mass = 2.7f;
        faller->gameObject->AddComponent<ConstantForce>()->force = {1.3f, 0.7f, -2.9f};
        faller->SetVelocity({3, 5, -1});
        Rigidbody* coaster = shapeless("coaster", {5, 2, 5}, false);
        coaster->SetVelocity({0.01f, 0, 0});  // under the sleep threshold: dozes off
        Rigidbody* lander = shapeless("lander", {-6, 6, -6}, true);
        Rigidbody* pushed = shapeless("pushed", {8, 3, -8}, false);
        Rigidbody* spinner = shapeless("spinner", {0, 4, -4}, false);
        spinner->SetAngularVelocity({0, 2, 0});
        std::vector<Sample> out;
        mostFree = 0;
        for (int frame = 0; frame < 260; ++frame) {
            if (frame == 40) lander->GetComponent<SphereCollider>()->SetEnabled(true);
            if (frame == 30) pushed->AddForce({0, 2, 1}, ForceMode::Impulse);
            if (frame == 70) pushed->transform()->SetPosition({8, 10, -8});
            if (frame == 90) pushed->MovePosition({7, 9, -7});
            if (frame == 120) coaster->AddForce({0, 0, 0.5f}, ForceMode::VelocityChange);
            // Mostly a fixed step; some frames a 30 fps one, one a long stall.
            float dt = frame % 7 == 3 ? 1.0f / 30 : (frame == 200 ? 2.5f : 0.02f);
            Physics::Simulate(dt);
            mostFree = std::max(mostFree, Physics::GetStats().freeBodies);
            for (Rigidbody* rb : bodies)
                out.push_back({rb->transform()->position(), rb->velocity(), rb->position(),
                               rb->transform()->rotation(), rb->IsSleeping()});
        }
        return out;
    };
    std::vector<Sample> inBullet = run(false);
    EXPECT_EQ(mostFree, 0);
    std::vector<Sample> outside = run(true);
    EXPECT_EQ(mostFree, 5);  // all but the spinner, at some point
    ASSERT_EQ(inBullet.size(), outside.size());
    const char* names[] = {"sinking dead", "faller", "coaster", "lander", "pushed", "spinner"};
    int mismatches = 0;
    for (size_t i = 0; i < inBullet.size() && mismatches < 5; ++i) {
        const Sample &a = inBullet[i], &b = outside[i];
        bool same = std::memcmp(&a.pos, &b.pos, sizeof a.pos) == 0 &&
                    std::memcmp(&a.vel, &b.vel, sizeof a.vel) == 0 &&
                    std::memcmp(&a.bodyPos, &b.bodyPos, sizeof a.bodyPos) == 0 &&
                    std::memcmp(&a.rot, &b.rot, sizeof a.rot) == 0 && a.sleeping == b.sleeping;
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << names[i % 6] << " differs at frame " << i / 6 << ": y " << a.pos.y << " vs "
                          << b.pos.y << ", vy " << a.vel.y << " vs " << b.vel.y << ", sleeping " << a.sleeping
                          << " vs " << b.sleeping;
        }
    }
    // The cases did what they are for: the dead sank, the coaster slept and
    // woke, the lander came to rest on the ground.
    const size_t last = inBullet.size() - 6;
    EXPECT_LT(outside[last + 0].pos.y, -30.0f);
    EXPECT_GT(outside[last + 2].vel.z, 0.4f);
    EXPECT_NEAR(outside[last + 3].pos.y, 0.5f, 0.05f);
    // A teleport of a body whose own writes the world skips is still seen.
    EXPECT_NEAR(outside[70 * 6 + 4].pos.y, 10.0f, 0.2f);
    EXPECT_NEAR(outside[90 * 6 + 4].pos.x, 7.0f, 0.2f);
    bool coasterSlept = false;
    for (size_t i = 2; i < outside.size(); i += 6) coasterSlept = coasterSlept || outside[i].sleeping;
    EXPECT_TRUE(coasterSlept);
}

// Enough sinking dead for their steps to be shared out over the cores, with
// the cases that keep a body to the pass in order (a parent above it, a
// teleport, a collider coming back) mixed in: every pose the same, bit for
// bit, with one thread, with four, and with the dead left to Bullet.
TEST_F(BodyTest, ManySinkingDeadMoveTheSameOnOneCoreOnFourAndInBullet) {
    auto play = [&](uint32_t seed, int threads, bool outside) {
        Parallel::SetThreadCount(threads);
        Engine::Get().Reset();
        Physics::SetShapelessOutsideBullet(outside);
        Box("ground", {0, -0.5f, 0}, {200, 1, 200});
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1, 1);
        GameObject* squad = CreateGameObject("squad");
        squad->transform->SetPosition({0, 1, 0});
        std::vector<Rigidbody*> dead;
        for (int i = 0; i < 1200; ++i) {
            GameObject* g = Ball("dead", {(i % 40) * 1.0f - 20, 0.9f, (i / 40) * 1.0f - 15}, 0.4f, false);
            if (i % 97 == 5) g->transform->SetParent(squad->transform);
            if (i % 3 == 0) CreateGameObject("part")->transform->SetParent(g->transform, false);
            g->transform->SetRotation(Quaternion::Euler(0, u(rng) * 180, 0));
            g->GetComponent<SphereCollider>()->SetEnabled(false);
            Rigidbody* rb = g->GetComponent<Rigidbody>();
            rb->mass = 1e-8f;
            g->AddComponent<ConstantForce>()->force = {0, -1e-8f, 0};
            rb->SetVelocity({u(rng), u(rng), u(rng)});
            dead.push_back(rb);
        }
        int mostFree = 0;
        for (int f = 0; f < 90; ++f) {
            for (size_t i = f % 11; i < dead.size(); i += 131) {
                Rigidbody* rb = dead[i];
                switch ((i + static_cast<size_t>(f)) % 3) {
                    case 0:
                        rb->AddForce({u(rng), 1, u(rng)}, ForceMode::VelocityChange);
                        break;
                    case 1:
                        rb->transform()->SetPosition(rb->transform()->position() + Vector3{0, 2, 0});
                        break;
                    default:
                        rb->GetComponent<SphereCollider>()->SetEnabled(f < 60);
                        break;
                }
            }
            Physics::Simulate(f % 5 == 2 ? 1.0f / 30 : 0.02f);
            mostFree = std::max(mostFree, Physics::GetStats().freeBodies);
        }
        std::vector<float> out;
        for (Rigidbody* rb : dead) {
            Vector3 p = rb->transform()->position(), v = rb->velocity();
            Quaternion q = rb->transform()->rotation();
            out.insert(out.end(), {p.x, p.y, p.z, v.x, v.y, v.z, q.x, q.y, q.z, q.w});
        }
        return std::make_pair(out, mostFree);
    };
    const int before = Parallel::ThreadCount();
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        auto [one, freeOne] = play(seed, 1, true);
        auto [four, freeFour] = play(seed, 4, true);
        auto [bullet, freeBullet] = play(seed, 4, false);
        EXPECT_GT(freeFour, 1000);
        EXPECT_EQ(freeOne, freeFour);
        EXPECT_EQ(freeBullet, 0);
        ASSERT_EQ(one.size(), four.size());
        ASSERT_EQ(one.size(), bullet.size());
        EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(one.data(), bullet.data(), one.size() * sizeof(float)), 0);
        for (size_t k = 0; k < one.size(); ++k)
            if (std::memcmp(&one[k], &bullet[k], sizeof(float)) != 0) {
                ADD_FAILURE() << "body " << k / 10 << " field " << k % 10 << ": " << one[k] << " vs "
                              << bullet[k];
                break;
            }
    }
    Parallel::SetThreadCount(before);
}

// Two balls that touched and drift apart: Bullet keeps their pair and its
// manifold for a while after their boxes part, while they are no longer one
// island. A steady force must still act once per step on each.
TEST_F(BodyTest, BodiesThatTouchedAndPartedFeelTheirForceOncePerStep) {
    const float dt = 0.02f;
    GameObject* a = Ball("a", {0, 5, 0}, 0.5f, false);
    GameObject* b = Ball("b", {0.95f, 5, 0}, 0.5f, false);
    Rigidbody* ra = a->GetComponent<Rigidbody>();
    Rigidbody* rb = b->GetComponent<Rigidbody>();
    Frames(3);  // the touch pushes them apart
    ra->SetVelocity({-0.6f, 0, 0});
    rb->SetVelocity({0.6f, 0, 0});
    Frames(3);
    for (Rigidbody* r : {ra, rb}) {
        r->SetVelocity({r->velocity().x, 0, 0});
        r->gameObject->AddComponent<ConstantForce>()->force = {0, -1, 0};
    }
    for (int n = 1; n <= 40; ++n) {
        Frames(1, dt);
        SCOPED_TRACE(n);
        EXPECT_NEAR(ra->velocity().y, -n * dt, 1e-4);
        EXPECT_NEAR(rb->velocity().y, -n * dt, 1e-4);
        if (HasFailure()) break;
    }
}

TEST_F(BodyTest, GravityFollowsUseGravityAndPhysicsGravityAtRunTime) {
    GameObject* g = Ball("b", {0, 100, 0}, 0.5f);
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    Frames(10);
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.2f, 1e-3);
    rb->useGravity = false;
    float v = rb->velocity().y;
    Frames(10);
    EXPECT_NEAR(rb->velocity().y, v, 1e-4);
    rb->useGravity = true;
    Physics::gravity() = {0, 0, 5};
    Frames(10);
    EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-3);
}

TEST_F(BodyTest, KinematicBodiesFollowTheirTransformAndSwitchAtRunTime) {
    GameObject* g = Ball("b", {0, 10, 0}, 0.5f);
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    rb->isKinematic = true;
    Frames(10);
    EXPECT_FLOAT_EQ(g->transform->position().y, 10.0f);
    g->transform->SetPosition({3, 10, 0});
    Frames(1);
    EXPECT_FLOAT_EQ(g->transform->position().x, 3.0f);
    rb->MovePosition({4, 10, 0});
    Frames(1);
    EXPECT_NEAR(g->transform->position().x, 4.0f, 1e-5);

    rb->isKinematic = false;
    Frames(10);
    EXPECT_LT(g->transform->position().y, 9.9f);
    rb->isKinematic = true;
    float y = g->transform->position().y;
    Frames(10);
    EXPECT_FLOAT_EQ(g->transform->position().y, y);
}

// Kinematic bodies sit in the broadphase's fixed tree with the scenery:
// dynamic bodies must still land on them and be pushed by them, and one
// switched to dynamic must meet the scenery.
TEST_F(BodyTest, KinematicBodiesStillMeetDynamicOnesFromTheFixedTree) {
    // A ball dropped on a kinematic platform lands on it.
    {
        Engine::Get().Reset();
        GameObject* platform = Box("platform", {0, 0, 0}, {4, 1, 4});
        platform->AddComponent<Rigidbody>()->isKinematic = true;
        GameObject* ball = Ball("ball", {0, 3, 0}, 0.5f);
        Recorder* rec = ball->AddComponent<Recorder>();
        Frames(150);
        EXPECT_NEAR(ball->transform->position().y, 1.0f, 0.05f);
        EXPECT_EQ(rec->collisionEnters, 1);
    }
    // A kinematic pusher driven into a resting ball moves it along.
    {
        Engine::Get().Reset();
        Box("ground", {0, -0.5f, 0}, {40, 1, 40});
        GameObject* ball = Ball("ball", {0, 0.5f, 0}, 0.5f);
        Frames(60);  // at rest
        GameObject* pusher = Box("pusher", {-3, 0.5f, 0}, {1, 1, 1});
        Rigidbody* rb = pusher->AddComponent<Rigidbody>();
        rb->isKinematic = true;
        for (int i = 0; i < 100; ++i) {
            rb->MovePosition({-3 + i * 0.05f, 0.5f, 0});
            Frames(1);
        }
        EXPECT_GT(ball->transform->position().x, 1.0f);
    }
    // A kinematic body let go falls onto the scenery below it.
    {
        Engine::Get().Reset();
        Box("ground", {0, -0.5f, 0}, {40, 1, 40});
        GameObject* ball = Ball("ball", {0, 3, 0}, 0.5f);
        Rigidbody* rb = ball->GetComponent<Rigidbody>();
        rb->isKinematic = true;
        Frames(20);
        EXPECT_FLOAT_EQ(ball->transform->position().y, 3.0f);
        rb->isKinematic = false;
        Frames(150);
        EXPECT_NEAR(ball->transform->position().y, 0.5f, 0.05f);
    }
}

TEST_F(BodyTest, PoseIsWrittenBackAndTeleportsAreHonoured) {
    GameObject* g = Ball("b", {0, 0, 0}, 0.5f, false);
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    rb->angularDrag = 0;
    rb->SetVelocity({1, 0, 0});
    rb->AddTorque({0, 1, 0}, ForceMode::VelocityChange);  // 1 rad/s about Y
    Frames(50);
    EXPECT_NEAR(g->transform->position().x, 1.0f, 1e-3);
    float yaw = g->transform->eulerAngles().y;
    EXPECT_NEAR(yaw, 57.2958f, 0.1f);
    g->transform->SetPosition({0, 5, 0});
    Frames(1);
    EXPECT_NEAR(g->transform->position().y, 5.0f, 1e-4);
    EXPECT_NEAR(g->transform->position().x, 0.02f, 1e-4);  // keeps its velocity
}

TEST_F(BodyTest, TimeScaleZeroFreezesAndPointTwoSlowsFiveTimes) {
    auto travel = [&](float scale, int frames) {
        Engine::Get().Reset();
        GameObject* g = Ball("b", {0, 0, 0}, 0.5f, false);
        GameObject* faller = Ball("f", {10, 0, 0}, 0.5f, true);
        g->GetComponent<Rigidbody>()->SetVelocity({1, 0, 0});
        Time::timeScale() = scale;
        Frames(frames, 1.0f / 60.0f);
        return std::pair{g->transform->position().x, faller->transform->position().y};
    };
    auto [still, fallStill] = travel(0.0f, 120);
    EXPECT_EQ(still, 0.0f);
    EXPECT_EQ(fallStill, 0.0f);
    auto [normal, fallNormal] = travel(1.0f, 120);
    auto [slow, fallSlow] = travel(0.2f, 600);
    EXPECT_NEAR(normal, 2.0f, 0.03f);
    EXPECT_NEAR(slow, normal, 0.03f);  // the same distance takes five times the real time
    EXPECT_NEAR(fallSlow, fallNormal, 0.05f);
    auto [slowShort, unused] = travel(0.2f, 120);
    (void)unused;
    EXPECT_NEAR(slowShort, normal / 5, 0.03f);
}

TEST_F(BodyTest, InvalidMassAndForcesAreRefusedQuietly) {
    GameObject* g = Ball("b", {0, 0, 0}, 0.5f, false);
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    rb->mass = 0;
    rb->AddForce({NAN, 0, 0});
    rb->AddForce({2, 0, 0}, ForceMode::Impulse);
    Frames(2);
    EXPECT_EQ(Debug::Count("invalid mass"), 1);
    EXPECT_EQ(Debug::Count("not a finite vector"), 1);
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-4);  // treated as mass 1
    rb->mass = -3;
    Frames(2);
    EXPECT_TRUE(std::isfinite(g->transform->position().x));
}

TEST_F(BodyTest, RemovedBodyLeavesItsCollidersStatic) {
    GameObject* g = Ball("b", {0, 0, 5}, 0.5f, false);
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    Object::Destroy(rb);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_EQ(Physics::StaticColliders().size(), 1u);
    // A body added later takes the collider over.
    Rigidbody* again = g->AddComponent<Rigidbody>();
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.rigidbody, again);
    EXPECT_EQ(g->GetComponent<SphereCollider>()->attachedRigidbody(), again);
    EXPECT_TRUE(Physics::StaticColliders().empty());
}

}  // namespace
}  // namespace physics_test
