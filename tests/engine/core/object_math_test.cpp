/*
 * Checks the maths types, the seeded random numbers, the object tree with its layers and component
 * lookups, and the JSON reader. The maths and JSON tests work on plain values, while the object
 * tests build their trees in the one shared Engine and so need it reset around each test. Random
 * is shared state too: a test that depends on its numbers seeds it first and must then draw in a
 * fixed order. Rotations are compared by angles or by where they turn a vector, except where exact
 * bits are the point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

using namespace engine;

namespace {
// Lookups by name and tag search the whole engine, so an object left by one test could be found by
// the next. Hence the reset on both sides.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
    }
    void TearDown() override { Engine::Get().Reset(); }
};

// Compares axis by axis, so a failure names the component that is off.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

// Angles come back as the equal turn from 0 up to 360: -90 becomes 270, 370 becomes 10 and -20
// becomes 340.
TEST(MathTest, EulerRoundTripsIntoZeroTo360) {
    struct Case {
        Vector3 in, out;
    } cases[] = {
        {{0, 90, 0}, {0, 90, 0}},      {{0, -90, 0}, {0, 270, 0}}, {{30, 45, 10}, {30, 45, 10}},
        {{-20, 370, 0}, {340, 10, 0}}, {{0, 0, -45}, {0, 0, 315}},
    };
    // The tolerance is in degrees and wider than the default, because the angles go through a
    // quaternion and back.
    for (auto& c : cases) ExpectNear(Quaternion::Euler(c.in).eulerAngles(), c.out, 1e-2f);
}

// A yaw of 90 takes forward (+Z) to right (+X), and a negative pitch raises it. A sign slip in
// either would mirror every turn.
TEST(MathTest, LeftHandedYawTurnsForwardTowardsRight) {
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
    ExpectNear(Quaternion::Euler(-90, 0, 0) * Vector3::forward(), Vector3::up());
    // The direction is not of unit length. It lies midway between forward and right, hence a yaw
    // of 45.
    Quaternion look = Quaternion::LookRotation({1, 0, 1});
    EXPECT_NEAR(look.eulerAngles().y, 45.0f, 1e-3);
    ExpectNear(Quaternion::LookRotation(Vector3::back()) * Vector3::forward(), Vector3::back());
    // Straight up: no NaN.
    Quaternion up = Quaternion::LookRotation(Vector3::up());
    ExpectNear(up * Vector3::forward(), Vector3::up());
}

TEST(MathTest, LerpClampsAndSlerpTakesShortArc) {
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 2), 10);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, -1), 0);
    EXPECT_FLOAT_EQ(Mathf::Clamp(5, 0, 3), 3);
    // From 10 to 350 the short way is 20 degrees through 0, so halfway is 0. The long way round
    // would give 180.
    Quaternion half = Quaternion::Slerp(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0), 0.5f);
    float y = half.eulerAngles().y;
    // Rounding may leave the angle just above 0 or just below 360, and both count as zero.
    EXPECT_TRUE(y < 0.01f || y > 359.99f) << y;
    // In float this sum is the next value above 1, so one rounding step still counts as equal
    // while a thousandth does not.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
}

// Whole-number ranges leave out the top: Range(0, 3) gives 0, 1 or 2, and both ends must turn up
// in the 2000 rounds. Float ranges are allowed to reach their top.
TEST(RandomTest, RangesAndSeedReproducibility) {
    Random::InitState(7);
    std::vector<float> first;
    bool sawMin = false, sawMax = false;
    for (int i = 0; i < 2000; ++i) {
        first.push_back(Random::Range(2.0f, 5.0f));
        EXPECT_GE(first.back(), 2.0f);
        EXPECT_LE(first.back(), 5.0f);
        int k = Random::Range(0, 3);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 3);
        sawMin |= k == 0;
        sawMax |= k == 2;
        EXPECT_LE(Random::insideUnitSphere().sqrMagnitude(), 1.0f);
    }
    EXPECT_TRUE(sawMin && sawMax);
    // An empty range gives its lower bound.
    EXPECT_EQ(Random::Range(5, 5), 5);
    // After the same seed the replay must make the same three calls per round as the loop above.
    // They draw from one generator, so leaving out the two unused ones would shift each later
    // float.
    Random::InitState(7);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Random::Range(2.0f, 5.0f), first[static_cast<size_t>(i)]);
        Random::Range(0, 3);
        Random::insideUnitSphere();
    }
}

// The parent's yaw of 90 turns its local +Z to world +X and its local +X to world -Z. The expected
// positions below follow from that.
TEST_F(ObjectTest, TransformHierarchyKeepsWorldOrLocalPose) {
    GameObject* parent = CreateGameObject("p");
    GameObject* child = CreateGameObject("c");
    parent->transform->SetPosition({10, 0, 0});
    parent->transform->SetRotation(Quaternion::Euler(0, 90, 0));
    child->transform->SetPosition({10, 0, 5});
    child->transform->SetParent(parent->transform, true);
    ExpectNear(child->transform->position(), {10, 0, 5});
    // The child is 5 along world +Z from the parent, which is the parent's local -X, so keeping
    // the world pose gives (-5, 0, 0).
    ExpectNear(child->transform->localPosition(), {-5, 0, 0});
    GameObject* other = CreateGameObject("o");
    other->transform->SetLocalPosition({0, 0, 1});
    other->transform->SetParent(parent->transform, false);
    // Here the local pose is kept instead: one step along the parent's +Z is world +X, so 10
    // becomes 11.
    ExpectNear(other->transform->position(), {11, 0, 0});
    ExpectNear(other->transform->forward(), Vector3::right());
    EXPECT_EQ(parent->transform->Find("o"), other->transform);
    // Children are numbered in the order they were attached, and "c" came first.
    EXPECT_EQ(other->transform->GetSiblingIndex(), 1);
    other->transform->SetAsFirstSibling();
    EXPECT_EQ(parent->transform->GetChild(0), other->transform);
    other->transform->Translate({0, 0, 2}, Space::Self);  // along its own forward (world +X)
    ExpectNear(other->transform->position(), {13, 0, 0});
    parent->transform->Rotate({0, 90, 0});
    EXPECT_NEAR(parent->transform->eulerAngles().y, 180.0f, 1e-3);
    ExpectNear(parent->transform->InverseTransformPoint(parent->transform->TransformPoint({1, 2, 3})),
               {1, 2, 3});
    child->transform->SetParent(child->transform);  // refused, no cycle
    EXPECT_EQ(child->transform->parent(), parent->transform);
}

// Rotation writes normalise the quaternion themselves; they must give exactly
// Quaternion::normalized's floats, or seeded battles would drift apart. Random
// quaternions of every size, and ones too small to normalise.
TEST_F(ObjectTest, RotationWritesNormaliseBitForBitAsTheQuaternionDoes) {
    // Compares the bytes, which is stricter than ==: 0 and -0 count as different.
    auto same = [](Quaternion a, Quaternion b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    Transform* root = CreateGameObject("root")->transform;
    Transform* child = CreateGameObject("child", root)->transform;
    root->SetRotation(Quaternion::Euler(Vector3(10, 20, 30)));
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Random::InitState(seed);
        // The power of ten runs from -14 to 6, spreading the lengths from far too small to
        // normalise to very large.
        const float scale = std::pow(10.0f, Random::Range(-14.0f, 6.0f));
        // Values in braces are evaluated left to right, so the four draws fall in a fixed order
        // and a failing seed can be run again.
        const Quaternion q{Random::Range(-1.0f, 1.0f) * scale, Random::Range(-1.0f, 1.0f) * scale,
                           Random::Range(-1.0f, 1.0f) * scale, Random::Range(-1.0f, 1.0f) * scale};
        Transform* t = root;
        t->SetLocalRotation(q);
        ASSERT_TRUE(same(t->localRotation(), q.normalized())) << "seed " << seed;
        // The root has no parent, so its world and local rotation are the same and one expected
        // value serves for all three ways of writing.
        t->SetRotation(q);
        ASSERT_TRUE(same(t->localRotation(), q.normalized())) << "seed " << seed;
        t->SetRootPoseQuietly(Vector3(1, 2, 3), q);
        ASSERT_TRUE(same(t->localRotation(), q.normalized())) << "seed " << seed;
        // The writes above left q in the root. The child's case needs a proper parent rotation
        // again, since a world rotation is turned into a local one by the parent's inverse before
        // it is normalised.
        root->SetRotation(Quaternion::Euler(Vector3(10, 20, 30)));
        child->SetRotation(q);
        const Quaternion local = Quaternion::Inverse(root->rotation()) * q;
        ASSERT_TRUE(same(child->localRotation(), local.normalized())) << "seed " << seed;
    }
}

TEST_F(ObjectTest, ActiveInHierarchyAndLookupsSkipInactiveObjects) {
    GameObject* root = CreateGameObject("root");
    GameObject* kid = CreateGameObject("kid", root->transform);
    kid->tag = "GameController";
    EXPECT_EQ(GameObject::FindWithTag("GameController"), kid);
    root->SetActive(false);
    // An object's own flag is untouched by its parent. Only the combined state changes, and the
    // lookups go by that one.
    EXPECT_TRUE(kid->activeSelf());
    EXPECT_FALSE(kid->activeInHierarchy());
    EXPECT_EQ(GameObject::Find("kid"), nullptr);
    EXPECT_EQ(GameObject::FindIncludingInactive("kid"), kid);
    EXPECT_EQ(GameObject::Find("root/kid"), nullptr);
    root->SetActive(true);
    EXPECT_EQ(GameObject::Find("root/kid"), kid);
    kid->SetLayer(40);  // out of range is refused
    EXPECT_EQ(kid->layer(), 0);
}

// Without a game the table holds the engine's own layers only; a game adds
// names, and bad registrations are refused.
TEST_F(ObjectTest, TheLayerTableHoldsEngineDefaultsUntilAGameRegistersMore) {
    // The layer table is shared by the whole program, so the test resets it before reading the
    // defaults and again after adding its own name.
    LayerMask::ResetLayerNames();
    const std::vector<std::pair<std::string, int>> defaults = {
        {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", kUILayer}};
    for (const auto& [name, layer] : defaults) {
        EXPECT_EQ(LayerMask::NameToLayer(name), layer) << name;
        EXPECT_EQ(LayerMask::LayerToName(layer), name);
    }
    EXPECT_EQ(kUILayer, 5);
    // The empty string is no layer's name, even though unnamed layers read back as "".
    for (const char* game : {"TeamA", "TeamB", "Turret", "Ground", "Explosive", ""})
        EXPECT_EQ(LayerMask::NameToLayer(game), -1) << game;
    for (int layer = 6; layer < 32; ++layer) EXPECT_EQ(LayerMask::LayerToName(layer), "") << layer;

    EXPECT_TRUE(LayerMask::RegisterLayer(10, "Blue"));
    EXPECT_EQ(LayerMask::NameToLayer("Blue"), 10);
    // An unknown name adds no bit: 1024 for layer 10 plus 32 for layer 5 gives 1056.
    EXPECT_EQ(LayerMask::GetMask({"Blue", "UI", "Nobody"}), (1 << 10) | (1 << 5));
    EXPECT_FALSE(LayerMask::RegisterLayer(32, "TooHigh"));
    EXPECT_FALSE(LayerMask::RegisterLayer(-1, "TooLow"));
    EXPECT_FALSE(LayerMask::RegisterLayer(12, ""));
    EXPECT_EQ(LayerMask::NameToLayer("TooHigh"), -1);
    EXPECT_EQ(LayerMask::LayerToName(32), "");
    LayerMask::ResetLayerNames();
    EXPECT_EQ(LayerMask::NameToLayer("Blue"), -1);
}

TEST_F(ObjectTest, InstanceIdsAreUniqueAndNeverReused) {
    std::set<int> ids;
    for (int i = 0; i < 100; ++i) {
        GameObject* g = CreateGameObject("g");
        ids.insert(g->GetInstanceID());
        ids.insert(g->transform->GetInstanceID());
        // The destroyed object is cleared in the step, before the next one is made. An id taken
        // from a freed slot or address would therefore show up as a repeat.
        Object::Destroy(g);
        Engine::Get().Step(0.01f);
    }
    // Each of the 100 rounds adds two ids, the object's and its transform's.
    EXPECT_EQ(ids.size(), 200u);
}

TEST_F(ObjectTest, ComponentLookupsUpAndDownTheTree) {
    struct A : Behaviour {};
    struct B : Behaviour {};
    GameObject* root = CreateGameObject("root");
    GameObject* mid = CreateGameObject("mid", root->transform);
    GameObject* leaf = CreateGameObject("leaf", mid->transform);
    A* a = root->AddComponent<A>();
    B* b = leaf->AddComponent<B>();
    EXPECT_EQ(leaf->GetComponentInParent<A>(), a);
    EXPECT_EQ(root->GetComponentInChildren<B>(), b);
    leaf->SetActive(false);
    // An inactive leaf is left out of a search unless the caller asks for inactive objects too.
    EXPECT_EQ(root->GetComponentInChildren<B>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<B>(true), b);
    // Searching by the base type finds both A and B. The transforms are not behaviours and do not
    // count.
    EXPECT_EQ(root->GetComponentsInChildren<Behaviour>(true).size(), 2u);
}

TEST(JsonTest, MalformedInputNeverCrashes) {
    // Nested this deep, a parser that calls itself for each bracket without a limit would run out
    // of stack.
    std::string deep(100000, '[');
    // Besides cut-off text, these hold bytes that are not UTF-8 (c3 must be followed by a
    // continuation byte, and 28 is none) and a number too large for a double.
    const std::string cases[] = {"",   "{",   "[1,2",    "{\"a\":}", "\xff\xfe", "{\"a\":\"\xc3\x28\"}",
                                 deep, "nul", "1e999999"};
    for (const auto& text : cases) {
        Json j;
        // A fresh string each time, so a message found in it was written by this very call.
        std::string err;
        EXPECT_FALSE(ParseJson(text, j, &err)) << text.substr(0, 20);
        EXPECT_FALSE(err.empty());
    }
    Json ok;
    // The three leading bytes are the UTF-8 byte order mark, which some editors write and which
    // must not count as content.
    EXPECT_TRUE(ParseJson("\xEF\xBB\xBF{\"a\": 1}", ok));
    int a = 0;
    EXPECT_TRUE(Read(ok, "a", a));
    EXPECT_EQ(a, 1);
    float f = 3;
    // A missing key leaves the target as it was, so callers can set a default first and read over
    // it.
    EXPECT_FALSE(Read(ok, "b", f));
    EXPECT_EQ(f, 3);
    std::string s = "keep";
    EXPECT_FALSE(Read(ok, "a", s));  // wrong type keeps the value
    EXPECT_EQ(s, "keep");
}
