// Bodies: force modes, mass, gravity, kinematic switching, time scale.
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
    Physics::gravity = {0, 0, 5};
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
        Time::timeScale = scale;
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
