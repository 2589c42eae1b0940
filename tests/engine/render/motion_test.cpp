// Procedural unit motion: state names map to motions, and the motions do what
// a player must see (legs alternate, a blow swings and returns, the dead stay
// down).
#include <gtest/gtest.h>

#include "engine/render/meshes.h"
#include "engine/render/pose.h"

namespace engine {
namespace {

TEST(Motion, StateNamesAsTemplatesSpellThem) {
    struct Case {
        const char* state;
        MotionKind kind;
    } cases[] = {
        {"Idle", MotionKind::Idle},     {"Run", MotionKind::Walk},       {"Walk", MotionKind::Walk},
        {"Attack", MotionKind::Attack}, {"Attack2", MotionKind::Attack}, {"Shoot", MotionKind::Attack},
        {"Death", MotionKind::Death},   {"Die", MotionKind::Death},      {"Damage", MotionKind::Damage},
        {"", MotionKind::Idle},         {"Dance", MotionKind::Idle}};
    for (const Case& c : cases) EXPECT_EQ(ClassifyState(c.state), c.kind) << c.state;
}

TEST(Motion, DeathFallsOverAndStaysDown) {
    EXPECT_FLOAT_EQ(PoseFor(MotionKind::Death, 0).fall, 0);
    // The knees give before the body goes over.
    Pose knees = PoseFor(MotionKind::Death, 0.2f);
    EXPECT_LT(knees.bob, -0.05f);
    EXPECT_LT(knees.fall, 10);
    float mid = PoseFor(MotionKind::Death, 0.5f).fall;
    EXPECT_GT(mid, 10);
    EXPECT_LT(mid, 80);
    for (float t : {1.0f, 2.0f, 60.0f}) EXPECT_FLOAT_EQ(PoseFor(MotionKind::Death, t).fall, 90) << t;
    // The fallen root lies flat: its up axis is horizontal.
    Vector3 up = RootPose(PoseFor(MotionKind::Death, 5)).MultiplyVector({0, 1, 0});
    EXPECT_NEAR(up.y, 0, 1e-4f);
}

TEST(Motion, WalkingLegsAlternateAndIdleLegsStand) {
    const PartModel* body = FindPartModel("soldier.body");
    ASSERT_NE(body, nullptr);
    const PartPiece *left = nullptr, *right = nullptr;
    for (const PartPiece& p : body->pieces) {
        if (p.role == PartRole::LegLeft) left = &p;
        if (p.role == PartRole::LegRight) right = &p;
    }
    ASSERT_TRUE(left && right);
    Pose walk = PoseFor(MotionKind::Walk, 0.15f);  // a quarter stride in
    ASSERT_GT(std::fabs(walk.legSwing), 10);
    // Feet move to opposite sides along the walking direction.
    float footL = PosedPiece(*left, walk).MultiplyPoint({0, -0.5f, 0}).z;
    float footR = PosedPiece(*right, walk).MultiplyPoint({0, -0.5f, 0}).z;
    EXPECT_LT(footL * footR, 0);
    Pose idle = PoseFor(MotionKind::Idle, 0.15f);
    EXPECT_FLOAT_EQ(PosedPiece(*left, idle).MultiplyPoint({0, -0.5f, 0}).z,
                    left->local.MultiplyPoint({0, -0.5f, 0}).z);
}

TEST(Motion, ABlowWindsUpStrikesAndReturns) {
    float lo = 0, hi = 0;
    for (int i = 0; i <= 100; ++i) {
        float s = PoseFor(MotionKind::Attack, static_cast<float>(i) / 100.0f).weaponSwing;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_LT(lo, -60);
    EXPECT_GT(hi, 20);
    EXPECT_LT(hi - lo, 180);
    EXPECT_NEAR(PoseFor(MotionKind::Attack, 0).weaponSwing, 0, 1e-3f);
    EXPECT_NEAR(PoseFor(MotionKind::Attack, 0.999f).weaponSwing, 0, 1.0f);
    // A bad time from a broken animator never produces NaN poses.
    Pose p = PoseFor(MotionKind::Walk, NAN);
    EXPECT_TRUE(std::isfinite(p.legSwing) && std::isfinite(p.bob));
}

TEST(Motion, WingsFlapMirrored) {
    const PartModel* wing = FindPartModel("dragon.wing");
    ASSERT_NE(wing, nullptr);
    Pose up = PoseFor(MotionKind::Idle, 0.2f);
    ASSERT_GT(up.wingFlap, 5);
    const PartPiece& piece = wing->pieces.front();
    // Each wing's outer tip rises; the inner edge stays at the body.
    Vector3 leftTip = PosedPiece(piece, up, -1).MultiplyPoint({-0.5f, 0, 0});
    Vector3 rightTip = PosedPiece(piece, up, 1).MultiplyPoint({0.5f, 0, 0});
    EXPECT_GT(leftTip.y, 0.05f);
    EXPECT_NEAR(leftTip.y, rightTip.y, 1e-4f);
    EXPECT_NEAR(PosedPiece(piece, up, 1).MultiplyPoint({-0.5f, 0, 0}).y, 0, 1e-4f);

    // The pair in one part: both halves rise together.
    const PartModel* pair = FindPartModel("dragon.wings");
    ASSERT_NE(pair, nullptr);
    float leftY = 0, rightY = 0;
    for (const PartPiece& p : pair->pieces) {
        Vector3 tip = PosedPiece(p, up).MultiplyPoint({p.role == PartRole::WingLeft ? -0.5f : 0.5f, 0, 0});
        (p.role == PartRole::WingLeft ? leftY : rightY) = tip.y;
    }
    EXPECT_GT(leftY, 0.02f);
    EXPECT_NEAR(leftY, rightY, 1e-4f);
}

TEST(Models, EveryUnitPartHasAModelInsideItsBox) {
    for (const char* name :
         {"soldier.body", "sword",       "bow",         "horse",        "tank.hull",     "tank.turret",
          "tower",        "dragon.body", "dragon.wing", "dragon.wings", "dragon.head",   "giant.body",
          "soldier.head", "rifle",       "staff",       "arrow",        "rock",          "fireball",
          "tank.barrel",  "catapult",    "barrel",      "tower.ruin",   "sword.armoured"}) {
        const PartModel* m = FindPartModel(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_FALSE(m->pieces.empty()) << name;
        for (const PartPiece& p : m->pieces) {
            Vector3 c = p.local.translation();
            EXPECT_LE(std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)}), 0.55f) << name;
        }
    }
    EXPECT_EQ(FindPartModel("no.such.part"), nullptr);
    // Silhouettes differ: the giant is broader than the soldier.
    auto width = [](const char* n) {
        float w = 0;
        for (const PartPiece& p : FindPartModel(n)->pieces)
            w = std::max(
                w, std::fabs(p.local.translation().x) + p.local.MultiplyVector({0.5f, 0, 0}).magnitude());
        return w;
    };
    EXPECT_GT(width("giant.body"), width("soldier.body") * 1.1f);
}

}  // namespace
}  // namespace engine
