// Every engine context has a physics world of its own: a context made after
// another starts empty and steps (its frame loop gets the physics hooks too),
// two contexts on two threads at once never see each other's bodies and play
// as each does alone, and a context that goes away frees its Bullet world.
#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/core/context.h"
#include "engine/physics/ragdoll.h"
#include "physics_test_util.h"

namespace physics_test {
namespace {

// What a small scene shows after a second of fixed steps.
struct Outcome {
    bool hitsOwnWall = false;
    bool hitsOtherWall = false;  // the wall of the scene built in another context
    int colliders = 0, bodies = 0;
    float ballY = 0;
};

void ExpectSame(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.hitsOwnWall, b.hitsOwnWall);
    EXPECT_EQ(a.hitsOtherWall, b.hitsOtherWall);
    EXPECT_EQ(a.colliders, b.colliders);
    EXPECT_EQ(a.bodies, b.bodies);
    EXPECT_EQ(a.ballY, b.ballY);  // to the bit: nothing of another world leaks in
}

bool WallAt(float x) {
    RaycastHit hit;
    return Physics::Raycast(Vector3{x, 1, -5}, Vector3::forward(), hit, 20.0f);
}

// Builds a floor, a wall and a falling ball around `x` in the current context,
// steps a second and looks for its own wall and for the one around `otherX`.
Outcome BuildAndStep(float x, float otherX) {
    InstallPhysics();
    GameObject* floor = CreateGameObject("Floor");
    floor->transform->SetPosition({x, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({4, 1, 4});
    GameObject* wall = CreateGameObject("Wall");
    wall->transform->SetPosition({x, 1, 3});
    wall->AddComponent<BoxCollider>()->SetSize({4, 2, 0.5f});
    GameObject* ball = CreateGameObject("Ball");
    ball->transform->SetPosition({x, 5, 0});
    ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
    ball->AddComponent<Rigidbody>();
    for (int i = 0; i < 50; ++i) Engine::Get().Step(0.02f);
    Outcome o;
    o.hitsOwnWall = WallAt(x);
    o.hitsOtherWall = WallAt(otherX);
    Physics::Stats s = Physics::GetStats();
    o.colliders = s.colliders;
    o.bodies = s.bodies;
    o.ballY = ball->transform->position().y;
    return o;
}

void ExpectOwnWorld(const Outcome& o) {
    EXPECT_TRUE(o.hitsOwnWall);
    EXPECT_FALSE(o.hitsOtherWall);
    EXPECT_EQ(o.colliders, 3);
    EXPECT_EQ(o.bodies, 1);
    EXPECT_LT(o.ballY, 2.0f) << "the context's frame loop never stepped its physics";
}

Outcome RunIn(Context& ctx, float x, float otherX) {
    ContextScope scope(ctx);
    return BuildAndStep(x, otherX);
}

TEST(PhysicsContexts, ContextsMadeOneAfterAnotherEachHaveTheirOwnWorld) {
    Debug::SetEcho(false);
    auto first = std::make_unique<Context>();
    Outcome a = RunIn(*first, 10, -10);
    ExpectOwnWorld(a);
    {
        ContextScope scope(*first);
        Physics::gravity() = Vector3::zero();
    }
    // A second context while the first still lives, then one after it is gone.
    auto second = std::make_unique<Context>();
    {
        ContextScope scope(*second);
        EXPECT_EQ(Physics::GetStats().colliders, 0);
        EXPECT_EQ(Physics::gravity().y, -9.81f);
    }
    ExpectOwnWorld(RunIn(*second, -10, 10));
    {
        ContextScope scope(*first);
        EXPECT_FALSE(WallAt(-10));
        EXPECT_EQ(Physics::GetStats().colliders, 3);
    }
    first.reset();
    second.reset();
    auto third = std::make_unique<Context>();
    Outcome c = RunIn(*third, 10, -10);
    ExpectOwnWorld(c);
    ExpectSame(c, a);
}

TEST(PhysicsContexts, TwoContextsOnTwoThreadsAtOncePlayAsEachAlone) {
    Debug::SetEcho(false);
    Outcome alone[2];
    {
        Context ctx;
        alone[0] = RunIn(ctx, 10, -10);
    }
    {
        Context ctx;
        alone[1] = RunIn(ctx, -10, 10);
    }
    ExpectOwnWorld(alone[0]);
    ExpectOwnWorld(alone[1]);
    for (int round = 0; round < 4; ++round) {
        Context ctx[2];
        // The component type registry is the process's: install from here,
        // so the threads only run their contexts.
        for (Context& c : ctx) {
            ContextScope scope(c);
            InstallPhysics();
        }
        Outcome together[2];
        std::thread left([&] { together[0] = RunIn(ctx[0], 10, -10); });
        std::thread right([&] { together[1] = RunIn(ctx[1], -10, 10); });
        left.join();
        right.join();
        ExpectSame(together[0], alone[0]);
        ExpectSame(together[1], alone[1]);
    }
}

// Bullet allocates its worlds, shapes and bodies through one hook: count what
// is live.
std::atomic<long> liveBulletBlocks{0};
void* CountedAlloc(size_t size) {
    ++liveBulletBlocks;
    return std::malloc(size);
}
void CountedFree(void* p) {
    if (!p) return;
    --liveBulletBlocks;
    std::free(p);
}

TEST(PhysicsContexts, ADestroyedContextLeavesNoBulletMemoryBehind) {
    Debug::SetEcho(false);
    btAlignedAllocSetCustom(CountedAlloc, CountedFree);
    const long before = liveBulletBlocks.load();
    long during = 0;
    {
        Context ctx;
        ContextScope scope(ctx);
        ExpectOwnWorld(BuildAndStep(0, 100));
        GameObject* fallen = CreateGameObject("Fallen");
        fallen->transform->SetPosition({0, 0, 0});
        ASSERT_TRUE(fallen->AddComponent<Ragdoll>()->Begin({3, 2, 1}, 1.8f, 0.6f, 0.0f));
        for (int i = 0; i < 10; ++i) Engine::Get().Step(0.02f);
        EXPECT_EQ(Ragdoll::Simulating(), 1);
        during = liveBulletBlocks.load();
    }
    const long after = liveBulletBlocks.load();
    btAlignedAllocSetCustom(nullptr, nullptr);
    EXPECT_GT(during, before) << "the counter saw none of Bullet's allocations";
    EXPECT_EQ(after, before) << "Bullet blocks left behind by a destroyed context";
}

}  // namespace
}  // namespace physics_test
