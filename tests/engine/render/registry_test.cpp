// What the renderer draws comes from the registrations a game makes: without them it
// knows only primitives, draws a cube for any other mesh name and no grids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/render_registry.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/render/icons.h"
#include "engine/render/meshes.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "tests/engine/render/shared_window.h"
#include "tests/engine/render/test_registration.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Each test starts from an engine that knows no game and leaves the game's
// registrations in place for the other suites.
class RenderRegistryTest : public ::testing::Test {
protected:
    // The process id keeps test runs going on at the same time from sharing, and deleting, one
    // another's folder.
    fs::path dir = fs::temp_directory_path() / ("render_registry_" + std::to_string(::getpid()));
    std::string oldContent;

    void SetUp() override {
        RenderRegistry::Reset();
        ResetPartModels();
        // Remembered before a test can point the engine at its temporary folder, because TearDown
        // has to put it back.
        oldContent = Resources::ContentDir();
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The old folder is restored and the cache dropped before the game's registrations return,
        // so those start from the real content and not from assets read out of the temporary
        // folder.
        Resources::SetContentDir(oldContent);
        Resources::ClearCache();
        fs::remove_all(dir);
        ResetPartModels();
        render_test::RegisterLikeTheGame();
    }
    // Writes one JSON asset and makes the temporary folder the content folder. The name has no
    // extension and may contain folders: "Army/3/3" becomes Army/3/3.json below it.
    void UseContent(const std::string& asset, const std::string& text) {
        fs::create_directories((dir / asset).parent_path());
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before anything can load it.
        std::ofstream(dir / (asset + ".json")) << text;
        Resources::SetContentDir(dir.string());
        // Anything cached under the same name from the previous folder must go, or the new text
        // might not be read.
        Resources::ClearCache();
    }
};

TEST_F(RenderRegistryTest, WithoutTheGameOnlyPrimitivesHaveModels) {
    for (const char* primitive : {"cube", "sphere", "cylinder", "cone", "capsule", "plane", "quad", "disc"}) {
        const PartModel* m = FindPartModel(primitive);
        ASSERT_NE(m, nullptr) << primitive;
        EXPECT_EQ(m->pieces.size(), 1u) << primitive;
    }
    for (const char* art : {"soldier.body", "sword", "horse", "rifle"})
        EXPECT_EQ(FindPartModel(art), nullptr) << art;
    // "soldier.body" and "rifle" were looked up without success a moment ago, so an earlier miss
    // must not stick once the asset is set.
    RenderRegistry::SetPartModelAsset(render_test::kPartModelAsset);
    EXPECT_NE(FindPartModel("soldier.body"), nullptr);
    EXPECT_NE(FindPartModel("rifle"), nullptr);  // an alias of "gun"
}

// The game's art asset covers every mesh its unit templates draw, so no unit
// shows up as the cube placeholder. The few units still without art are named
// here; one that gets art must leave the list.
TEST_F(RenderRegistryTest, EveryMeshOfTheShippedUnitsHasArt) {
    // SetUp removed the registrations; this test is about the game's own, so it puts them back.
    render_test::RegisterLikeTheGame();
    const std::set<std::string> stillWithoutArt = {};
    const IconSource& icons = RenderRegistry::Icons();
    int templates = 0;
    std::set<std::string> missing;
    // Ids run from 0 up to but not including maxId and may have gaps, which are skipped.
    for (int id = 0; id < icons.maxId; ++id) {
        std::string path = icons.templatePath(id);
        if (!Resources::Exists(path)) continue;
        // The cast gives null both for a prefab that did not load and for one of another kind; the
        // document is needed below.
        const auto* prefab = dynamic_cast<const JsonPrefab*>(Resources::LoadPrefab(path));
        ASSERT_NE(prefab, nullptr) << path;
        ++templates;
        for (const IconPart& part : CollectIconParts(prefab->doc(), icons.teamMaterialField))
            if (!FindPartModel(part.mesh)) {
                missing.insert(part.mesh);
                EXPECT_TRUE(stillWithoutArt.count(part.mesh)) << path << " draws \"" << part.mesh << "\"";
            }
    }
    // The check inside the loop catches a mesh missing from the list; this one also catches a
    // listed mesh that has art by now. If the list held "x" and "x" had a model, the missing set
    // would be empty and the two would differ.
    EXPECT_EQ(missing, stillWithoutArt);
    // Guards against a pass with no content, when the loop finds no template and both sets are
    // empty.
    EXPECT_GT(templates, 10);
}

TEST_F(RenderRegistryTest, AnAssetModelWithABadPieceIsLeftOutWhole) {
    // In "typo" the first piece is valid and only the second is not, which shows that a model is
    // dropped whole and not cut down to its good pieces. The aliases cover a valid target, an
    // unknown one and a value that is not a string.
    UseContent("Art/Test", R"({"parts": {
        "good": [{"shape": "cone", "centre": [0, 0.1, 0], "size": [1, 2, 1], "paint": "own", "role": "head"}],
        "typo": [{"shape": "cube"}, {"shape": "cuboid"}],
        "badRole": [{"shape": "cube", "role": "elbow"}],
        "numberShape": [{"shape": 3}],
        "empty": [],
        "notAList": 3},
      "aliases": {"goodToo": "good", "lost": "nobody", "number": 4}})");
    RenderRegistry::SetPartModelAsset("Art/Test");
    const PartModel* good = FindPartModel("good");
    ASSERT_NE(good, nullptr);
    ASSERT_EQ(good->pieces.size(), 1u);
    EXPECT_EQ(good->pieces[0].shape, Primitive::Cone);
    EXPECT_EQ(good->pieces[0].paint, Paint::Own);
    EXPECT_EQ(good->pieces[0].role, PartRole::Head);
    // The centre is kept as written: 0.1, not 0.2, although the piece is 2 high.
    EXPECT_NEAR(good->pieces[0].local.translation().y, 0.1f, 1e-6f);
    ASSERT_NE(FindPartModel("goodToo"), nullptr);
    // A model reached through an alias carries the alias as its name, not the name of its target.
    EXPECT_EQ(FindPartModel("goodToo")->name, "goodToo");
    for (const char* skipped : {"typo", "badRole", "numberShape", "empty", "notAList", "lost", "number"})
        EXPECT_EQ(FindPartModel(skipped), nullptr) << skipped;
}

TEST_F(RenderRegistryTest, RegisteredModelsAndAliasesAreFoundByName) {
    PartModelBuilder b("flag");
    b.Add(Primitive::Plane, {0, 0.3f, 0}, {1, 1, 0.5f}, Paint::Mix);
    EXPECT_TRUE(RegisterPartModel(b.model));
    // The target must be known when the alias is made, so "flag" is registered first; the next
    // line shows an unknown target being refused.
    EXPECT_TRUE(RegisterPartAlias("banner", "flag"));
    EXPECT_FALSE(RegisterPartAlias("pennant", "no.such.part"));
    // A model with no pieces is refused, and so is the next one, which has a piece but an empty
    // name.
    EXPECT_FALSE(RegisterPartModel(PartModel{"hollow", {}}));
    EXPECT_FALSE(RegisterPartModel(PartModelBuilder("").Add(Primitive::Cube, {}, {1, 1, 1}).model));
    ASSERT_NE(FindPartModel("banner"), nullptr);
    EXPECT_EQ(FindPartModel("banner")->pieces.size(), 1u);
    // A refused registration must leave nothing behind that a later lookup could find.
    EXPECT_EQ(FindPartModel("pennant"), nullptr);
    EXPECT_EQ(FindPartModel("hollow"), nullptr);
}

TEST_F(RenderRegistryTest, TouchSticksShowOnlyInRegisteredScenes) {
    EXPECT_FALSE(RenderRegistry::TouchSticksIn("GamePlay"));
    RenderRegistry::SetTouchStickScenes({"Arena", "Field"});
    EXPECT_TRUE(RenderRegistry::TouchSticksIn("Arena"));
    EXPECT_TRUE(RenderRegistry::TouchSticksIn("Field"));
    EXPECT_FALSE(RenderRegistry::TouchSticksIn("GamePlay"));
    EXPECT_FALSE(RenderRegistry::TouchSticksIn(""));
}

// Drawing cases share the one window of the test run.
class RenderRegistryDrawTest : public RenderRegistryTest {
protected:
    // Borrowed from the shared window helper and not freed here; null when there is no GL context.
    WindowFrontend* window = nullptr;
    static void SetUpTestSuite() {
        InstallUI();
        InstallServices();
        InstallPhysics();
        RegisterRendererComponents();
    }
    void SetUp() override {
        // The base goes first, so that the registry is empty even when the test is skipped below.
        // TearDown runs after a skip too, and so must not use the window.
        RenderRegistryTest::SetUp();
        std::string error;
        window = SharedWindow(&error);
        if (!window) GTEST_SKIP() << "no GL context: " << error;
        Engine::Get().Reset();
        GameObject* cam = CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform->SetPosition({0, 12, -8});
        cam->transform->LookAt({0, 0, 2});
        cam->AddComponent<Camera>();
    }
    void TearDown() override {
        // The scene is emptied while the test's own registrations still stand; then the base
        // restores the game's.
        Engine::Get().Reset();
        RenderRegistryTest::TearDown();
    }
    // A flat 6 by 6 slab with a collider and no renderer. At x -4 and 4 two of them span -7 to -1
    // and 1 to 7, so they don't overlap.
    GameObject* Box(const std::string& tag, Vector3 at) {
        GameObject* g = CreateGameObject(tag + "Box");
        g->tag = tag;
        g->transform->SetPosition(at);
        g->AddComponent<BoxCollider>()->SetSize({6, 0.1f, 6});
        return g;
    }
    // Runs one tick and draws before reading the stats, so the number reflects grid tags set since
    // the last call.
    int GridLines() {
        Engine::Get().Step(1.0f / 60.0f);
        window->Render();
        return window->scene().stats().lineSegments;
    }
};

TEST_F(RenderRegistryDrawTest, OnlyRegisteredTagsGetAGrid) {
    Box("TeamA", {-4, 0, 0});
    Box("Zone", {4, 0, 0});
    EXPECT_EQ(GridLines(), 0) << "no grid tags registered, yet a grid was drawn";
    RenderRegistry::SetGridTags({{"Zone", {0.2f, 0.9f, 0.3f, 1}}});
    int zone = GridLines();
    EXPECT_GT(zone, 0);
    // Both tags are passed again, so the result doesn't depend on whether a call adds to the
    // earlier list or replaces it. The total can exceed the first only if the second box brings
    // lines of its own.
    RenderRegistry::SetGridTags({{"Zone", {0.2f, 0.9f, 0.3f, 1}}, {"TeamA", {0, 0, 1, 1}}});
    EXPECT_GT(GridLines(), zone);
}

TEST_F(RenderRegistryDrawTest, AnUnknownMeshDrawsTheCubePlaceholder) {
    GameObject* g = CreateGameObject("Mystery");
    auto* r = g->AddComponent<MeshRenderer>();
    r->castShadows = false;
    // Reuses one object and changes its mesh, so two results differ only by what that mesh draws.
    // The count is for the whole scene, which is why it is compared with the cube's and not with a
    // fixed number.
    auto instancesFor = [&](const char* mesh) {
        r->mesh = mesh;
        Engine::Get().Step(1.0f / 60.0f);
        window->Render();
        EXPECT_EQ(window->scene().stats().renderers, 1) << mesh;
        return window->scene().stats().instances;
    };
    int cube = instancesFor("cube");
    // The game's art is not registered here: one cube stands in for it.
    EXPECT_EQ(instancesFor("soldier.body"), cube);
    RenderRegistry::SetPartModelAsset(render_test::kPartModelAsset);
    // The one cube is taken out of the baseline and the model's pieces are put in: with a baseline
    // of 1 and a model of 6 pieces, 1 - 1 + 6 = 6 instances.
    EXPECT_EQ(instancesFor("soldier.body"),
              cube - 1 + static_cast<int>(FindPartModel("soldier.body")->pieces.size()));
}

TEST_F(RenderRegistryDrawTest, IconsNeedARegisteredSource) {
    // The asset's name has to match what templatePath below returns for id 3.
    UseContent("Army/3/3", R"({"name": "Knight",
        "components": [{"type": "MeshRenderer", "mesh": "cube", "size": [1, 2, 1]}]})");
    EXPECT_EQ(BuildUnitIcons(window->scene(), 32), 0);
    IconSource source;
    source.templatePath = [](int id) { return "Army/" + std::to_string(id) + "/" + std::to_string(id); };
    source.spriteName = [](int id) { return "Icons/" + std::to_string(id); };
    // Of the ids below 8 only 3 has a template in the temporary folder, hence exactly one icon.
    source.maxId = 8;
    RenderRegistry::SetIconSource(source);
    EXPECT_EQ(BuildUnitIcons(window->scene(), 32), 1);
    // The icon must be reachable as an ordinary sprite, under the name spriteName gives for id 3.
    EXPECT_NE(Resources::LoadSprite("Icons/3"), nullptr);
}

}  // namespace
}  // namespace engine
