// The engine keeps several things between frames to save work: transforms'
// world poses, a run flag per update-loop entry, routines by owner. These
// tests drive random sequences of changes and compare every answer with one
// worked out from scratch, so a stale cache shows as a mismatch.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/time.h"

using namespace engine;

namespace {

class FrameCachesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
    }
    void TearDown() override {
        Parallel::SetThreadCount(1);
        Engine::Get().Reset();
    }
};

// World values from the local ones alone, by the walk up the parent chain.
struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};
Pose Reference(const Transform* t) {
    if (!t->parent()) return {t->localPosition(), t->localRotation(), t->localScale()};
    Pose p = Reference(t->parent());
    Vector3 local = p.rotation * Vector3::Scale(p.scale, t->localPosition());
    return {p.position + local, p.rotation * t->localRotation(), Vector3::Scale(p.scale, t->localScale())};
}

bool SameBits(Vector3 a, Vector3 b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameBits(Quaternion a, Quaternion b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

::testing::AssertionResult MatchesReference(const Transform* t) {
    Pose want = Reference(t);
    if (!SameBits(t->position(), want.position)) return ::testing::AssertionFailure() << "position";
    if (!SameBits(t->rotation(), want.rotation)) return ::testing::AssertionFailure() << "rotation";
    if (!SameBits(t->lossyScale(), want.scale)) return ::testing::AssertionFailure() << "scale";
    return ::testing::AssertionSuccess();
}

}  // namespace

// Moves, turns, scalings and changes of parent in random order, with reads of
// a random few in between (so some caches are fresh and some stale when the
// next change comes): every read gives the very floats of the parent walk.
TEST_F(FrameCachesTest, WorldPosesAreBitForBitThoseOfTheParentWalk) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Engine::Get().Reset();
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        auto value = [&] { return std::uniform_real_distribution<float>(-3.0f, 3.0f)(rng); };
        std::vector<Transform*> nodes;
        for (int i = 0; i < 14; ++i) {
            Transform* parent = i > 0 && pick(4) != 0 ? nodes[static_cast<size_t>(pick(i))] : nullptr;
            nodes.push_back(CreateGameObject("n" + std::to_string(i), parent)->transform);
        }
        for (int op = 0; op < 300; ++op) {
            Transform* t = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
            switch (pick(8)) {
                case 0:
                    t->SetLocalPosition({value(), value(), value()});
                    break;
                case 1:
                    t->SetLocalRotation(Quaternion::Euler(value() * 60, value() * 60, value() * 60));
                    break;
                case 2:
                    t->SetLocalScale({1 + value() / 4, 1 + value() / 4, 1 + value() / 4});
                    break;
                case 3:
                    t->SetPosition({value(), value(), value()});
                    break;
                case 4:
                    t->SetRotation(Quaternion::Euler(0, value() * 60, 0));
                    break;
                case 5:
                    t->Translate({value(), 0, value()});
                    break;
                case 6: {
                    Transform* p = pick(3) == 0 ? nullptr : nodes[static_cast<size_t>(pick(14))];
                    t->SetParent(p, pick(2) == 0);  // refused when it would make a loop
                    break;
                }
                case 7:
                    t->Rotate({0, value() * 30, 0}, pick(2) == 0 ? Space::Self : Space::World);
                    break;
            }
            for (int r = pick(4); r > 0; --r) {
                const Transform* probe = nodes[static_cast<size_t>(pick(14))];
                ASSERT_TRUE(MatchesReference(probe)) << "seed " << seed << " op " << op;
            }
        }
        for (const Transform* t : nodes) ASSERT_TRUE(MatchesReference(t)) << "seed " << seed;
    }
}

// Reads from several threads at once fill no cache (that would be a race)
// and still give the same floats; the next read on the main thread does.
TEST_F(FrameCachesTest, ParallelReadsGiveTheSameWorldPoses) {
    Transform* root = CreateGameObject("root")->transform;
    root->SetPosition({1, 2, 3});
    root->SetRotation(Quaternion::Euler(0, 35, 0));
    root->SetLocalScale({2, 2, 2});
    std::vector<Transform*> leaves;
    for (int i = 0; i < 2000; ++i) {
        Transform* mid = CreateGameObject("mid", root)->transform;
        mid->SetLocalPosition({static_cast<float>(i % 17), 0, static_cast<float>(i % 5)});
        Transform* leaf = CreateGameObject("leaf", mid)->transform;
        leaf->SetLocalPosition({0.5f, 1, static_cast<float>(i % 3)});
        leaves.push_back(leaf);
    }
    for (Transform* leaf : leaves) (void)leaf->position();  // every leaf cached
    root->Translate({0.25f, 0, 0});                         // every leaf stale
    Parallel::SetThreadCount(4);
    std::vector<Vector3> seen(leaves.size());
    Parallel::For(
        leaves.size(),
        [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) seen[i] = leaves[i]->position();
        },
        16);
    for (size_t i = 0; i < leaves.size(); ++i) {
        ASSERT_TRUE(SameBits(seen[i], Reference(leaves[i]).position)) << i;
        ASSERT_TRUE(MatchesReference(leaves[i])) << i;
    }
}

namespace {
struct Counter : Behaviour {
    std::vector<int>* order = nullptr;
    int index = 0;
    int updates = 0;
    void Update() override {
        ++updates;
        order->push_back(index);
    }
};
// Uses no loop: leaves the loop lists on its first frame.
struct Idle : Behaviour {};
}  // namespace

// Objects switched off and on, components disabled and enabled, objects moved
// under inactive parents and destroyed (enough of them for the loop list to
// close its holes): after each frame exactly the components that were active
// and enabled ran their Update, once each, in the order they were made. On
// even seeds thousands of idle components sit between them, as a scene load
// leaves: they leave the lists on the first frame, which then close up and
// give back their room while the counters stay listed.
TEST_F(FrameCachesTest, UpdateRunsForExactlyTheActiveEnabledComponentsInCreationOrder) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Engine::Get().Reset();
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        std::vector<int> order;
        std::vector<GameObject*> objects;
        std::vector<Counter*> counters;
        for (int i = 0; i < 60; ++i) {
            GameObject* parent = i > 0 && pick(3) == 0 ? objects[static_cast<size_t>(pick(i))] : nullptr;
            GameObject* g = CreateGameObject("c", parent ? parent->transform : nullptr);
            auto* c = g->AddComponent<Counter>();
            c->order = &order;
            c->index = i;
            if (seed % 2 == 0)
                for (int k = 0; k < 150; ++k) g->AddComponent<Idle>();
            // Some start out switched off: they start, and join the loops
            // among the others, only when switched on later.
            if (pick(4) == 0) g->SetActive(false);
            objects.push_back(g);
            counters.push_back(c);
        }
        std::vector<bool> gone(counters.size(), false);
        for (int frame = 0; frame < 80; ++frame) {
            for (int k = pick(6); k > 0; --k) {
                size_t i = static_cast<size_t>(pick(60));
                if (gone[i]) continue;
                switch (pick(5)) {
                    case 0:
                        objects[i]->SetActive(!objects[i]->activeSelf());
                        break;
                    case 1:
                        counters[i]->SetEnabled(!counters[i]->enabled());
                        break;
                    case 2: {
                        size_t p = static_cast<size_t>(pick(60));
                        objects[i]->transform->SetParent(gone[p] ? nullptr : objects[p]->transform);
                        break;
                    }
                    case 3:
                        if (pick(3) == 0) Object::Destroy(objects[i]);
                        break;
                    default:
                        break;
                }
            }
            for (size_t i = 0; i < counters.size(); ++i)
                if (!gone[i] && !objects[i]->alive()) gone[i] = true;
            std::vector<int> want;
            std::vector<int> before(counters.size());
            for (size_t i = 0; i < counters.size(); ++i) {
                if (gone[i]) continue;
                before[i] = counters[i]->updates;
                if (counters[i]->isActiveAndEnabled()) want.push_back(static_cast<int>(i));
            }
            order.clear();
            Engine::Get().Step(1 / 60.0f);
            ASSERT_EQ(order, want) << "seed " << seed << " frame " << frame;
            for (size_t i = 0; i < counters.size(); ++i) {
                if (gone[i]) continue;
                ASSERT_EQ(counters[i]->updates - before[i], counters[i]->isActiveAndEnabled() ? 1 : 0);
            }
        }
    }
}

namespace {
struct Looper : Behaviour {
    int ticks = 0;
    Coroutine Loop() {
        for (;;) {
            ++ticks;
            co_await NextFrame{};
        }
    }
    Coroutine Brief() { co_await NextFrame{}; }
};
}  // namespace

// Routines that ended on their own leave nothing behind; stopping or destroying
// one owner ends its routines only, old and new.
TEST_F(FrameCachesTest, StoppingAnOwnerEndsItsOwnRoutinesOnly) {
    std::vector<Looper*> owners;
    for (int i = 0; i < 30; ++i) owners.push_back(CreateGameObject("o")->AddComponent<Looper>());
    for (Looper* o : owners) {
        StartCoroutine(o, o->Brief());
        StartCoroutine(o, o->Loop());
    }
    for (int f = 0; f < 3; ++f) Engine::Get().Step(1 / 60.0f);
    EXPECT_EQ(Engine::Get().RoutineCount(), owners.size());
    // A second loop after the brief one ended and left the lists.
    for (Looper* o : owners) StartCoroutine(o, o->Loop());
    for (size_t i = 0; i < owners.size(); i += 3) owners[i]->StopAllCoroutines();
    for (size_t i = 1; i < owners.size(); i += 3) Object::Destroy(owners[i]->gameObject);
    std::vector<int> ticks;
    for (Looper* o : owners) ticks.push_back(o->ticks);
    for (int f = 0; f < 3; ++f) Engine::Get().Step(1 / 60.0f);
    for (size_t i = 0; i < owners.size(); ++i) {
        if (i % 3 == 1) continue;  // freed
        EXPECT_EQ(owners[i]->ticks - ticks[i], i % 3 == 0 ? 0 : 6) << i;
    }
    EXPECT_EQ(Engine::Get().RoutineCount(), 2 * (owners.size() / 3));
}

// An object destroyed this frame still has its memory until the frame ends;
// parenting to or from it would leave a pointer to freed memory behind.
TEST_F(FrameCachesTest, ParentingToOrFromADestroyedObjectIsRefused) {
    Debug::ClearLog();
    GameObject* keep = CreateGameObject("keep");
    GameObject* dead = CreateGameObject("dead");
    GameObject* deadChild = CreateGameObject("deadChild");
    Object::Destroy(dead);
    Object::Destroy(deadChild);
    keep->transform->SetParent(dead->transform);
    deadChild->transform->SetParent(keep->transform);
    EXPECT_EQ(keep->transform->parent(), nullptr);
    EXPECT_EQ(keep->transform->childCount(), 0);
    EXPECT_EQ(Debug::Count("a destroyed transform"), 2);
    Engine::Get().Step(1 / 60.0f);  // frees both; nothing may point at them
    keep->transform->SetPosition({1, 2, 3});
    EXPECT_TRUE(MatchesReference(keep->transform));
}
