/*
 * Checks scene loading and the building of object trees from JSON templates. Scenes are registered
 * as functions that create objects, so a test tells which scene is loaded by looking those objects
 * up by name. Templates come from a test content folder, and the TestMarker component records what
 * it could already see when Awake ran. Expected failures are read back from the debug log.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

using namespace engine;

namespace {
// Shared by all markers, so the fixture sets it to zero before each test.
int gAwakes = 0;
// Awake copies value and position at that moment. If it ran before FromJson, valueAtAwake would
// hold the default 0 instead of the number in the template.
struct TestMarker : Behaviour {
    int value = 0;
    int valueAtAwake = -1;
    Vector3 positionAtAwake;
    Ref<GameObject> link;
    void Awake() override {
        ++gAwakes;
        valueAtAwake = value;
        positionAtAwake = transform()->position();
    }
    void FromJson(const Json& j, const PrefabContext& ctx) {
        Read(j, "value", value);
        link = ctx.ResolveMember(j, "link");
    }
};

class SceneTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Debug::ClearLog();
        Engine::Get().Reset();
        Resources::SetContentDir(std::string(ARMYBATTLE_TEST_DATA) + "/content");
        // Templates name components by string, so the type has to be registered before one that
        // uses it is built.
        ComponentFactory::RegisterType<TestMarker>("TestMarker");
        gAwakes = 0;
    }
    void TearDown() override {
        Engine::Get().Reset();
        // The content folder is process-wide; tests that run later in the same program expect the
        // usual one.
        Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
    }
};
}  // namespace

TEST_F(SceneTemplateTest, LoadTakesEffectAtEndOfFrameAndKeepsPersistentObjects) {
    int loads = 0;
    SceneManager::SetBuildList({"A", "B"});
    SceneManager::Register("A", [] { CreateGameObject("fromA"); });
    SceneManager::Register("B", [] { CreateGameObject("fromB"); });
    int h = SceneManager::AddSceneLoaded([&](const Scene& s) {
        ++loads;
        EXPECT_FALSE(s.name.empty());
    });
    ASSERT_TRUE(SceneManager::LoadSceneNow("A"));
    GameObject* keeper = CreateGameObject("keeper");
    Object::DontDestroyOnLoad(keeper);
    // Index 1 is the second name in the build list, "B".
    SceneManager::LoadScene(1);
    EXPECT_NE(GameObject::Find("fromA"), nullptr);  // not before the end of the frame
    Engine::Get().Step(1 / 60.0f);
    EXPECT_EQ(GameObject::Find("fromA"), nullptr);
    EXPECT_NE(GameObject::Find("fromB"), nullptr);
    EXPECT_NE(GameObject::Find("keeper"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "B");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);
    // One call for LoadSceneNow and one for the load at the end of the frame.
    EXPECT_EQ(loads, 2);
    // The callback refers to the local variable loads, so it must be gone before this test
    // returns.
    SceneManager::RemoveSceneLoaded(h);
}

TEST_F(SceneTemplateTest, UnknownSceneLogsAndChangesNothing) {
    SceneManager::Register("A", [] { CreateGameObject("fromA"); });
    SceneManager::LoadSceneNow("A");
    SceneManager::LoadScene("Nope");
    SceneManager::LoadScene(99);
    Engine::Get().Step(1 / 60.0f);
    // One entry for the unknown name and one for the index; the active scene and its objects stay
    // as they were.
    EXPECT_EQ(Debug::Count("couldn't be loaded"), 2);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "A");
    EXPECT_NE(GameObject::Find("fromA"), nullptr);
}

TEST_F(SceneTemplateTest, AsyncLoadReportsRisingProgressThenCompletes) {
    SceneManager::Register("A", [] { CreateGameObject("fromA"); });
    auto op = SceneManager::LoadSceneAsync("A");
    std::vector<float> seen;
    // The limit of ten frames turns a load that never finishes into a failed assertion instead of
    // an endless loop.
    for (int i = 0; i < 10 && !op->isDone; ++i) {
        Engine::Get().Step(1 / 60.0f);
        seen.push_back(op->progress);
    }
    ASSERT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_GE(seen.size(), 3u);
    // Equal neighbours pass too: progress may stand still for a frame but must not fall.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_NE(GameObject::Find("fromA"), nullptr);
}

TEST_F(SceneTemplateTest, TemplateBuildsTreeResolvesPathsAndWakesAfterPosing) {
    const Prefab* p = Resources::LoadPrefab("Test/Unit");
    ASSERT_NE(p, nullptr);
    GameObject* a = Instantiate(p, {5, 0, 2}, Quaternion::Euler(0, 90, 0));
    GameObject* b = Instantiate(p, {-5, 0, 2}, Quaternion::identity());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, a);  // a fresh tree each time
    auto* m = a->GetComponent<TestMarker>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->valueAtAwake, 7);
    // The pose given to Instantiate is in place before Awake, so Awake code may rely on its
    // position.
    EXPECT_EQ(m->positionAtAwake, Vector3(5, 0, 2));
    ASSERT_NE(m->link.get(), nullptr);
    EXPECT_EQ(m->link.get()->name, "Head");
    EXPECT_EQ(a->layer(), 10);
    EXPECT_EQ(a->tag, "Player");
    // Root and the nested part woke; the inactive child did not.
    EXPECT_EQ(gAwakes, 4);
    Transform* weapon = a->transform->Find("Weapon");
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->gameObject->GetComponent<TestMarker>()->value, 3);
    Vector3 wp = weapon->position();  // local (0.5, 1, 0) turned 90 degrees about Y
    EXPECT_NEAR(wp.x, 5.0f, 1e-4);
    // The turn takes local (0.5, 1, 0) to (0, 1, -0.5); added to the root at (5, 0, 2), that gives
    // x 5 and z 1.5.
    EXPECT_NEAR(wp.z, 1.5f, 1e-4);
    // An unknown component is logged and left out, and the rest of the tree is still built.
    EXPECT_TRUE(Debug::Contains("unknown component type 'NoSuchComponent'"));
}

TEST_F(SceneTemplateTest, MissingBrokenAndSelfNestedTemplatesAreRefusedWithoutCrash) {
    EXPECT_EQ(Resources::LoadPrefab("Test/Missing"), nullptr);
    EXPECT_EQ(Resources::LoadPrefab("Test/Broken"), nullptr);
    EXPECT_TRUE(Debug::Contains("not valid JSON"));
    EXPECT_EQ(Resources::LoadPrefab("../etc/passwd"), nullptr);
    EXPECT_EQ(Instantiate(nullptr), nullptr);
    const Prefab* loop = Resources::LoadPrefab("Test/Loop");
    ASSERT_NE(loop, nullptr);
    // A template that nests itself loads normally and still yields a tree; the depth limit shows
    // up as a log entry, not as a null result.
    EXPECT_NE(Instantiate(loop), nullptr);
    EXPECT_TRUE(Debug::Contains("nesting too deep"));
}

TEST_F(SceneTemplateTest, ListAndLoadAllSeeTheFolder) {
    auto names = Resources::List("Test");
    EXPECT_NE(std::find(names.begin(), names.end(), "Test/Unit"), names.end());
    // A lower bound, so that adding templates to the folder does not break the test.
    EXPECT_GE(Resources::LoadAll("Test").size(), 3u);  // the broken one is skipped
}
