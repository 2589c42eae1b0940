// What the scene walk makes of motion, without a GL context: legs keep pace
// with the ground a unit covers (a unit held in place does not tread the
// air), a struck unit flashes briefly, and a blast throws debris that falls
// back to the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/services/animator.h"
#include "engine/services/services.h"

namespace engine {
namespace {

// Runs one scene object per test through the engine at 60 steps a second and judges motion by the
// cube instances the renderer collects. PoseOf steps the engine first and collects second, so
// whatever is read afterwards belongs to the newest step. One renderer serves a whole test, so
// successive collections show change over time, and gtest builds a new fixture, renderer included,
// for each test.
class MotionLookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallServices(); }
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
    }
    void TearDown() override { Engine::Get().Reset(); }
    static GameObject* Soldier(const char* state) {
        GameObject* u = CreateGameObject("Soldier");
        auto* body = u->AddComponent<SkinnedMeshRenderer>();
        body->mesh = "soldier.body";
        body->size = {0.6f, 1.2f, 0.4f};
        body->offset = {0, 0.9f, 0};
        auto* a = u->AddComponent<Animator>();
        // The states loop, so the one being played does not run out after its one second while a
        // test keeps stepping.
        for (const char* s : {"Idle", "Run", "Damage"}) a->AddState(s, 1.0f, Animator::End::Loop);
        a->Play(state);
        return u;
    }
    // The soldier's cube pieces, relative to its root: the pose alone.
    std::vector<float> PoseOf(GameObject* u) {
        Engine::Get().Step(1.0f / 60.0f);
        renderer.CollectScene();
        std::vector<float> out;
        Vector3 root = u->transform->position();
        for (const InstanceData& d : renderer.collected(Primitive::Cube, false)) {
            // The first twelve matrix values go in as they are, while the translation in 12 to 14
            // loses the root's position, so walking forward does not by itself count as a change
            // of pose. Each cube adds 15 floats.
            for (int i = 0; i < 12; ++i) out.push_back(d.model[i]);
            out.push_back(d.model[12] - root.x);
            out.push_back(d.model[13] - root.y);
            out.push_back(d.model[14] - root.z);
        }
        return out;
    }
    // Gives the largest single difference, not a sum, over the length both lists share; an empty
    // list gives 0.
    static float Diff(const std::vector<float>& a, const std::vector<float>& b) {
        float d = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
        return d;
    }
    SceneRenderer renderer;
};

TEST_F(MotionLookTest, LegsMoveWithTheGroundCoveredNotTheClock) {
    GameObject* u = Soldier("Run");
    PoseOf(u);
    // Held in place while "running": after the first frame the pose stands still.
    PoseOf(u);
    std::vector<float> a = PoseOf(u);
    for (int i = 0; i < 20; ++i) PoseOf(u);
    EXPECT_LT(Diff(a, PoseOf(u)), 0.02f) << "a unit that does not move should not tread the air";
    // Moving, the legs swing.
    auto walk = [&](int frames) {
        std::vector<float> p;
        for (int i = 0; i < frames; ++i) {
            // Moving before the step lets the collection see the new ground: 0.05 units a frame,
            // or 3 units a second.
            u->transform->Translate({0, 0, 0.05f});
            p = PoseOf(u);
        }
        return p;
    };
    std::vector<float> start = walk(1);
    // Only the last of these nine poses is kept, 0.45 units further on than the start pose.
    std::vector<float> moving = walk(9);
    EXPECT_GT(Diff(start, moving), 0.05f) << "legs swing while covering ground";
}

TEST_F(MotionLookTest, AStruckUnitFlashesBriefly) {
    GameObject* u = Soldier("Idle");
    PoseOf(u);
    // Reads the instances left by the last PoseOf and collects nothing itself, so a PoseOf must
    // come between a state change and this call.
    auto flash = [&] {
        float f = 0;
        for (const InstanceData& d : renderer.collected(Primitive::Cube, false)) f = std::max(f, d.params[1]);
        return f;
    };
    EXPECT_FLOAT_EQ(flash(), 0.0f);
    u->GetComponent<Animator>()->Play("Damage");
    PoseOf(u);
    EXPECT_GT(flash(), 0.5f);
    // With the frame above this makes 16 frames, about 0.27 seconds. The one-second Damage state
    // is still playing, so the flash has to end by itself.
    for (int i = 0; i < 15; ++i) PoseOf(u);
    EXPECT_FLOAT_EQ(flash(), 0.0f) << "the flash is over within a quarter second";
}

TEST_F(MotionLookTest, ABlastThrowsDebrisThatFallsBackDown) {
    GameObject* blast = CreateGameObject("Explosion");
    blast->transform->SetPosition({0, 1.5f, 0});
    blast->AddComponent<MeshRenderer>()->mesh = "explosion";
    // Debris is told from other cubes by red and blue within 0.08 of the given colour; green is
    // not compared. With no match the result is -1e9, which fails the height and ground checks
    // instead of passing them on an empty list.
    auto highest = [&](Color dark) {
        float top = -1e9f;
        int n = 0;
        for (const InstanceData& d : renderer.collected(Primitive::Cube, false))
            if (std::fabs(d.color[0] - dark.r) < 0.08f && std::fabs(d.color[2] - dark.b) < 0.08f) {
                top = std::max(top, d.model[13]);
                ++n;
            }
        return n ? top : -1e9f;
    };
    const Color debris{0.28f, 0.22f, 0.17f, 1};
    for (int i = 0; i < 20; ++i) {
        Engine::Get().Step(1.0f / 60.0f);
        renderer.CollectScene();
    }
    float early = highest(debris);
    EXPECT_GT(early, 1.5f) << "debris is thrown up";
    // These 50 frames bring the total to 70, about 1.17 seconds, and some debris must still be
    // drawn then.
    for (int i = 0; i < 50; ++i) {
        Engine::Get().Step(1.0f / 60.0f);
        renderer.CollectScene();
    }
    float late = highest(debris);
    EXPECT_LT(late, early) << "and falls back";
    EXPECT_GE(late, 0.0f) << "never below the ground";
}

}  // namespace
}  // namespace engine
