/*
 * Tests a SpawnPool, which hands out instances of a template and takes them back for reuse instead
 * of destroying them. Spawn revives a returned instance or builds a new one, then tells its
 * behaviours through OnSpawned; Despawn tells them through OnDespawned and deactivates the
 * instance, at once or after a delay in scaled time. Probes count those calls, and the pool's own
 * counters show whether an instance was built or reused. Delays are checked by stepping frames of
 * 1/60 s.
 */
#include "engine/core/prefab.h"
#include "services_fixture.h"

using namespace svctest;

namespace {

// Counts what the pool tells an instance.
struct PoolProbe : Behaviour {
    int awakes = 0, spawns = 0, despawns = 0, enables = 0;
    void Awake() override { ++awakes; }
    void OnEnable() override { ++enables; }
    void OnSpawned() override { ++spawns; }
    void OnDespawned() override { ++despawns; }
};

class PoolTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        pool = CreateGameObject("PoolObject")->AddComponent<SpawnPool>();
        // Chained finds the pool by this name, so the two must stay the same.
        pool->poolName = "Projectiles";
        // The fixture owns the template and the tests pass the pool a raw pointer to it, so it has
        // to live as long as the pool may build from it.
        bullet = std::make_shared<FunctionPrefab>("Bullet", [](Transform* parent) {
            GameObject* g = CreateGameObject("Bullet", parent);
            g->AddComponent<PoolProbe>();
            // A child part gets the pool's calls too.
            CreateGameObject("Trail", g->transform)->AddComponent<PoolProbe>();
            return g;
        });
    }
    // Reads the probe on the instance's root; the one on the Trail child has to be fetched through
    // GetChild(0).
    static PoolProbe* ProbeOf(Transform* t) { return t->gameObject->GetComponent<PoolProbe>(); }

    SpawnPool* pool = nullptr;
    std::shared_ptr<FunctionPrefab> bullet;
};

TEST_F(PoolTest, ReturnedInstanceIsReusedNotRebuilt) {
    Transform* a = pool->Spawn(bullet.get(), {1, 2, 3}, Quaternion::identity());
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->gameObject->activeSelf());
    EXPECT_EQ(a->position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(a->parent(), pool->transform());
    EXPECT_EQ(ProbeOf(a)->spawns, 1);

    pool->Despawn(a);
    EXPECT_FALSE(a->gameObject->activeSelf());
    EXPECT_FALSE(pool->IsSpawned(a));
    EXPECT_EQ(ProbeOf(a)->despawns, 1);
    EXPECT_EQ(a->GetChild(0)->gameObject->GetComponent<PoolProbe>()->despawns, 1);

    GameObject* holder = CreateGameObject("Holder");
    // A parent passed to Spawn replaces the pool's own transform, which was the parent when none
    // was given, and a reused instance is moved under it.
    Transform* b = pool->Spawn(bullet.get(), {4, 5, 6}, Quaternion::Euler(0, 90, 0), holder->transform);
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->parent(), holder->transform);
    EXPECT_EQ(b->position(), (Vector3{4, 5, 6}));
    PoolProbe* p = ProbeOf(b);
    // Reuse repeats OnEnable and OnSpawned but not Awake, so anything a behaviour must reset for
    // each life belongs in one of the first two.
    EXPECT_EQ(p->awakes, 1);
    EXPECT_EQ(p->spawns, 2);
    EXPECT_EQ(p->despawns, 1);
    EXPECT_EQ(p->enables, 2);
    EXPECT_EQ(pool->builtCount(), 1);
    // This is a running total of spawns, not the number now out: two spawns and one return leave a
    // single active instance.
    EXPECT_EQ(pool->spawnedCount(), 2);
    EXPECT_EQ(pool->despawnedCount(), 1);

    // With one out, a second spawn has to build.
    Transform* c = pool->Spawn(bullet.get(), {}, Quaternion::identity());
    EXPECT_NE(c, a);
    EXPECT_EQ(pool->builtCount(), 2);
    EXPECT_EQ(pool->activeCount(), 2);
}

TEST_F(PoolTest, DelayedReturnCountsScaledTime) {
    struct Case {
        float timeScale, delay;
        int frames;  // frames of 1/60 s until it is back
    };
    // The frame count is the delay divided by the scaled frame time: 0.1 s at a time scale of 0.2
    // takes 0.1 / (0.2 / 60) = 30 frames.
    const Case cases[] = {{1.0f, 0.5f, 30}, {0.5f, 0.5f, 60}, {0.2f, 0.1f, 30}, {1.0f, 2.0f, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "timeScale " << c.timeScale << " delay " << c.delay);
        Time::timeScale() = c.timeScale;
        Transform* t = pool->Spawn(bullet.get(), {}, Quaternion::identity());
        pool->Despawn(t, c.delay);
        // Stopping one frame short and then taking the last one pins the return to an exact frame,
        // neither early nor late.
        Step(c.frames - 1);
        EXPECT_TRUE(pool->IsSpawned(t));
        Step();
        EXPECT_FALSE(pool->IsSpawned(t));
    }
    Time::timeScale() = 0.0f;
    Transform* t = pool->Spawn(bullet.get(), {}, Quaternion::identity());
    pool->Despawn(t, 0.1f);
    Step(600);
    EXPECT_TRUE(pool->IsSpawned(t));  // a paused game holds its effects
}

TEST_F(PoolTest, StaleTimerNeverReturnsTheNewerSpawn) {
    Transform* t = pool->Spawn(bullet.get(), {}, Quaternion::identity());
    pool->Despawn(t, 1.0f);  // e.g. a projectile's life timer
    Step(10);
    pool->Despawn(t);  // it hit something first
    Transform* again = pool->Spawn(bullet.get(), {}, Quaternion::identity());
    ASSERT_EQ(again, t);
    // The first timer was set for frame 60 and this reaches frame 70. Since the same instance is
    // out again, a timer that remembered just the transform would take it from its new user; it
    // must belong to one spawn.
    Step(60);  // the old timer is due now
    EXPECT_TRUE(pool->IsSpawned(t));
    EXPECT_EQ(pool->despawnedCount(), 1);
    // The new spawn's own timer still works.
    pool->Despawn(t, 0.5f);
    Step(30);
    EXPECT_FALSE(pool->IsSpawned(t));
    EXPECT_EQ(pool->despawnedCount(), 2);
}

TEST_F(PoolTest, ForeignAndRepeatedReturnsAreRefused) {
    Transform* t = pool->Spawn(bullet.get(), {}, Quaternion::identity());
    GameObject* stranger = CreateGameObject("Stranger");
    pool->Despawn(stranger->transform);
    EXPECT_TRUE(Debug::Contains("'Stranger' was not spawned by this pool"));
    EXPECT_TRUE(stranger->activeSelf());
    pool->Despawn(nullptr);

    pool->Despawn(t);
    pool->Despawn(t);
    // A delayed return of an instance already back is refused as well: 0.2 s are 12 frames, and
    // the 20 stepped next would show a second return.
    pool->Despawn(t, 0.2f);
    Step(20);
    EXPECT_EQ(pool->despawnedCount(), 1);
    EXPECT_EQ(ProbeOf(t)->despawns, 1);

    EXPECT_EQ(pool->Spawn(static_cast<const Prefab*>(nullptr), {}, Quaternion::identity()), nullptr);
    EXPECT_TRUE(Debug::Contains("cannot spawn a null template"));
}

TEST_F(PoolTest, InstanceDestroyedElsewhereIsReplaced) {
    Transform* t = pool->Spawn(bullet.get(), {}, Quaternion::identity());
    pool->Despawn(t, 0.5f);
    Object::Destroy(t->gameObject);
    // The timer falls due after 30 frames, when the instance is already gone.
    Step(40);  // the timer finds nothing to return
    Transform* fresh = pool->Spawn(bullet.get(), {}, Quaternion::identity());
    ASSERT_NE(fresh, nullptr);
    // Two were built in all, but the pool holds one, having dropped the destroyed instance from
    // its books.
    EXPECT_EQ(pool->builtCount(), 2);
    EXPECT_EQ(pool->instanceCount(), 1);
}

// A projectile whose return also returns the effect it spawned.
struct Chained : Behaviour {
    Transform* effect = nullptr;
    const Prefab* effectPrefab = nullptr;
    // Runs while the pool is still inside the shell's own Spawn, so the pool is entered a second
    // time before the first call has finished. The same happens on the way back in OnDespawned.
    void OnSpawned() override {
        effect = PoolManager::Get("Projectiles")->Spawn(effectPrefab, {}, Quaternion::identity());
    }
    void OnDespawned() override {
        if (effect) PoolManager::Get("Projectiles")->Despawn(effect, 0.5f);
        // Once returned, the effect may be handed to another user, so the pointer is dropped
        // rather than kept into the shell's next life.
        effect = nullptr;
    }
};

TEST_F(PoolTest, CallbacksMaySpawnAndReturnMore) {
    const Prefab* effectPrefab = bullet.get();
    FunctionPrefab shell("Shell", [effectPrefab](Transform* parent) {
        GameObject* g = CreateGameObject("Shell", parent);
        g->AddComponent<Chained>()->effectPrefab = effectPrefab;
        return g;
    });
    std::vector<Transform*> shells;
    // Each shell spawns one effect, so 40 instances are out after this loop. Returning the 20
    // shells starts a 0.5 s timer for each effect, and 30 frames later all 40 are back.
    for (int i = 0; i < 20; ++i) shells.push_back(pool->Spawn(&shell, {}, Quaternion::identity()));
    for (Transform* s : shells) pool->Despawn(s);
    EXPECT_EQ(pool->activeCount(), 20);  // the effects linger
    Step(30);
    EXPECT_EQ(pool->activeCount(), 0);
    EXPECT_EQ(pool->despawnedCount(), 40);
}

TEST_F(PoolTest, PoolsAreFoundByTheirCurrentName) {
    EXPECT_EQ(PoolManager::Get("Projectiles"), pool);
    EXPECT_EQ(PoolManager::Get("Nope"), nullptr);
    EXPECT_TRUE(Debug::Contains("no pool named 'Nope'"));
    Json doc;
    ASSERT_TRUE(
        ParseJson(R"({"name": "FX", "components": [{"type": "SpawnPool", "poolName": "Effects"}]})", doc));
    JsonPrefab prefab("FX", doc);
    GameObject* fx = Instantiate(&prefab);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(PoolManager::Get("Effects"), fx->GetComponent<SpawnPool>());
    // No frame is stepped before the next lookup: a destroyed pool must stop being found at once.
    Object::Destroy(fx);
    EXPECT_EQ(PoolManager::Get("Effects"), nullptr);
}

TEST_F(PoolTest, SpawnedAndDespawnedCallbacksRun) {
    std::vector<std::string> log;
    pool->spawned = [&](Transform* t) { log.push_back("+" + t->name()); };
    pool->despawned = [&](Transform* t) { log.push_back("-" + t->name()); };
    Transform* t = pool->Spawn(bullet.get(), {}, Quaternion::identity());
    pool->Despawn(t, 0.1f);
    Step(6);
    // One entry each way, although the bullet has a Trail child: these callbacks run once for an
    // instance, with its root, unlike OnSpawned and OnDespawned, which reach its parts too.
    EXPECT_EQ(log, (std::vector<std::string>{"+Bullet", "-Bullet"}));
}

}  // namespace
