// The scene walk shared out over threads gives the frame a single thread
// gives: the same instances in the same order (so the same picture), with
// walking, struck, dying and hurt units, far and near ones, units in team
// folders and on their own, over many frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/render_registry.h"
#include "engine/core/renderer.h"
#include "engine/core/time.h"
#include "engine/render/scene_renderer.h"
#include "engine/services/animator.h"
#include "engine/services/services.h"
#include "engine/view/camera.h"
#include "tests/engine/render/scene_fixture.h"
#include "tests/engine/render/shared_window.h"

namespace engine {
namespace {

class ParallelWalkTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        threadsBefore = Parallel::ThreadCount();
        RenderRegistry::SetHealthReader([](const GameObject& g, float* health, Color* tint) {
            // Every third unit loses health as the frames go by.
            if (g.name.rfind("Unit", 0) != 0) return false;
            int id = std::atoi(g.name.c_str() + 4);
            *health = id % 3 == 0 ? 100.0f - static_cast<float>(Time::frameCount() % 50) : 100.0f;
            *tint = {1, 0, 1, 1};
            return true;
        });
    }
    void TearDown() override {
        RenderRegistry::SetHealthReader(nullptr);
        Parallel::SetThreadCount(threadsBefore);
        SceneTest::TearDown();
    }
    // Two armies in team folders, a few units on their own, spread from near
    // the camera to far beyond the detail distance.
    void BuildArmies(int perTeam) {
        GameObject* cam = CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform->SetPosition({0, 20, -30});
        cam->transform->LookAt(Vector3{0, 0, 20});
        cam->AddComponent<Camera>();
        const char* states[] = {"Idle", "Run", "Attack", "Damage", "Death"};
        int n = 0;
        for (int team = 0; team < 3; ++team) {
            GameObject* folder = team < 2 ? CreateGameObject(team == 0 ? "TeamA" : "TeamB") : nullptr;
            int count = team < 2 ? perTeam : 7;
            for (int i = 0; i < count; ++i, ++n) {
                GameObject* u =
                    CreateGameObject("Unit" + std::to_string(n), folder ? folder->transform : nullptr);
                u->transform->SetPosition({static_cast<float>(i % 20) * 2.0f - 20, 0,
                                           static_cast<float>(i / 20) * 6.0f + team * 2.0f});
                auto* body = u->AddComponent<SkinnedMeshRenderer>();
                body->mesh = "soldier.body";
                body->size = {0.8f, 1.8f, 0.6f};
                body->offset = {0, 0.9f, 0};
                body->material.color = team == 0 ? Color{0.1f, 0.3f, 0.9f, 1} : Color{0.9f, 0.2f, 0.1f, 1};
                auto* head = u->AddComponent<SkinnedMeshRenderer>();
                head->mesh = n % 11 == 0 ? "no.such.part" : "soldier.head";
                head->size = {0.4f, 0.4f, 0.4f};
                head->offset = {0, 2.0f, 0};
                GameObject* w = CreateGameObject("Sword", u->transform);
                w->transform->SetLocalPosition({0.45f, 1.0f, 0.2f});
                w->AddComponent<MeshRenderer>()->mesh = "sword";
                auto* a = u->AddComponent<Animator>();
                for (const char* s : states) a->AddState(s, 0.8f, Animator::End::Loop);
                a->Play(states[n % 5]);
                units.push_back(u);
            }
        }
    }
    void StepAll(int frame, bool move = true) {
        // Runners move, so their strides advance.
        for (size_t i = 0; i < units.size(); ++i)
            if (move && i % 5 == 1)
                units[i]->transform->Translate({0, 0, frame % 40 < 20 ? 0.05f : -0.05f}, Space::Self);
        Engine::Get().Step(1.0f / 60.0f);
    }
    static std::string Frame(const SceneRenderer& r) {
        std::string bytes;
        for (int p = 0; p < static_cast<int>(Primitive::Count); ++p)
            for (bool transparent : {false, true}) {
                const auto& list = r.collected(static_cast<Primitive>(p), transparent);
                bytes.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(InstanceData));
                bytes += '|';
            }
        return bytes + std::to_string(r.collectedInstances());
    }

    int threadsBefore = 1;
    std::vector<GameObject*> units;
};

TEST_F(ParallelWalkTest, ManyThreadsCollectWhatOneCollects) {
    BuildArmies(300);
    // A detail distance of 1e9 is beyond the reach of any unit here, while 1 is less than the
    // camera's own height of 20 above them.
    struct Case {
        float lodDistance;
        bool healthBars;
    } cases[] = {{1e9f, false}, {30.0f, true}, {1.0f, true}};
    for (const Case& c : cases) {
        // Each thread count has its own renderer, because a stride goes on from one collection to
        // the next and a second walk by the same renderer would not start from the same state.
        SceneRenderer one, many;
        for (SceneRenderer* r : {&one, &many}) {
            // The whole quality is assigned first, as it would otherwise overwrite the detail
            // distance of the case.
            r->quality = QualityForLevel(0);
            r->quality.lodDistance = c.lodDistance;
            r->healthBars = c.healthBars;
        }
        for (int frame = 0; frame < 30; ++frame) {
            StepAll(frame);
            Parallel::SetThreadCount(1);
            one.CollectScene();
            Parallel::SetThreadCount(4);
            many.CollectScene();
            // Two empty frames would compare equal, so the crowd must really have been collected.
            ASSERT_GT(one.collectedInstances(), 300);
            ASSERT_EQ(Frame(one), Frame(many)) << "frame " << frame << ", detail distance " << c.lodDistance;
        }
    }
}

TEST_F(ParallelWalkTest, ThePictureIsTheSameWithOneThreadAndMany) {
    std::string error;
    // Drawing needs a GL context; without one the test is skipped with the reason, before any
    // units are built.
    WindowFrontend* window = SharedWindow(&error);
    if (!window) GTEST_SKIP() << "no GL context here: " << error;
    BuildArmies(200);
    // Nobody moves: a runner's stride would go on between the two draws.
    for (int frame = 0; frame < 5; ++frame) StepAll(frame, false);
    int w = 0, h = 0;
    Parallel::SetThreadCount(1);
    std::vector<unsigned char> single = window->DrawAndRead(&w, &h);
    // The same frame again, the walk shared out over four threads.
    Parallel::SetThreadCount(4);
    // No step comes between the two draws, so the thread count is the only thing the test changes,
    // and the pixels must match exactly.
    std::vector<unsigned char> shared = window->DrawAndRead(&w, &h);
    ASSERT_EQ(single.size(), shared.size());
    EXPECT_TRUE(single == shared);
}

}  // namespace
}  // namespace engine
