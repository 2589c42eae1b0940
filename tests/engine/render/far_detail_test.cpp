// Distant units drawn as one merged coarse mesh per part: the same unit in
// the same colours where it stands as when drawn piece by piece (a fault in
// the per-vertex paint turns them black, white or team-less), and a model
// table replaced mid-run is drawn from the new table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/render_registry.h"
#include "engine/core/renderer.h"
#include "engine/render/meshes.h"
#include "engine/render/scene_renderer.h"
#include "engine/services/animator.h"
#include "engine/services/services.h"
#include "engine/view/camera.h"
#include "tests/engine/render/scene_fixture.h"
#include "tests/engine/render/shared_window.h"

namespace engine {
namespace {

class FarDetailTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ResetPartModels();
        // A soldier-like model: team-coloured torso, dark own-coloured legs,
        // trim half way between.
        PartModelBuilder b("test.trooper");
        b.Add(Primitive::Cube, {0, 0.2f, 0}, {0.6f, 0.6f, 0.4f});
        b.Add(Primitive::Cube, {0, -0.3f, 0}, {0.5f, 0.4f, 0.35f}, Paint::Own, {0.1f, 0.1f, 0.1f, 1});
        b.Add(Primitive::Sphere, {0, 0.45f, 0}, {0.45f, 0.3f, 0.45f}, Paint::Mix, {1, 1, 0, 1});
        ASSERT_TRUE(RegisterPartModel(b.model));
    }
    void TearDown() override {
        SceneTest::TearDown();
        ResetPartModels();
    }
    static GameObject* Trooper(Vector3 at, Color team) {
        GameObject* u = CreateGameObject("Trooper");
        u->transform->SetPosition(at);
        auto* r = u->AddComponent<MeshRenderer>();
        r->mesh = "test.trooper";
        r->size = {1.2f, 2.4f, 1.2f};
        r->offset = {0, 1.2f, 0};
        r->material.color = team;
        u->AddComponent<Animator>()->Play("Idle");
        return u;
    }
    static RenderQuality Far(bool merged) {
        RenderQuality q = QualityForLevel(0);
        q.lodDistance = 1.0f;  // everything counts as distant
        q.mergedFar = merged;
        return q;
    }
};

TEST_F(FarDetailTest, ADistantUnitIsOneInstancePerPartPlusItsBlob) {
    Trooper({0, 0, 0}, {0.9f, 0.1f, 0.1f, 1});
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform->SetPosition({0, 20, -40});
    cam->AddComponent<Camera>();
    Engine::Get().Step(1.0f / 60.0f);
    SceneRenderer r;
    r.quality = Far(false);
    r.CollectScene();
    int perPiece = r.collectedInstances();
    r.quality = Far(true);
    r.CollectScene();
    EXPECT_EQ(r.collectedInstances(), 2);  // the part and its blob shadow
    EXPECT_GT(perPiece, 2);
    EXPECT_EQ(r.collected(Primitive::Cube, false).size(), 0u);
}

// Draws the view into an off-screen target and reads it back.
std::vector<unsigned char> DrawView(SceneRenderer& scene, const RenderQuality& q, int w, int h) {
    scene.quality = q;
    scene.CollectScene();
    RenderTarget target;
    if (!target.Ensure(w, h)) return {};
    ViewSetup v = SceneRenderer::ViewOf(*Camera::main(), w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    scene.DrawCollected(v, true);
    glFinish();
    auto px = ReadPixelsTopDown(0, 0, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return px;
}

struct Tally {
    int count = 0;
    float r = 0, g = 0, b = 0;
};

// Pixels that differ from the empty field's: the unit and its shadow.
Tally UnitPixels(const std::vector<unsigned char>& px, const std::vector<unsigned char>& empty) {
    Tally t;
    for (size_t i = 0; i + 3 < px.size() && i + 3 < empty.size(); i += 4) {
        int d = std::abs(px[i] - empty[i]) + std::abs(px[i + 1] - empty[i + 1]) +
                std::abs(px[i + 2] - empty[i + 2]);
        if (d < 40) continue;
        ++t.count;
        t.r += px[i];
        t.g += px[i + 1];
        t.b += px[i + 2];
    }
    if (t.count) {
        t.r /= static_cast<float>(t.count);
        t.g /= static_cast<float>(t.count);
        t.b /= static_cast<float>(t.count);
    }
    return t;
}

TEST_F(FarDetailTest, MergedDistantUnitsCoverTheSamePixelsInTheSameColours) {
    std::string error;
    WindowFrontend* window = SharedWindow(&error);
    if (!window) GTEST_SKIP() << "no GL context here: " << error;
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform->SetPosition({0, 6, -14});
    cam->transform->LookAt(Vector3{0, 1.2f, 0});
    cam->AddComponent<Camera>();
    SceneRenderer& scene = window->scene();
    const int w = 320, h = 180;
    Engine::Get().Step(1.0f / 60.0f);
    auto empty = DrawView(scene, Far(true), w, h);
    ASSERT_FALSE(empty.empty());
    struct Case {
        Color team;
    } cases[] = {{{0.9f, 0.1f, 0.1f, 1}}, {{0.1f, 0.3f, 0.95f, 1}}};
    for (const Case& c : cases) {
        GameObject* u = Trooper({0, 0, 0}, c.team);
        Engine::Get().Step(1.0f / 60.0f);
        Tally piece = UnitPixels(DrawView(scene, Far(false), w, h), empty);
        Tally merged = UnitPixels(DrawView(scene, Far(true), w, h), empty);
        ASSERT_GT(piece.count, 100);
        // Coarser spheres change the outline a little, not the unit.
        EXPECT_NEAR(merged.count, piece.count, piece.count * 0.15f);
        EXPECT_NEAR(merged.r, piece.r, 12.0f);
        EXPECT_NEAR(merged.g, piece.g, 12.0f);
        EXPECT_NEAR(merged.b, piece.b, 12.0f);
        Object::Destroy(u);
        Engine::Get().Step(1.0f / 60.0f);
    }
}

TEST_F(FarDetailTest, AReplacedModelTableIsDrawnFromTheNewModels) {
    // With no camera the distance is taken from the origin.
    Trooper({0, 0, 30}, {0.9f, 0.1f, 0.1f, 1});
    Engine::Get().Step(1.0f / 60.0f);
    SceneRenderer r;
    r.quality = Far(true);
    r.CollectScene();
    ASSERT_EQ(r.collectedInstances(), 2);
    // The same name now a single cube: the old merged mesh must not linger
    // (its model pointer dangles after the table changes).
    ResetPartModels();
    PartModelBuilder b("test.trooper");
    b.Add(Primitive::Cube, {}, {1, 1, 1});
    ASSERT_TRUE(RegisterPartModel(b.model));
    r.CollectScene();
    EXPECT_EQ(r.collectedInstances(), 2);
    r.quality = Far(false);
    r.CollectScene();
    EXPECT_EQ(r.collected(Primitive::Cube, false).size(), 1u);
}

// Beyond the coarse distance a unit keeps every piece and its pose; only its
// round pieces move to the fewer-faced shapes, placed exactly as the full ones.
TEST_F(FarDetailTest, ACoarseUnitKeepsEveryPieceWhereItWasWithFewerFaces) {
    GameObject* u = Trooper({0, 0, 0}, {0.9f, 0.1f, 0.1f, 1});
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform->SetPosition({0, 20, -40});
    cam->AddComponent<Camera>();
    u->GetComponent<Animator>()->Play("Run");
    Engine::Get().Step(1.0f / 60.0f);
    SceneRenderer r;
    RenderQuality q = QualityForLevel(5);
    q.shadows = false;  // its pieces in the opaque lists, not behind a shadow stand-in
    q.coarseDistance = 1e9f;
    r.quality = q;
    r.CollectScene();
    const int all = r.collectedInstances();
    const std::vector<InstanceData> fullSpheres = r.collected(Primitive::Sphere, false);
    const size_t cubes = r.collected(Primitive::Cube, false).size();
    ASSERT_EQ(fullSpheres.size(), 1u);
    q.coarseDistance = 10.0f;  // the unit stands about 45 m off
    r.quality = q;
    r.CollectScene();
    EXPECT_EQ(r.collectedInstances(), all);
    EXPECT_EQ(r.collected(Primitive::Cube, false).size(), cubes);
    EXPECT_TRUE(r.collected(Primitive::Sphere, false).empty());
    const auto& coarse = r.collected(Primitive::Sphere, false, true);
    ASSERT_EQ(coarse.size(), 1u);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(coarse[0].model[k], fullSpheres[0].model[k]) << k;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(coarse[0].color[k], fullSpheres[0].color[k]) << k;
}

}  // namespace
}  // namespace engine
