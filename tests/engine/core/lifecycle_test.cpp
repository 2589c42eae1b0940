/*
 * Records the order in which the engine calls a behaviour's lifecycle methods and checks when
 * references to destroyed things go empty. A probe component appends each call, prefixed with its
 * object's name, to a list owned by the fixture and reached through a global pointer. The tests
 * create, switch or destroy objects, step the engine where a frame is needed, and compare the list
 * with the expected sequence.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

using namespace engine;

namespace {
// The callbacks write through this unchecked, so it must be set before a Probe is created and
// cleared only after the reset in TearDown.
std::vector<std::string>* gEvents = nullptr;

struct Probe : Behaviour {
    int value = 0;
    // -1 stands for "Start has not run".
    int seenInStart = -1;
    void Awake() override { gEvents->push_back(name() + ":Awake"); }
    void OnEnable() override { gEvents->push_back(name() + ":OnEnable"); }
    void Start() override {
        seenInStart = value;
        gEvents->push_back(name() + ":Start");
    }
    void Update() override { gEvents->push_back(name() + ":Update"); }
    void OnDisable() override { gEvents->push_back(name() + ":OnDisable"); }
    void OnDestroy() override { gEvents->push_back(name() + ":OnDestroy"); }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
        gEvents = &events;
    }
    void TearDown() override {
        Engine::Get().Reset();
        gEvents = nullptr;
    }
    std::vector<std::string> events;
};
}  // namespace

TEST_F(LifecycleTest, AwakeEnableStartUpdateInOrderAndStartSeesCreatorFields) {
    GameObject* g = CreateGameObject("u");
    Probe* p = g->AddComponent<Probe>();
    p->value = 42;  // set by the creator in the creating frame
    EXPECT_EQ(events, (std::vector<std::string>{"u:Awake", "u:OnEnable"}));
    Engine::Get().Step(1 / 60.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"u:Awake", "u:OnEnable", "u:Start", "u:Update"}));
    EXPECT_EQ(p->seenInStart, 42);
}

// Neither AddComponent nor the step reaches the probe while its object is inactive;
// SetActive(true) then runs Awake and OnEnable itself, before any further step.
TEST_F(LifecycleTest, InactiveObjectDefersAwakeUntilActivated) {
    GameObject* g = CreateGameObject("u");
    g->SetActive(false);
    g->AddComponent<Probe>();
    Engine::Get().Step(1 / 60.0f);
    EXPECT_TRUE(events.empty());
    g->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"u:Awake", "u:OnEnable"}));
    g->SetActive(false);
    EXPECT_EQ(events.back(), "u:OnDisable");
}

TEST_F(LifecycleTest, DestroyCallsDisableAndDestroyAndEmptiesRefAtOnce) {
    GameObject* g = CreateGameObject("u");
    Probe* p = g->AddComponent<Probe>();
    Ref<Probe> ref(p);
    Ref<GameObject> objRef(g);
    Engine::Get().Step(1 / 60.0f);
    events.clear();
    Object::Destroy(g);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(objRef.get(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"u:OnDisable", "u:OnDestroy"}));
    Engine::Get().Step(1 / 60.0f);
    EXPECT_EQ(GameObject::Find("u"), nullptr);
}

TEST_F(LifecycleTest, DestroyedComponentRefIsEmptyWhileObjectLives) {
    GameObject* g = CreateGameObject("u");
    Probe* p = g->AddComponent<Probe>();
    Ref<Probe> ref(p);
    Object::Destroy(p);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(g->GetComponent<Probe>(), nullptr);
    EXPECT_NE(GameObject::Find("u"), nullptr);
    Engine::Get().Step(1 / 60.0f);
    // Destroyed before its first frame, the component must not get an Update from this step.
    EXPECT_EQ(std::count(events.begin(), events.end(), "u:Update"), 0);
}
