// Health bars over units, a player setting stored in the settings file: with
// it on, a hurt unit shows a bar in its team's tint above its head; a unit at
// its start health, a dead one, or any unit with the setting off shows none.
// A bar is a mark for the player and throws no shadow on the field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/render_registry.h"
#include "engine/core/renderer.h"
#include "engine/services/animator.h"
#include "engine/services/quality.h"
#include "engine/services/services.h"
#include "engine/storage/paths.h"
#include "engine/storage/settings.h"
#include "engine/view/camera.h"
#include "tests/engine/render/scene_fixture.h"
#include "tests/engine/render/shared_window.h"

namespace engine {
namespace {

// A tint no sky, ground or grey unit comes near.
constexpr Color kTint{1.0f, 0.0f, 1.0f, 1};

class HealthBarTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        std::string error;
        window = SharedWindow(&error);
        if (!window) GTEST_SKIP() << "no GL context here: " << error;
        dir = std::filesystem::temp_directory_path() / ("health_bar_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        Storage::SetDataDir(dir.string());
        RenderRegistry::SetHealthReader([this](const GameObject& g, float* health, Color* tint) {
            auto it = healths.find(g.name);
            if (it == healths.end()) return false;
            *health = it->second;
            *tint = kTint;
            return true;
        });
    }
    void TearDown() override {
        RenderRegistry::SetHealthReader(nullptr);
        SceneTest::TearDown();
        if (!dir.empty()) {
            Storage::SetDataDir("");
            std::filesystem::remove_all(dir);
        }
    }
    // Tinted pixels and the lowest (largest) row they reach.
    std::pair<int, int> TintedPixels() {
        Engine::Get().Step(1.0f / 60.0f);
        int w = 0, h = 0;
        std::vector<unsigned char> px = window->DrawAndRead(&w, &h);
        int n = 0, lowest = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4];
                if (p[0] > 150 && p[2] > 150 && p[1] < 90) {
                    ++n;
                    lowest = std::max(lowest, y);
                }
            }
        return {n, lowest};
    }

    WindowFrontend* window = nullptr;
    std::filesystem::path dir;
    std::map<std::string, float> healths;
};

TEST_F(HealthBarTest, AHurtUnitShowsABarAboveItOnlyWithTheSettingOn) {
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform->SetPosition({0, 2.5f, -7});
    cam->transform->LookAt({0, 1.6f, 0});
    Camera* camera = cam->AddComponent<Camera>();
    GameObject* unit = CreateGameObject("Soldier");
    auto* r = unit->AddComponent<MeshRenderer>();
    r->mesh = "cube";
    r->size = {0.6f, 2.0f, 0.6f};
    r->offset = {0, 1.0f, 0};
    r->material.color = {0.6f, 0.6f, 0.6f, 1};
    unit->AddComponent<Animator>()->Play("Idle");
    // The unit's top on screen: a bar above it has all its pixels higher up.
    ViewSetup v = SceneRenderer::ViewOf(*camera, 640, 360);
    Mat4 vp = v.proj * v.view;
    Vector3 top{0, 2.0f, 0};
    float cy = vp.at(1, 0) * top.x + vp.at(1, 1) * top.y + vp.at(1, 2) * top.z + vp.at(1, 3);
    float cw = vp.at(3, 0) * top.x + vp.at(3, 1) * top.y + vp.at(3, 2) * top.z + vp.at(3, 3);
    int topRow = static_cast<int>((0.5f - cy / cw * 0.5f) * 360.0f);

    struct Case {
        const char* what;
        int setting;  // -1: never stored (the default)
        float health;
        bool bar;
    } cases[] = {{"default off, hurt", -1, 40, false}, {"off, hurt", 0, 40, false},
                 {"on, unhurt", 1, 100, false},        {"on, hurt", 1, 40, true},
                 {"on, barely hurt", 1, 99, true},     {"on, dead", 1, 0, false}};
    std::map<int, int> filled;
    for (const Case& c : cases) {
        if (c.setting < 0)
            PlayerPrefs::DeleteKey(kHealthBarsKey);
        else
            PlayerPrefs::SetInt(kHealthBarsKey, c.setting);
        // Seen whole first: that is its start health.
        healths["Soldier"] = 100;
        TintedPixels();
        healths["Soldier"] = c.health;
        auto [n, lowest] = TintedPixels();
        if (c.bar) {
            filled[static_cast<int>(c.health)] = n;
            EXPECT_GT(n, 30) << c.what;
            EXPECT_LT(lowest, topRow) << c.what << ": the bar is not above the unit";
        } else {
            EXPECT_EQ(n, 0) << c.what;
        }
    }
    // The filled part follows the health left: at 99 it is over twice as long as at 40.
    EXPECT_GT(filled[99], filled[40] * 2);
}

TEST_F(HealthBarTest, BarsCastNoShadow) {
    // The sun from behind the camera's left: a bar's shadow would fall on
    // the ground in view.
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform->SetPosition({0, 6, -9});
    cam->transform->LookAt({0, 0.5f, 0});
    cam->AddComponent<Camera>();
    GameObject* unit = CreateGameObject("Soldier");
    auto* r = unit->AddComponent<MeshRenderer>();
    r->mesh = "cube";
    r->size = {0.6f, 2.0f, 0.6f};
    r->offset = {0, 1.0f, 0};
    r->material.color = {0.6f, 0.6f, 0.6f, 1};
    unit->AddComponent<Animator>()->Play("Idle");
    int level = QualitySettings::GetQualityLevel();
    QualitySettings::SetQualityLevel(5);
    struct Seen {
        int bar = 0, casters = 0;
    };
    auto seen = [&](int setting) {
        PlayerPrefs::SetInt(kHealthBarsKey, setting);
        healths["Soldier"] = 100;
        TintedPixels();
        healths["Soldier"] = 40;
        Seen s;
        s.bar = TintedPixels().first;
        s.casters = window->scene().stats().shadowInstances;
        return s;
    };
    Seen off = seen(0), on = seen(1);
    QualitySettings::SetQualityLevel(level);
    EXPECT_EQ(off.bar, 0);
    EXPECT_GT(on.bar, 30) << "the bar is drawn in the view";
    EXPECT_GT(off.casters, 0) << "the unit itself casts";
    EXPECT_EQ(on.casters, off.casters) << "the bar went into the shadow map";
}

}  // namespace
}  // namespace engine
