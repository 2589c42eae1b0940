// The finish of the field's look: effects are round soft sprites that throw no
// shadow, units carry a rim of their team's colour, and thin lines far off
// stay whole instead of breaking into dashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/services/animator.h"
#include "engine/services/services.h"
#include "engine/view/camera.h"
#include "tests/engine/render/scene_fixture.h"
#include "tests/engine/render/shared_window.h"

namespace engine {
namespace {

class LookFinishTest : public SceneTest {
protected:
    static GameObject* Unit(Vector3 at, Color team) {
        GameObject* u = CreateGameObject("Unit");
        u->transform->SetPosition(at);
        auto* body = u->AddComponent<SkinnedMeshRenderer>();
        body->mesh = "soldier.body";
        body->size = {0.6f, 1.2f, 0.4f};
        body->offset = {0, 0.9f, 0};
        body->material.color = team;
        u->AddComponent<Animator>()->Play("Idle");
        return u;
    }
    static GameObject* Effect(const char* mesh, Vector3 at) {
        GameObject* g = CreateGameObject(mesh);
        g->transform->SetPosition(at);
        g->AddComponent<MeshRenderer>()->mesh = mesh;
        return g;
    }
};

// The rim slot holds the colour as linear 8-bit channels plus one.
Color Unpacked(float code) {
    int v = static_cast<int>(code) - 1;
    return {static_cast<float>(v >> 16) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
            static_cast<float>(v & 255) / 255.0f, 1};
}

TEST_F(LookFinishTest, EffectsAreSoftRoundSpritesThatThrowNoShadow) {
    MakeCamera({0, 6, -10}, {0, 1, 0});
    const char* effects[] = {"explosion", "fire", "smoke", "muzzle.flash", "blood", "dust"};
    float x = -5;
    for (const char* e : effects) {
        Effect(e, {x, 1, 0});
        x += 2;
    }
    Engine::Get().Step(1.0f / 60.0f);
    Engine::Get().Step(1.0f / 60.0f);  // the effects a frame old, under way
    SceneRenderer r;
    r.quality = QualityForLevel(5);
    r.CollectScene();
    ASSERT_GT(r.stats().particles, 20);
    // Every sprite is a disc in the blended pass, marked round and soft.
    const auto& discs = r.collected(Primitive::Disc, true);
    ASSERT_FALSE(discs.empty());
    for (const InstanceData& d : discs) EXPECT_GT(d.params[3], 1.0f - 1e-4f) << "a disc drawn hard-edged";
    // Nothing of them in the opaque lists, so nothing in the shadow map, and
    // no flat squares: only the blast's clods stay solid bits, dark earth.
    for (int p = 0; p < static_cast<int>(Primitive::Count); ++p)
        for (const InstanceData& d : r.collected(static_cast<Primitive>(p), false)) {
            EXPECT_EQ(p, static_cast<int>(Primitive::Cube));
            EXPECT_LT(d.color[0], 0.35f) << "a bright opaque particle";
        }
    // Each sprite faces the eye: its disc's normal points at the camera.
    for (const InstanceData& d : discs) {
        Vector3 n = Vector3{d.model[4], d.model[5], d.model[6]}.normalized();
        Vector3 toEye = (Vector3{0, 6, -10} - Vector3{d.model[12], d.model[13], d.model[14]}).normalized();
        EXPECT_GT(Vector3::Dot(n, toEye), 0.99f);
    }
}

TEST_F(LookFinishTest, UnitsCarryARimOfTheirTeamAndSceneryNone) {
    MakeCamera({0, 6, -10}, {0, 1, 0});
    const Color blue{0.2f, 0.4f, 0.95f, 1}, red{0.9f, 0.2f, 0.2f, 1};
    Unit({-1, 0, 0}, blue);
    Unit({1, 0, 0}, red);
    GameObject* rock = CreateGameObject("Rock");
    auto* rr = rock->AddComponent<MeshRenderer>();
    rr->mesh = "cube";
    rr->material.color = {0.5f, 0.5f, 0.5f, 1};
    rock->transform->SetPosition({0, 0.5f, 4});
    Engine::Get().Step(1.0f / 60.0f);
    SceneRenderer r;
    r.quality = QualityForLevel(2);
    r.CollectScene();
    int blueRims = 0, redRims = 0, bare = 0;
    for (const InstanceData& d : r.collected(Primitive::Cube, false)) {
        if (d.params[2] < 0.5f) {
            ++bare;
            continue;
        }
        Color c = Unpacked(d.params[2]);
        float x = d.model[12];
        const Color& team = x < 0 ? blue : red;
        // Linear in the slot: back to display colour for the comparison.
        EXPECT_NEAR(std::pow(c.r, 1 / 2.2f), team.r, 0.03f);
        EXPECT_NEAR(std::pow(c.g, 1 / 2.2f), team.g, 0.03f);
        EXPECT_NEAR(std::pow(c.b, 1 / 2.2f), team.b, 0.03f);
        (x < 0 ? blueRims : redRims) += 1;
    }
    // Every piece of both soldiers (own-coloured belts and legs too), and
    // the rock bare.
    EXPECT_GE(blueRims, 5);
    EXPECT_EQ(blueRims, redRims);
    EXPECT_EQ(bare, 1);
}

TEST_F(LookFinishTest, AThinLineFarOffStaysWhole) {
    std::string error;
    WindowFrontend* window = SharedWindow(&error);
    if (!window) GTEST_SKIP() << "no GL context here: " << error;
    // A placement-grid line, five centimetres wide, 60 to 100 m away and
    // seen from low down: well under a pixel across.
    Camera* cam = MakeCamera({0, 6, -20}, {0, 0, 60});
    GameObject* g = CreateGameObject("Line");
    auto* line = g->AddComponent<LineRenderer>();
    const Vector3 a{-30, 0.05f, 80}, b{30, 0.05f, 80};
    line->SetPosition(0, a);
    line->SetPosition(1, b);
    line->startColor = line->endColor = {1, 0.1f, 0.9f, 1};
    line->startWidth = line->endWidth = 0.05f;
    Engine::Get().Step(1.0f / 60.0f);
    int w = 0, h = 0;
    auto px = window->DrawAndRead(&w, &h);
    ASSERT_GT(w, 0);
    ViewSetup v = SceneRenderer::ViewOf(*cam, w, h);
    Mat4 vp = v.proj * v.view;
    auto toPixel = [&](Vector3 p, int* x, int* y) {
        float cx = vp.at(0, 0) * p.x + vp.at(0, 1) * p.y + vp.at(0, 2) * p.z + vp.at(0, 3);
        float cy = vp.at(1, 0) * p.x + vp.at(1, 1) * p.y + vp.at(1, 2) * p.z + vp.at(1, 3);
        float cw = vp.at(3, 0) * p.x + vp.at(3, 1) * p.y + vp.at(3, 2) * p.z + vp.at(3, 3);
        *x = static_cast<int>((cx / cw * 0.5f + 0.5f) * static_cast<float>(w));
        *y = static_cast<int>((0.5f - cy / cw * 0.5f) * static_cast<float>(h));
    };
    // Along the line, column by column, some pixel within a row of where it
    // projects shows its magenta through the grass.
    int columns = 0, gaps = 0;
    for (int i = 2; i <= 198; ++i) {  // short of the ends, where it stops
        Vector3 p = a + (b - a) * (static_cast<float>(i) / 200.0f);
        int x, y;
        toPixel(p, &x, &y);
        if (x < 1 || x >= w - 1 || y < 2 || y >= h - 2) continue;
        ++columns;
        bool seen = false;
        for (int dy = -2; dy <= 2 && !seen; ++dy) {
            size_t k = (static_cast<size_t>(y + dy) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            seen = px[k] > px[k + 1] + 40 && px[k + 2] > px[k + 1] + 30;
        }
        gaps += seen ? 0 : 1;
    }
    ASSERT_GT(columns, 100);
    EXPECT_EQ(gaps, 0) << gaps << " of " << columns << " places along the line show no line";
}

}  // namespace
}  // namespace engine
