// Draws real frames offscreen and reads the pixels back: team colours where
// the units stand, the UI text colour inside its box, the grading pass
// following its component, the placement grid, screenshots and icons.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/core/screen.h"
#include "engine/physics/physics.h"
#include "engine/render/icons.h"
#include "engine/render/window_frontend.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "tests/engine/render/shared_window.h"

namespace engine {
namespace {

struct Pixel {
    int r, g, b;
};

// Each test builds a small scene through the Make helpers, calls Draw to step the engine and fill
// pixels, width and height, then turns world points into screen points and counts matching pixels
// around them. At and the Count methods read the last picture stored, so they are of use only
// after Draw. The window is shared between tests, while the engine's objects are cleared before
// and after each one.
class DrawFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstallUI();
        InstallServices();
        InstallPhysics();
    }
    // The skip is raised here rather than in the tests, since googletest then leaves out the test
    // body, so no test has to check window for null. TearDown still runs after a skip.
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
        std::string error;
        window = SharedWindow(&error);
        if (!window) GTEST_SKIP() << "no GL context here: " << error;
    }
    void TearDown() override { Engine::Get().Reset(); }

    // The background has equal channels, so empty picture cannot pass for a team or text colour:
    // each of the predicates below asks for one channel well above another.
    Camera* MakeCamera(Vector3 at, Vector3 lookAt) {
        GameObject* g = CreateGameObject("Main Camera");
        g->tag = "MainCamera";
        g->transform->SetPosition(at);
        g->transform->LookAt(lookAt);
        auto* cam = g->AddComponent<Camera>();
        cam->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
        return cam;
    }
    // A body 2 high lifted by 1 reaches from the ground to y = 2, which is why the tests probe at
    // y = 1.1, near its middle. Change the size or offset and those probe points must move too.
    GameObject* MakeUnit(const char* name, Vector3 at, Color team) {
        GameObject* g = CreateGameObject(name);
        g->transform->SetPosition(at);
        auto* body = g->AddComponent<SkinnedMeshRenderer>();
        body->mesh = "soldier.body";
        body->size = {1.2f, 2.0f, 1.2f};
        body->offset = {0, 1.0f, 0};
        body->material.name = name;
        body->material.color = team;
        return g;
    }
    Text* MakeText(const std::string& s, Color c, Vector2 pos, Vector2 size) {
        GameObject* canvas = CreateGameObject("Canvas");
        canvas->SetLayer(kUILayer);
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        GameObject* label = CreateGameObject("Label", canvas->transform);
        label->SetLayer(kUILayer);
        auto* rect = label->AddComponent<RectTransform>();
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(pos);
        auto* text = label->AddComponent<Text>();
        text->text = s;
        text->fontSize = 40;
        text->color = c;
        return text;
    }

    // Returns nothing because ASSERT_EQ works only in a void function; the picture goes into the
    // members instead. The step comes first, so that what the test has just created, hidden or
    // destroyed goes through an engine frame before it is drawn.
    void Draw() {
        Engine::Get().Step(1.0f / 60.0f);
        pixels = window->DrawAndRead(&width, &height);
        // Four bytes a pixel is what At builds its index on.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * 4);
    }
    // Screen point with y up, as Camera reports it.
    Pixel At(int x, int yUp) const {
        // The rows are stored top first, so y is turned over: with a height of 600, yUp 0 is row
        // 599 and yUp 599 is row 0. Both coordinates must lie inside the picture, as nothing is
        // checked here.
        int row = height - 1 - yUp;
        const unsigned char* p = &pixels[(static_cast<size_t>(row) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Pixels within a box around a screen point that satisfy `pred`.
    template <class Pred>
    int CountNear(Vector3 screen, int half, Pred pred) const {
        int n = 0;
        // The box has 2 * half + 1 pixels a side: half 6 looks at 13 x 13 = 169 pixels, half 10 at
        // 441. Pixels off the picture are passed over, so a point out of view counts 0 rather than
        // failing.
        for (int y = static_cast<int>(screen.y) - half; y <= static_cast<int>(screen.y) + half; ++y)
            for (int x = static_cast<int>(screen.x) - half; x <= static_cast<int>(screen.x) + half; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height && pred(At(x, y))) ++n;
        return n;
    }
    // Searches a square around the middle of the rect, sized by its longer side: a rect 300 wide
    // and 60 high gives half 150, so rows above and below it are looked at as well.
    template <class Pred>
    int CountIn(Rect r, Pred pred) const {
        return CountNear({r.x + r.width / 2, r.y + r.height / 2, 0},
                         static_cast<int>(std::max(r.width, r.height) / 2), pred);
    }

    // Team colours, not the brown of belts and wood nor the green ground.
    static bool Bluish(Pixel p) { return p.b > 120 && p.b > p.r + 60 && p.b > p.g + 40; }
    // Team B's 0.95, 0.12, 0.1 is about 242, 31, 26 before lighting and passes. The text's 255,
    // 230, 26 does not, its red being only 25 above its green.
    static bool Reddish(Pixel p) { return p.r > 120 && p.r > p.b + 60 && p.r > p.g + 60; }
    static bool Yellowish(Pixel p) { return p.r > 150 && p.g > 150 && p.b < 90; }

    WindowFrontend* window = nullptr;
    // The last picture drawn, RGBA with the top row first; replaced by each Draw.
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
};

TEST_F(DrawFrameTest, TeamColoursStandWhereTheUnitsAreAndTheTextInItsBox) {
    Camera* cam = MakeCamera({0, 4, -9}, {0, 1, 0});
    MakeUnit("TeamAUnit", {-2.5f, 0, 0}, {0.1f, 0.25f, 0.95f, 1});
    MakeUnit("TeamBUnit", {2.5f, 0, 0}, {0.95f, 0.12f, 0.1f, 1});
    Text* text = MakeText("胜利 Victory", {1, 0.9f, 0.1f, 1}, {0, 80}, {300, 60});
    Draw();

    Vector3 a = cam->WorldToScreenPoint({-2.5f, 1.1f, 0});
    Vector3 b = cam->WorldToScreenPoint({2.5f, 1.1f, 0});
    ASSERT_LT(a.x, b.x);  // team A is on the left of this view
    // More than 20 of the 169 pixels are asked for, not all of them, which leaves room for shading
    // and for parts in other colours.
    EXPECT_GT(CountNear(a, 6, Bluish), 20) << "team A colour missing at its unit";
    EXPECT_GT(CountNear(b, 6, Reddish), 20) << "team B colour missing at its unit";
    EXPECT_EQ(CountNear(a, 6, Reddish), 0) << "team B colour drawn at team A's unit";
    EXPECT_EQ(CountNear(b, 6, Bluish), 0) << "team A colour drawn at team B's unit";

    Rect textBox = text->GetComponent<RectTransform>()->GetScreenRect();
    EXPECT_GT(CountIn(textBox, Yellowish), 30) << "text colour missing inside its box";
    // The text sits above the units: no text colour at their place.
    EXPECT_EQ(CountNear(a, 6, Yellowish) + CountNear(b, 6, Yellowish), 0);
}

TEST_F(DrawFrameTest, HiddenAndRemovedObjectsAreNotDrawn) {
    Camera* cam = MakeCamera({0, 4, -9}, {0, 1, 0});
    GameObject* a = MakeUnit("TeamAUnit", {-2.5f, 0, 0}, {0.1f, 0.25f, 0.95f, 1});
    GameObject* b = MakeUnit("TeamBUnit", {2.5f, 0, 0}, {0.95f, 0.12f, 0.1f, 1});
    a->SetActive(false);
    Object::Destroy(b);
    Draw();
    // A count of 0 would also come from a point out of view. The camera and both points are those
    // of the test above, which finds the colours there, so here 0 does mean that nothing was
    // drawn.
    EXPECT_EQ(CountNear(cam->WorldToScreenPoint({-2.5f, 1.1f, 0}), 8, Bluish), 0);
    EXPECT_EQ(CountNear(cam->WorldToScreenPoint({2.5f, 1.1f, 0}), 8, Reddish), 0);
}

TEST_F(DrawFrameTest, GradingPassFollowsItsComponent) {
    Camera* cam = MakeCamera({0, 4, -9}, {0, 1, 0});
    MakeUnit("TeamAUnit", {0, 0, 0}, {0.1f, 0.25f, 0.95f, 1});
    auto* volume = cam->gameObject->AddComponent<PostProcessVolume>();
    // Contrast 1 and a white tint are meant to be neutral, which leaves the saturation as the one
    // visible change.
    volume->saturation = 0.0f;  // grey: plainly visible when the pass runs
    volume->contrast = 1.0f;
    volume->tint = Color::white();
    // Taken once, as neither the camera nor the unit moves between the two frames.
    Vector3 s = cam->WorldToScreenPoint({0, 1.1f, 0});

    // The frame without grading comes first as the control: it proves that the blue is there to be
    // lost.
    volume->SetEnabled(false);
    Draw();
    EXPECT_GT(CountNear(s, 6, Bluish), 20) << "disabled grading still changed the picture";

    volume->SetEnabled(true);
    Draw();
    EXPECT_EQ(CountNear(s, 6, Bluish), 0) << "enabled grading did not run";
    Pixel p = At(static_cast<int>(s.x), static_cast<int>(s.y));
    // No blue left could also mean some other colour; nearly equal channels show that it is grey.
    EXPECT_NEAR(p.r, p.b, 3);
    EXPECT_NEAR(p.g, p.b, 3);
}

TEST_F(DrawFrameTest, PlacementSurfacesShowTheirTeamGrid) {
    Camera* cam = MakeCamera({0, 12, -8}, {0, 0, 2});
    GameObject* gridA = CreateGameObject("GridA");
    gridA->tag = "TeamA";
    gridA->transform->SetPosition({-4, 0, 0});
    // The objects get a tag and a collider but no renderer, so the tint read back has to come from
    // the grid drawn for them. Six wide and centred at -4 and 4, they cover x from -7 to -1 and
    // from 1 to 7 and do not overlap.
    gridA->AddComponent<BoxCollider>()->SetSize({6, 0.1f, 6});
    GameObject* gridB = CreateGameObject("GridB");
    gridB->tag = "TeamB";
    gridB->transform->SetPosition({4, 0, 0});
    gridB->AddComponent<BoxCollider>()->SetSize({6, 0.1f, 6});
    Draw();
    Vector3 a = cam->WorldToScreenPoint({-4, 0, 0}), b = cam->WorldToScreenPoint({4, 0, 0});
    // Looser than Bluish and Reddish, since a grid only tints what it covers. The red test also
    // wants red above green, or a yellowish green would pass.
    auto blueTint = [](Pixel p) { return p.b > p.r + 25; };
    auto redTint = [](Pixel p) { return p.r > p.b + 25 && p.r > p.g; };
    EXPECT_GT(CountNear(a, 10, blueTint), 100);
    EXPECT_GT(CountNear(b, 10, redTint), 100);
    EXPECT_EQ(CountNear(a, 10, redTint), 0);
}

TEST_F(DrawFrameTest, ScreenshotWritesTheDrawnFrameAsPng) {
    MakeCamera({0, 4, -9}, {0, 1, 0});
    MakeUnit("TeamBUnit", {0, 0, 0}, {0.95f, 0.12f, 0.1f, 1});
    // Only a step, not Draw: the picture checked here is the one in the file, not the pixels
    // member.
    Engine::Get().Step(1.0f / 60.0f);
    auto path =
        std::filesystem::temp_directory_path() / ("render_shot_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(window->Screenshot(path.string(), &error)) << error;
    int w = 0, h = 0, n = 0;
    // The last argument makes stb return four channels whatever the file holds, so the index below
    // can count on 4 bytes a pixel; n receives the file's own channel count.
    unsigned char* img = stbi_load(path.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, Screen::width());
    EXPECT_EQ(h, Screen::height());
    // The file is top row first: the red unit is in the lower middle, the sky
    // colour at the top.
    int redRows = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = img + (static_cast<size_t>(y) * w + w / 2) * 4;
        // Looks down the middle column only. A red row in the lower two thirds adds 1, one in the
        // top third takes away 100: with h = 600, a single red pixel at row 150 outweighs 100 good
        // rows.
        if (p[0] > 150 && p[1] < 90 && p[2] < 90) redRows += y > h / 3 ? 1 : -100;
    }
    EXPECT_GT(redRows, 5);
    stbi_image_free(img);
    std::filesystem::remove(path);

    EXPECT_FALSE(window->Screenshot(
        (std::filesystem::temp_directory_path() / "no-such-dir" / "x.png").string(), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(DrawFrameTest, UnitTemplatesBecomeIconSprites) {
    auto dir = std::filesystem::temp_directory_path() / ("render_icons_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Army" / "3");
    // The stream is a temporary, closed at the end of the statement, so the template is completely
    // written before the icons are built. The body has no colour of its own; the blue looked for
    // below is that of MaterialTeamA.
    std::ofstream(dir / "Army" / "3" / "3.json") << R"({"name": "Knight", "position": [50, 0, 50],
        "components": [{"type": "NPCBehaviour", "MaterialTeamA": {"name": "A", "color": [0.1, 0.2, 0.95, 1]}},
                       {"type": "SkinnedMeshRenderer", "mesh": "soldier.body", "size": [0.8, 1.8, 0.6], "offset": [0, 0.9, 0]}],
        "children": [{"name": "Sword", "position": [0.5, 1, 0.2],
                      "components": [{"type": "MeshRenderer", "mesh": "sword", "size": [0.1, 1, 0.1]}]}]})";
    std::string old = Resources::ContentDir();
    Resources::SetContentDir(dir.string());
    // Cleared after the folder is changed, so that nothing cached from the former one answers for
    // the test's paths.
    Resources::ClearCache();
    int made = BuildUnitIcons(window->scene(), 64);
    const Sprite* icon = Resources::LoadSprite("Army/3/Icon/3");
    EXPECT_EQ(made, 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_GT(icon->textureId, 0);

    // The icon's texture shows the team-A body on a clear background.
    std::vector<unsigned char> px(64 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(icon->textureId));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int blue = 0, clear = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        if (px[i + 3] == 0) ++clear;
        // Of the 4096 pixels over 100 must be nearly opaque and blue, and over 1024 fully clear.
        if (px[i + 3] > 200 && px[i + 2] > px[i] + 40) ++blue;
    }
    EXPECT_GT(blue, 100);
    EXPECT_GT(clear, 64 * 64 / 4);

    // Icons are drawn upside down, which turns the winding of every face:
    // with back faces culled the icon must still show the unit's outside,
    // pixel for pixel what drawing every face shows.
    RenderQuality& q = window->scene().quality;
    // q refers to the settings of the shared window's scene, so a change would carry over into
    // later tests; the copy puts them back.
    const RenderQuality kept = q;
    q.cullBackFaces = false;
    ASSERT_EQ(BuildUnitIcons(window->scene(), 64), 1);
    std::vector<unsigned char> allFaces(px.size());
    // The sprite is looked up again for the second build. The first picture is already in px, so
    // the comparison does not depend on the old texture still being there.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(Resources::LoadSprite("Army/3/Icon/3")->textureId));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, allFaces.data());
    q = kept;
    int unlike = 0;
    for (size_t i = 0; i < px.size(); ++i)
        if (std::abs(px[i] - allFaces[i]) > 24) ++unlike;
    // Channels are counted, not pixels: one wrong pixel can add up to 4, so 40 of the 16384 allows
    // for about ten.
    EXPECT_LT(unlike, 40) << "of " << px.size() << " channels";

    Resources::SetContentDir(old);
    Resources::ClearCache();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Back faces are culled; a mirrored object winds the other way and must still
// show its outside, lit as the plain one is, not the dark inside of its far
// faces.
TEST_F(DrawFrameTest, AMirroredBoxShowsItsOutsideLikeAPlainOne) {
    Camera* cam = MakeCamera({0, 3, -7}, {0, 0.5f, 0});
    auto box = [](const char* name, Vector3 at, Vector3 scale) {
        GameObject* g = CreateGameObject(name);
        g->transform->SetPosition(at);
        g->transform->SetLocalScale(scale);
        auto* r = g->AddComponent<MeshRenderer>();
        r->mesh = "cube";
        r->material.color = {0.9f, 0.9f, 0.9f, 1};
        return g;
    };
    box("Plain", {-1.5f, 0.5f, 0}, {1, 1, 1});
    // A cube looks the same when mirrored, so only the winding of its faces differs. The two stand
    // equally far to either side of the camera's line of sight, which makes their pixels
    // comparable.
    box("Mirrored", {1.5f, 0.5f, 0}, {-1, 1, 1});
    Draw();
    // The faces towards the camera, and the tops.
    for (float y : {0.3f, 0.98f}) {
        Vector3 a = cam->WorldToScreenPoint({-1.5f, y, -0.5f}), b = cam->WorldToScreenPoint({1.5f, y, -0.5f});
        // The second round is for the tops: 0.98 only selects it and labels the messages, while
        // the points are moved to the middle of each top face at y = 1.
        if (y > 0.9f) {
            a = cam->WorldToScreenPoint({-1.5f, 1.0f, 0});
            b = cam->WorldToScreenPoint({1.5f, 1.0f, 0});
        }
        Pixel pa = At(static_cast<int>(a.x), static_cast<int>(a.y));
        Pixel pb = At(static_cast<int>(b.x), static_cast<int>(b.y));
        // The plain box must be bright first, or two boxes equally dark would pass as alike.
        EXPECT_GT(pa.r, 100) << "plain box at height " << y;
        EXPECT_NEAR(pa.r, pb.r, 12) << "mirrored box at height " << y;
        EXPECT_NEAR(pa.g, pb.g, 12) << "mirrored box at height " << y;
    }
}

}  // namespace
}  // namespace engine
