// Motion that reads as fighting: a blow peaks on the frame the hit lands, a
// resting unit breathes (each at its own time), a walking unit's planted foot
// keeps still on the ground whatever its size and speed, a struck unit jolts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/render/meshes.h"
#include "engine/render/pose.h"
#include "engine/render/scene_renderer.h"
#include "engine/services/animator.h"
#include "engine/services/services.h"

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Samples a pose value every frame through a run of blows landing at `blows`
// (seconds); the clock is what the animator knows at that frame.
struct BlowRun {
    std::vector<float> times, values;
};

BlowRun SampleBlows(const std::vector<float>& blows, StrikeStyle style,
                    const std::function<float(const Pose&)>& value) {
    BlowRun run;
    MotionInput in;
    in.kind = MotionKind::Attack;
    in.body.style = style;
    for (int f = 0; f * kFrame < blows.back() + 1.0f; ++f) {
        float t = f * kFrame;
        float last = NAN, next = NAN;
        for (float b : blows) {
            // A blow counts as landed from its own frame on.
            if (b <= t + 1e-4f)
                last = b;
            else if (std::isnan(next))
                next = b;
        }
        in.blow = {};
        if (!std::isnan(last)) in.blow.since = t - last;
        if (!std::isnan(next)) in.blow.until = next - t;
        if (!std::isnan(last) && !std::isnan(next)) in.blow.interval = next - last;
        run.times.push_back(t);
        run.values.push_back(value(PoseFor(in)));
    }
    return run;
}

// The time of the largest value within half an interval either side of `at`.
float PeakNear(const BlowRun& run, float at, float halfWindow) {
    float best = -1e9f, when = -1;
    for (size_t i = 0; i < run.times.size(); ++i) {
        if (std::fabs(run.times[i] - at) > halfWindow) continue;
        if (run.values[i] > best + 1e-6f) {
            best = run.values[i];
            when = run.times[i];
        }
    }
    return when;
}

TEST(BlowTiming, TheBlowPeaksOnTheFrameItLandsForEveryWeapon) {
    // Blows on frame times, with intervals from short to long: 1, 1.5, 2.5, 4 s.
    const std::vector<float> blows = {60 * kFrame, 120 * kFrame, 210 * kFrame, 360 * kFrame, 600 * kFrame};
    struct Case {
        const char* what;
        StrikeStyle style;
        std::function<float(const Pose&)> value;
    } cases[] = {
        {"sword swung down", StrikeStyle::Swing, [](const Pose& p) { return p.strike; }},
        {"spear thrust", StrikeStyle::Thrust, [](const Pose& p) { return p.thrust; }},
        {"sling whipped over", StrikeStyle::Throw, [](const Pose& p) { return -p.weaponSwing; }},
        {"bow released", StrikeStyle::Draw, [](const Pose& p) { return p.recoil; }},
        {"gun recoil", StrikeStyle::Shoot, [](const Pose& p) { return p.recoil; }},
        {"catapult kick", StrikeStyle::Engine, [](const Pose& p) { return p.recoil; }},
        {"dragon lunge", StrikeStyle::Bite, [](const Pose& p) { return p.thrust; }},
    };
    for (const Case& c : cases) {
        BlowRun run = SampleBlows(blows, c.style, c.value);
        for (size_t k = 1; k < blows.size(); ++k) {
            float half = 0.5f * (blows[k] - blows[k - 1]);
            EXPECT_NEAR(PeakNear(run, blows[k], half), blows[k], kFrame + 1e-4f) << c.what << " blow " << k;
        }
    }
}

TEST(BlowTiming, WindsUpBeforeFollowsThroughAfterAndRestsBetween) {
    const std::vector<float> blows = {1.0f, 5.0f};
    auto at = [&](StrikeStyle style, float t) {
        MotionInput in;
        in.kind = MotionKind::Attack;
        in.body.style = style;
        in.blow.since = t >= 1.0f ? t - 1.0f : NAN;
        in.blow.until = t < 5.0f ? 5.0f - t : NAN;
        in.blow.interval = 4.0f;
        return PoseFor(in);
    };
    // The sword is raised high behind the head, then comes down in one sweep
    // onto the foe in front as the blow lands.
    EXPECT_LT(at(StrikeStyle::Swing, 4.85f).weaponSwing, -150.0f);
    float prev = -1e9f;
    for (float t = 4.87f; t < 5.0f; t += kFrame) {
        float a = at(StrikeStyle::Swing, t).weaponSwing;
        EXPECT_GT(a, prev) << t;
        prev = a;
    }
    float impact = at(StrikeStyle::Swing, 5.0f).weaponSwing;
    EXPECT_GT(impact, -80.0f) << "the arm is below the horizontal";
    EXPECT_LT(impact, -20.0f) << "and reaches forward";
    // It comes back to guard, and waits there through a long pause.
    EXPECT_GT(at(StrikeStyle::Swing, 1.1f).strike, 0.2f);
    for (float t : {2.0f, 3.0f, 4.0f}) EXPECT_FLOAT_EQ(at(StrikeStyle::Swing, t).strike, 0.0f) << t;
    // A bow is drawn fully just before it looses, and let go at the blow.
    EXPECT_GT(at(StrikeStyle::Draw, 5.0f - 2 * kFrame).draw, 0.9f);
    EXPECT_FLOAT_EQ(at(StrikeStyle::Draw, 5.0f).draw, 0.0f);
    // A blow that never came (the unit turned away) is not held for ever.
    MotionInput late;
    late.kind = MotionKind::Attack;
    late.body.style = StrikeStyle::Swing;
    late.blow.until = -1.0f;
    EXPECT_FLOAT_EQ(PoseFor(late).strike, 0.0f);
}

TEST(Breathing, MovesStaysSmallAndBigBodiesBreatheSlowerAndDeeper) {
    auto sample = [](BodyShape body, float phase, float seconds, int* crossings) {
        float lo = 1e9f, hi = -1e9f, prev = 0;
        *crossings = 0;
        for (float t = 0; t < seconds; t += kFrame) {
            MotionInput in;
            in.stateTime = t;
            in.phase = phase;
            in.body = body;
            Pose p = PoseFor(in);
            float top = RootPose(p).MultiplyPoint({0, body.height, 0}).y - body.height;
            EXPECT_LT(std::fabs(p.headNod), 5.0f);
            EXPECT_LT(std::fabs(p.armSwing), 5.0f);
            EXPECT_EQ(p.legSwing, 0.0f) << "breathing moves no feet";
            float mid = 0.5f * (lo + hi);
            if (t > 0 && (top - mid) * (prev - mid) < 0) ++*crossings;
            prev = top;
            lo = std::min(lo, top);
            hi = std::max(hi, top);
        }
        return hi - lo;
    };
    BodyShape man;
    BodyShape elephant;
    elephant.height = 4.2f;
    elephant.legLength = 1.2f;
    elephant.fourLegged = true;
    int manCross = 0, bigCross = 0;
    float manRise = sample(man, 0, 20, &manCross);
    float bigRise = sample(elephant, 0, 20, &bigCross);
    EXPECT_GT(manRise, 0.01f) << "the chest rises";
    EXPECT_LT(manRise, 0.05f) << "but only a little";
    EXPECT_GT(bigRise, manRise * 1.5f);
    EXPECT_LT(bigRise, 0.12f);
    EXPECT_LT(bigCross, manCross) << "a mount breathes slower than its rider";
    BodyShape tank;  // measured with no legs: a hull on wheels
    tank.legLength = 0;
    int tankCross = 0;
    EXPECT_FLOAT_EQ(sample(tank, 0, 5, &tankCross), 0.0f) << "a machine does not breathe";
}

TEST(Breathing, UnitsDoNotBreatheInLockstep) {
    // Phases as the renderer gives them to twenty neighbouring units.
    std::vector<float> chest;
    for (int id = 0; id < 20; ++id) {
        MotionInput in;
        in.stateTime = 7.0f;
        in.phase = static_cast<float>(id % 97) * 0.137f;
        chest.push_back(PoseFor(in).breath);
    }
    float lo = *std::min_element(chest.begin(), chest.end());
    float hi = *std::max_element(chest.begin(), chest.end());
    EXPECT_GT(hi - lo, 0.008f);
    EXPECT_NE(chest[0], chest[1]);
}

// A unit of one kind: its carrying part as its template places it.
struct Kind {
    const char* what;
    const char* mesh;
    Vector3 size;
    float offsetY;
    float speed;  // ground speed, units per second
};

class FeetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
    }
    void TearDown() override { Engine::Get().Reset(); }
};

TEST_F(FeetTest, PlantedFeetKeepStillAtTheSpeedsUnitsMove) {
    const Kind kinds[] = {
        {"swordsman", "soldier.body", {0.6f, 1.2f, 0.4f}, 0.9f, 2.0f},
        {"scout's horse", "horse", {0.7f, 1.3f, 1.8f}, 0.65f, 3.5f},
        {"knight's horse", "horse", {0.8f, 1.4f, 2.0f}, 0.7f, 1.8f},
        {"war elephant", "elephant", {2.0f, 2.8f, 3.4f}, 1.4f, 2.0f},
        {"camel", "camel", {0.8f, 1.9f, 2.0f}, 0.95f, 3.0f},
        {"giant", "giant.body", {1.4f, 3.2f, 1.0f}, 1.8f, 1.5f},
        {"ogre", "ogre.body", {1.6f, 2.8f, 1.2f}, 1.5f, 1.6f},
        {"fast runner", "soldier.body", {0.6f, 1.2f, 0.4f}, 0.9f, 4.5f},
    };
    for (const Kind& k : kinds) {
        const PartModel* model = FindPartModel(k.mesh);
        ASSERT_NE(model, nullptr) << k.mesh;
        GameObject* u = CreateGameObject("Unit");
        auto* r = u->AddComponent<SkinnedMeshRenderer>();
        r->mesh = k.mesh;
        r->size = k.size;
        r->offset = {0, k.offsetY, 0};
        BodyShape body = MeasureBody(u);
        ASSERT_GT(body.legLength, 0.1f) << k.what;
        Mat4 part = Mat4::TRS(r->offset, Quaternion::identity(), r->size);

        // Walk as the renderer does: the cycle follows the ground covered.
        float cycle = 0, z = 0;
        float slip = 0, ground = 0, sink = 0;
        std::vector<Vector3> prevFeet;
        for (int f = 0; f < 240; ++f) {
            MotionInput in;
            in.kind = MotionKind::Walk;
            in.speed = k.speed;
            in.cycle = cycle;
            in.body = body;
            Pose p = PoseFor(in);
            Mat4 root = Mat4::Translate({0, 0, z}) * RootPose(p);
            std::vector<Vector3> feet;
            for (const PartPiece& piece : model->pieces)
                if (piece.role == PartRole::LegLeft || piece.role == PartRole::LegRight)
                    feet.push_back(
                        (root * part * PosedPiece(piece, p, 1, k.size)).MultiplyPoint({0, -0.5f, 0}));
            if (!prevFeet.empty()) {
                // The lowest foot carries the body: it must not skate.
                size_t low = 0;
                for (size_t i = 1; i < feet.size(); ++i)
                    if (feet[i].y < feet[low].y) low = i;
                slip += std::fabs(feet[low].z - prevFeet[low].z);
                ground += k.speed * kFrame;
                sink = std::max(sink, std::fabs(feet[low].y - body.footHeight));
            }
            prevFeet = feet;
            float step = k.speed * kFrame;
            z += step;
            cycle += step / StrideLength(body, k.speed);
        }
        EXPECT_LT(slip, 0.12f * ground) << k.what << ": the planted foot slides";
        EXPECT_LT(sink, 0.08f * body.legLength + 0.02f) << k.what << ": the feet leave the ground";
        Object::Destroy(u);
    }
}

TEST_F(FeetTest, StridesGrowWithSpeedAndARiderSitsStill) {
    BodyShape man;
    EXPECT_GT(StrideLength(man, 4.0f), StrideLength(man, 1.0f) * 1.4f);
    // A rider's legs end high above its mount's hooves.
    GameObject* u = CreateGameObject("Knight");
    auto* horse = u->AddComponent<SkinnedMeshRenderer>();
    horse->mesh = "horse";
    horse->size = {0.8f, 1.4f, 2.0f};
    horse->offset = {0, 0.7f, 0};
    auto* rider = u->AddComponent<SkinnedMeshRenderer>();
    rider->mesh = "soldier.body";
    rider->size = {0.6f, 1.0f, 0.4f};
    rider->offset = {0, 1.8f, 0};
    auto* sword = u->AddComponent<MeshRenderer>();
    sword->mesh = "sword";
    BodyShape body = MeasureBody(u);
    EXPECT_TRUE(body.fourLegged);
    EXPECT_TRUE(body.hasShoulder);
    EXPECT_EQ(body.style, StrikeStyle::Swing);
    MotionInput in;
    in.kind = MotionKind::Walk;
    in.speed = 3;
    in.body = body;
    Pose p = PoseFor(in);
    EXPECT_TRUE(Rides(*FindPartModel("soldier.body"), 1.8f, 1.0f, p));
    EXPECT_FALSE(Rides(*FindPartModel("horse"), 0.7f, 1.4f, p));
    Object::Destroy(u);
}

TEST_F(FeetTest, TurningOnTheSpotStepsRoundThenStands) {
    InstallServices();
    GameObject* u = CreateGameObject("Soldier");
    auto* body = u->AddComponent<SkinnedMeshRenderer>();
    body->mesh = "soldier.body";
    body->size = {0.6f, 1.2f, 0.4f};
    body->offset = {0, 0.9f, 0};
    u->AddComponent<Animator>()->AddState("Idle", 1.0f, Animator::End::Loop);
    SceneRenderer renderer;
    // The lowest cube corner's spread across the feet, relative to the root:
    // what changes when the legs move.
    auto legs = [&] {
        Engine::Get().Step(kFrame);
        renderer.CollectScene();
        std::vector<float> out;
        Quaternion back = Quaternion::Inverse(u->transform->rotation());
        for (const InstanceData& d : renderer.collected(Primitive::Cube, false)) {
            Vector3 at = back * (Vector3{d.model[12], d.model[13], d.model[14]} - u->transform->position());
            if (at.y < 0.7f) out.push_back(at.z);
        }
        return out;
    };
    auto spread = [](const std::vector<float>& z) {
        return z.empty() ? 0.0f
                         : *std::max_element(z.begin(), z.end()) - *std::min_element(z.begin(), z.end());
    };
    for (int i = 0; i < 3; ++i) legs();
    float standing = spread(legs());
    // Snapped round to face a foe, as the attack's turn does in one tick.
    u->transform->SetRotation(Quaternion::Euler(0, 90, 0));
    float widest = 0;
    for (int i = 0; i < 12; ++i) widest = std::max(widest, spread(legs()));
    EXPECT_GT(widest, standing + 0.05f) << "the feet step round";
    for (int i = 0; i < 90; ++i) legs();
    EXPECT_NEAR(spread(legs()), standing, 0.02f) << "and then it stands again";

    // The steps owed for a turn are paid out at a walking pace, not at once.
    BodyShape man;
    float owed = 0;
    float first = TurnStep(90, kFrame, man, owed);
    EXPECT_GT(first, 0.0f);
    EXPECT_GT(owed, first * 5) << "a quarter turn takes several frames of steps";
    Object::Destroy(u);
}

TEST(Flinch, AHitJoltsAtOnceAndIsOverWithinTheState) {
    auto lean = [](float t) {
        MotionInput in;
        in.kind = MotionKind::Damage;
        in.stateTime = t;
        return PoseFor(in).lean;
    };
    EXPECT_LT(lean(0.05f), -15.0f) << "thrown back within three frames";
    EXPECT_GT(lean(0.4f), -2.0f) << "upright again as the state ends";
    EXPECT_LT(lean(0.05f), lean(0.2f));
}

}  // namespace
}  // namespace engine
