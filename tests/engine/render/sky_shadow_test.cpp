// The field's light as a player sees it: the sky runs into the ground with no
// band at the horizon, and the sun's shadow darkens the ground beside a unit
// at the higher quality levels while the lowest draws only a blob under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/core/screen.h"
#include "engine/render/png.h"
#include "engine/services/animator.h"
#include "engine/services/quality.h"
#include "engine/services/services.h"
#include "engine/view/camera.h"
#include "tests/engine/render/scene_fixture.h"
#include "tests/engine/render/shared_window.h"

namespace engine {
namespace {

class SkyShadowTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        std::string error;
        window = SharedWindow(&error);
        if (!window) GTEST_SKIP() << "no GL context here: " << error;
    }
    void TearDown() override {
        QualitySettings::SetQualityLevel(5);
        SceneTest::TearDown();
    }
    std::vector<unsigned char> Draw(int* w, int* h) {
        Engine::Get().Step(1.0f / 60.0f);
        return window->DrawAndRead(w, h);
    }
    static float Brightness(const std::vector<unsigned char>& px, int w, int x, int y) {
        // A 3x3 patch: single pixels carry the edge filter's noise.
        float sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                size_t i =
                    (static_cast<size_t>(y + dy) * static_cast<size_t>(w) + static_cast<size_t>(x + dx)) * 4;
                sum += static_cast<float>(px[i]) + px[i + 1] + px[i + 2];
            }
        return sum / 27.0f;
    }
    // Pixel (top row first) of a world point seen by `cam` on a w x h image.
    static bool ToPixel(const Camera& cam, Vector3 p, int w, int h, int* x, int* y) {
        ViewSetup v = SceneRenderer::ViewOf(cam, w, h);
        Mat4 vp = v.proj * v.view;
        float cx = vp.at(0, 0) * p.x + vp.at(0, 1) * p.y + vp.at(0, 2) * p.z + vp.at(0, 3);
        float cy = vp.at(1, 0) * p.x + vp.at(1, 1) * p.y + vp.at(1, 2) * p.z + vp.at(1, 3);
        float cw = vp.at(3, 0) * p.x + vp.at(3, 1) * p.y + vp.at(3, 2) * p.z + vp.at(3, 3);
        if (cw <= 0) return false;
        *x = static_cast<int>((cx / cw * 0.5f + 0.5f) * static_cast<float>(w));
        *y = static_cast<int>((0.5f - cy / cw * 0.5f) * static_cast<float>(h));
        return *x > 2 && *y > 2 && *x < w - 3 && *y < h - 3;
    }

    void ShadowBesideAPillar(Vector3 eye);
    // Brightness along the ground from a unit's foot towards where the sun
    // throws its shadow, each against the mirror point on the lit side.
    static std::vector<float> ShadeFromFoot(const std::vector<unsigned char>& px, const Camera& cam, int w,
                                            int h, float halfWidth, const std::vector<float>& gaps);

    WindowFrontend* window = nullptr;
};

TEST_F(SkyShadowTest, TheSkyBlendsIntoTheFieldWithoutABand) {
    // Seen from low down the field's distance changes fastest from row to
    // row near the horizon, so the blend there is steeper; a band (the clear
    // colour meeting the fog) jumps by a hundred levels in one row.
    struct Case {
        Vector3 eye;
        int maxStep;
    } cases[] = {{{0, 2, 0}, 20}, {{0, 30, 50}, 6}, {{0, 120, 0}, 6}};
    for (const Case& c : cases) {
        Engine::Get().Reset();
        Vector3 eye = c.eye;
        MakeCamera(eye, eye + Vector3{0, -0.05f, -1});
        int w = 0, h = 0;
        auto px = Draw(&w, &h);
        ASSERT_GT(w, 0);
        // Down every tenth column, neighbouring rows differ little: a band
        // would show as a jump of many levels between two rows.
        int worst = 0;
        for (int x = w / 10; x < w; x += w / 10)
            for (int y = 1; y < h; ++y)
                for (int c = 0; c < 3; ++c) {
                    size_t a = (static_cast<size_t>(y - 1) * w + x) * 4 + c,
                           b = a + static_cast<size_t>(w) * 4;
                    worst = std::max(worst, std::abs(static_cast<int>(px[a]) - static_cast<int>(px[b])));
                }
        EXPECT_LE(worst, c.maxStep) << "eye height " << eye.y;
        // And it is a sky: blue at the top.
        size_t t = (3u * static_cast<size_t>(w) + static_cast<size_t>(w / 2)) * 4;
        EXPECT_GT(px[t + 2], px[t] + 20) << "eye height " << eye.y;
    }
}

TEST_F(SkyShadowTest, SunShadowBesideAUnitAtHighQualityOnlyABlobAtLow) {
    // Near, the unit's own pieces cast; farther off a coarse stand-in does.
    for (Vector3 eye : {Vector3{0, 14, -12}, Vector3{0, 24, -22}}) {
        Engine::Get().Reset();
        ShadowBesideAPillar(eye);
    }
}

void SkyShadowTest::ShadowBesideAPillar(Vector3 eye) {
    Camera* cam = MakeCamera(eye, {0, 0, 0});
    GameObject* unit = CreateGameObject("Pillar");
    auto* r = unit->AddComponent<MeshRenderer>();
    r->mesh = "cube";
    r->size = {0.6f, 5.0f, 0.6f};
    r->offset = {0, 2.5f, 0};
    r->material.color = {0.8f, 0.8f, 0.8f, 1};
    unit->AddComponent<Animator>()->Play("Idle");
    // The sun shines down towards -x, +z: the shadow of the pillar's middle
    // lies there, well outside the blob under its foot; the mirror point is lit.
    const Vector3 shade{-1.8f, 0, 1.6f}, lit{1.8f, 0, -1.6f};
    struct Case {
        int level;
        bool shadowed;
    } cases[] = {{5, true}, {3, true}, {2, true}, {1, false}, {0, false}};
    for (const Case& c : cases) {
        QualitySettings::SetQualityLevel(c.level);
        int w = 0, h = 0;
        auto px = Draw(&w, &h);
        int sx, sy, lx, ly;
        ASSERT_TRUE(ToPixel(*cam, shade, w, h, &sx, &sy));
        ASSERT_TRUE(ToPixel(*cam, lit, w, h, &lx, &ly));
        float ratio = Brightness(px, w, sx, sy) / std::max(1.0f, Brightness(px, w, lx, ly));
        if (c.shadowed)
            EXPECT_LT(ratio, 0.85f) << "quality " << c.level << ", eye " << eye.z;
        else
            EXPECT_GT(ratio, 0.95f) << "quality " << c.level << ", eye " << eye.z;
    }
}

std::vector<float> SkyShadowTest::ShadeFromFoot(const std::vector<unsigned char>& px, const Camera& cam,
                                                int w, int h, float halfWidth,
                                                const std::vector<float>& gaps) {
    // The sun travels towards -x, +z: the shadow leaves the foot that way.
    const Vector3 away = Vector3{-0.5f, 0, 0.45f}.normalized();
    const float edge = halfWidth / std::max(std::fabs(away.x), std::fabs(away.z));
    std::vector<float> ratios;
    for (float gap : gaps) {
        Vector3 shade = away * (edge + gap), lit = away * -(edge + gap + 0.6f);
        int sx, sy, lx, ly;
        if (!ToPixel(cam, shade, w, h, &sx, &sy) || !ToPixel(cam, lit, w, h, &lx, &ly)) {
            ratios.push_back(1.0f);
            continue;
        }
        ratios.push_back(Brightness(px, w, sx, sy) / std::max(1.0f, Brightness(px, w, lx, ly)));
    }
    return ratios;
}

TEST_F(SkyShadowTest, SunShadowStartsAtTheFeet) {
    // The swordsman as the battle makes it, and a plain post, seen from close
    // by: the ground just past the foot on the sun's far side is in shadow,
    // not a lit strip (a shadow that starts away from the feet makes units
    // look as if they float).
    if (!Resources::Exists("Army/7/7")) GTEST_SKIP() << "no unit templates in " << Resources::ContentDir();
    const Prefab* swordsman = Resources::LoadPrefab("Army/7/7");
    ASSERT_NE(swordsman, nullptr);
    struct Case {
        bool post;
        float halfWidth;  // of the feet, across the shadow
    } bodies[] = {{true, 0.25f}, {false, 0.26f}};
    for (const Case& b : bodies)
        for (int level : {2, 3, 5}) {
            Engine::Get().Reset();
            // From the side of the shadow, so the body hides none of it.
            Camera* cam = MakeCamera({-3.3f, 3.0f, -2.4f}, {-0.6f, 0.2f, 0.5f});
            GameObject* unit = nullptr;
            if (b.post) {
                unit = CreateGameObject("Post");
                auto* r = unit->AddComponent<MeshRenderer>();
                r->mesh = "cube";
                r->size = {0.5f, 1.8f, 0.5f};
                r->offset = {0, 0.9f, 0};
                r->material.color = {0.8f, 0.8f, 0.8f, 1};
                unit->AddComponent<Animator>()->Play("Idle");
            } else {
                unit = Instantiate(swordsman, Vector3::zero(), Quaternion::identity());
                ASSERT_NE(unit, nullptr);
                for (Renderer* r : unit->GetComponentsInChildren<Renderer>(true))
                    r->material.color = {0.2f, 0.4f, 0.95f, 1};
            }
            QualitySettings::SetQualityLevel(level);
            int w = 0, h = 0;
            auto px = Draw(&w, &h);
            ASSERT_GT(w, 0);
            if (const char* dir = std::getenv("RENDER_TEST_SHOTS"))
                WritePng(std::string(dir) + "/foot_" + (b.post ? "post_" : "unit_") + std::to_string(level) +
                             ".png",
                         w, h, px, nullptr);
            const std::vector<float> gaps = {0.08f, 0.15f, 0.25f, 0.4f, 0.7f};
            std::vector<float> ratios = ShadeFromFoot(px, *cam, w, h, b.halfWidth, gaps);
            for (size_t i = 0; i < gaps.size(); ++i)
                EXPECT_LT(ratios[i], 0.8f) << (b.post ? "post" : "swordsman") << ", quality " << level << ", "
                                           << gaps[i] << " m past the foot";
        }
}

}  // namespace
}  // namespace engine
