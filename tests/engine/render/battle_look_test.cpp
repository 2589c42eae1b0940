// The real unit templates on a battlefield: placement with both grids,
// a fight with effects and a tracer, and fallen bodies under a result panel.
// Pixels are checked for both team colours and the panel text; with
// RENDER_TEST_SHOTS=DIR the three frames are also written there as PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/render/window_frontend.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "tests/engine/render/shared_window.h"

namespace engine {
namespace {

// Each id names a template at "Army/<id>/<id>". Both armies use the list, so a full set gives 16
// units.
const int kUnitIds[] = {0, 4, 7, 10, 18, 22, 25, 29};

// Fixture that holds one scene for the whole test. SetUp clears the engine and gets a window, Army
// fills units, PlayAll drives their animators, and Shot turns the current state into pixels that
// Count measures with a colour predicate.
class BattleLookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstallUI();
        InstallServices();
        InstallPhysics();
        RegisterRendererComponents();
    }
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
        // One template stands for the whole set. GTEST_SKIP returns from SetUp, so no window is
        // asked for and the test body does not run, though TearDown still does.
        if (!Resources::Exists("Army/7/7"))
            GTEST_SKIP() << "no unit templates in " << Resources::ContentDir();
        std::string error;
        window = SharedWindow(&error);
        if (!window) GTEST_SKIP() << "no GL context here: " << error;
    }
    void TearDown() override { Engine::Get().Reset(); }

    // Dresses a unit as its team, as the battle does at initialisation.
    static void Dress(GameObject* unit, const Json& doc, bool teamA) {
        // If no component carries the team's key, the renderers get a default Material; if several
        // do, the last one wins.
        Material m;
        for (const Json& c : doc.value("components", Json::array()))
            if (auto it = c.find(teamA ? "MaterialTeamA" : "MaterialTeamB"); it != c.end())
                m = Material::FromJson(*it);
        for (Renderer* r : unit->GetComponentsInChildren<Renderer>(true)) r->material = m;
    }
    void Army(bool teamA, float z) {
        // x moves on only after a unit is placed, so a template that fails to load leaves no gap.
        // Eight units stand from -9 to 9.2, inside the 24 wide grid.
        float x = -9;
        for (int id : kUnitIds) {
            std::string path = "Army/" + std::to_string(id) + "/" + std::to_string(id);
            // Dress needs the JSON document, which is read through JsonPrefab; a missing template
            // or another kind of prefab gives null and is passed over.
            const auto* prefab = dynamic_cast<const JsonPrefab*>(Resources::LoadPrefab(path));
            if (!prefab) continue;
            // Team B is turned half round, so the same step along a unit's own z brings the two
            // lines towards each other.
            Quaternion facing = Quaternion::Euler(0, teamA ? 0.0f : 180.0f, 0);
            GameObject* u = Instantiate(prefab, {x, id == 29 ? 2.0f : 0.0f, z}, facing);
            if (!u) continue;
            Dress(u, prefab->doc(), teamA);
            units.push_back(u);
            x += 2.6f;
        }
    }
    void Grid(const char* tag, float z) {
        // The test later finds the grids by this name, so tag "TeamA" must give "TeamAGrid".
        GameObject* g = CreateGameObject(std::string(tag) + "Grid");
        g->tag = tag;
        g->transform->SetPosition({0, 0, z});
        g->AddComponent<BoxCollider>()->SetSize({24, 0.1f, 8});
    }
    Text* Label(GameObject* canvas, const std::string& s, Vector2 pos, Vector2 size, Color c, int fontSize) {
        GameObject* g = CreateGameObject("Label", canvas->transform);
        g->SetLayer(kUILayer);
        auto* r = g->AddComponent<RectTransform>();
        r->SetSizeDelta(size);
        r->SetAnchoredPosition(pos);
        auto* t = g->AddComponent<Text>();
        t->text = s;
        t->color = c;
        t->fontSize = fontSize;
        return t;
    }
    GameObject* Canvas() {
        GameObject* c = CreateGameObject("Canvas");
        c->SetLayer(kUILayer);
        c->AddComponent<RectTransform>();
        // The method's own name hides the component type inside this class, hence the engine::
        // prefix.
        c->AddComponent<engine::Canvas>();
        auto* scaler = c->AddComponent<CanvasScaler>();
        scaler->referenceResolution = {1280, 720};
        return c;
    }
    void PlayAll(const std::string& state) {
        // Units without the state keep playing what they had.
        for (GameObject* u : units)
            for (Animator* a : u->GetComponentsInChildren<Animator>(true))
                if (a->HasState(state)) a->Play(state);
    }
    // The pixels returned are what the test checks; the PNG is extra and written only when the
    // variable is set.
    std::vector<unsigned char> Shot(const char* name, int* w, int* h) {
        auto px = window->DrawAndRead(w, h);
        if (const char* dir = std::getenv("RENDER_TEST_SHOTS")) {
            std::filesystem::create_directories(dir);
            window->Screenshot((std::filesystem::path(dir) / name).string(), nullptr);
        }
        return px;
    }
    static int Count(const std::vector<unsigned char>& px, bool (*pred)(int, int, int)) {
        int n = 0;
        // Four bytes a pixel, the fourth ignored. Writing i + 3 < size, not i < size - 3, keeps an
        // empty buffer from wrapping the unsigned size.
        for (size_t i = 0; i + 3 < px.size(); i += 4) n += pred(px[i], px[i + 1], px[i + 2]) ? 1 : 0;
        return n;
    }

    // Borrowed from SharedWindow and not freed here. A null skips the test, so the body can use it
    // unchecked.
    WindowFrontend* window = nullptr;
    // The pointers are good only until the engine is reset in TearDown.
    std::vector<GameObject*> units;
};

// Blue must lead the other channels by a margin, so white text and the dark panel, about (13, 20,
// 38), do not count.
bool Blue(int r, int g, int b) {
    return b > 120 && b > r + 60 && b > g + 30;
}
bool Red(int r, int g, int b) {
    return r > 120 && r > g + 60 && r > b + 60;
}
// The titles' colour {1, 0.85, 0.1} is about (255, 217, 26) and passes; white fails on blue. Red
// rejects it too, as 255 is not above 217 + 60.
bool Gold(int r, int g, int b) {
    return r > 200 && g > 170 && b < 80;
}

// The three stages share one scene and run in order, each starting from what the last one left.
TEST_F(BattleLookTest, PlacementFightAndResult) {
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform->SetPosition({0, 16, -24});
    cam->transform->LookAt(Vector3{0, 0, 2});
    cam->AddComponent<Camera>();
    Grid("TeamA", -5);
    Grid("TeamB", 9);
    Army(true, -5);
    Army(false, 9);
    // Half of the 16 possible units is enough to go on.
    ASSERT_GE(units.size(), 8u);
    GameObject* ui = Canvas();
    Label(ui, "放置你的军队 Place your army", {0, 310}, {900, 60}, {1, 0.85f, 0.1f, 1}, 40);
    Label(ui, "金币 Cash: 1200", {-480, 310}, {300, 50}, Color::white(), 30);
    Engine::Get().Step(1.0f / 60.0f);
    int w = 0, h = 0;
    auto placement = Shot("placement.png", &w, &h);
    EXPECT_GT(Count(placement, Blue), 200);
    EXPECT_GT(Count(placement, Red), 200);
    EXPECT_GT(Count(placement, Gold), 60);

    // The fight: grids gone, units running and striking, effects out.
    for (const char* n : {"TeamAGrid", "TeamBGrid"}) GameObject::Find(n)->SetActive(false);
    PlayAll("Run");
    for (int i = 0; i < 40; ++i) {
        // The test itself moves the units: 40 steps of 0.04 make 1.6, so the lines close from 14
        // apart to 10.8.
        for (size_t k = 0; k < units.size(); ++k) units[k]->transform->Translate({0, 0, 0.04f}, Space::Self);
        Engine::Get().Step(1.0f / 60.0f);
    }
    PlayAll("Attack");
    for (const char* fx :
         {"Army/Projectiles/Explosion", "Army/Projectiles/BloodEffect", "Army/Projectiles/FireBreath",
          "Army/Projectiles/Fireball", "Army/Projectiles/Arrow"}) {
        // Effects do not join units, so its size holds through the loop and they all appear at one
        // spot: with 16 units, 16 % 5 = 1 gives x = -1.5.
        if (const Prefab* p = Resources::LoadPrefab(fx))
            Instantiate(p, {-3.0f + 1.5f * static_cast<float>(units.size() % 5), 1.5f, 2},
                        Quaternion::identity());
    }
    GameObject* tracer = CreateGameObject("Tracer");
    auto* line = tracer->AddComponent<LineRenderer>();
    line->SetPosition(0, {-6, 1.2f, -3});
    line->SetPosition(1, {4, 1.2f, 7});
    line->startColor = line->endColor = {1, 0.9f, 0.4f, 1};
    line->startWidth = line->endWidth = 0.08f;
    // A fifth of a second, so the frame is taken with the attack and effects under way.
    for (int i = 0; i < 12; ++i) Engine::Get().Step(1.0f / 60.0f);
    auto fight = Shot("battle.png", &w, &h);
    EXPECT_GT(Count(fight, Blue), 150);
    EXPECT_GT(Count(fight, Red), 150);

    // The end: everyone down, the result panel up.
    PlayAll("Death");
    // One and a half seconds for the death animations to play before the panel is built.
    for (int i = 0; i < 90; ++i) Engine::Get().Step(1.0f / 60.0f);
    GameObject* panel = CreateGameObject("ResultPanel", ui->transform);
    panel->SetLayer(kUILayer);
    auto* pr = panel->AddComponent<RectTransform>();
    pr->SetSizeDelta({640, 360});
    panel->AddComponent<Image>()->color = {0.05f, 0.08f, 0.15f, 0.85f};
    Label(panel, "胜利! Victory", {0, 110}, {600, 80}, {1, 0.85f, 0.1f, 1}, 64);
    Label(panel, "+100 宝石", {0, 20}, {400, 60}, Color::white(), 40);
    // The sign of x picks both side and label. At 240 wide, centres 320 apart leave 80 between the
    // buttons.
    for (float x : {-160.0f, 160.0f}) {
        GameObject* b = CreateGameObject("Button", panel->transform);
        b->SetLayer(kUILayer);
        auto* br = b->AddComponent<RectTransform>();
        br->SetSizeDelta({240, 70});
        br->SetAnchoredPosition({x, -110});
        b->AddComponent<Image>()->color = {0.2f, 0.6f, 0.25f, 1};
        b->AddComponent<Button>();
        Label(b, x < 0 ? "重试 Retry" : "下一关 Next", {0, 0}, {240, 70}, Color::white(), 34);
    }
    Engine::Get().Step(1.0f / 60.0f);
    auto result = Shot("result.png", &w, &h);
    EXPECT_GT(Count(result, Gold), 150);
}

}  // namespace
}  // namespace engine
