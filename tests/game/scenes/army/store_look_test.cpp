// The store's show pieces are the units' own looks: the drawn parts and
// animator of the template's first upgrade level in the team-A dress, none of
// its battle components; they turn in real time; a unit without a template
// gets a stand-in and one log line.
#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include "engine/core/renderer.h"
#include "engine/services/animator.h"
#include "game/army/showroom_model.h"
#include "game/army/zuv_player_selection.h"
#include "meta_fixture.h"

namespace meta_test {
namespace {

const char* kDragonTemplate = R"js({
  "name": "Dragon",
  "components": [
    {"type": "NPCBehaviour", "Health": 900,
     "MaterialTeamA": {"name": "TeamA_Blue", "color": [0.2, 0.4, 0.95, 1]}},
    {"type": "BoxCollider", "size": [2, 2, 2]},
    {"type": "Animator", "states": {"Idle": 1.0, "Run": 0.6}, "default": "Idle"}],
  "children": [
    {"name": "Levels", "children": [
      {"name": "0", "components": [
        {"type": "SkinnedMeshRenderer", "mesh": "dragon.body", "size": [1.6, 1.2, 3.2], "offset": [0, 3.2, 0]},
        {"type": "NPCMaterial"}]},
      {"name": "1", "components": [
        {"type": "SkinnedMeshRenderer", "mesh": "dragon.wings", "size": [6.6, 0.1, 1.4]}]}]},
    {"name": "Head", "position": [0, 3.6, 1.9], "components": [
      {"type": "MeshRenderer", "mesh": "dragon.head", "size": [0.6, 0.6, 0.9]},
      {"type": "SphereCollider", "radius": 1}]}]
})js";

class StoreLookTest : public MetaTest {
protected:
    void SetUp() override {
        MetaTest::SetUp();
        engine::RegisterRendererComponents();
    }
    void WriteTemplate(int id, const char* text) {
        auto dir = root / "content" / "Army" / std::to_string(id);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / (std::to_string(id) + ".json")) << text;
        engine::Resources::ClearCache();
    }
    static engine::GameObject* Model(int id) {
        engine::GameObject* s = engine::GameObject::Find("ZUV_PlayerSelection");
        auto* store = s ? s->GetComponent<game::ZUV_PlayerSelection>() : nullptr;
        if (!store) return nullptr;
        for (const auto& p : store->Players)
            if (engine::GameObject* g = p.PlayerObject.get(); g && g->name == std::to_string(id)) return g;
        return nullptr;
    }
};

TEST_F(StoreLookTest, ShowsTheTemplatesLookWithoutItsBattleParts) {
    WriteTemplate(3, kDragonTemplate);
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("PlayerSelection"));
    Step();
    engine::GameObject* dragon = Model(3);
    ASSERT_NE(dragon, nullptr);

    std::set<std::string> meshes;
    for (engine::Renderer* r : dragon->GetComponentsInChildren<engine::Renderer>(true)) {
        meshes.insert(r->mesh);
        if (r->mesh != "cylinder") {
            EXPECT_EQ(r->material.name, "TeamA_Blue") << r->mesh;
        }
    }
    // Level 0's body, the head and the pedestal; not level 1's wings.
    EXPECT_EQ(meshes, (std::set<std::string>{"dragon.body", "dragon.head", "cylinder"}));
    EXPECT_NE(dragon->GetComponentInChildren<engine::Animator>(true), nullptr) << "idle breathing";
    std::vector<engine::GameObject*> todo{dragon};
    while (!todo.empty()) {
        engine::GameObject* g = todo.back();
        todo.pop_back();
        for (const auto& c : g->components()) {
            bool look = dynamic_cast<engine::Renderer*>(c.get()) ||
                        dynamic_cast<engine::Animator*>(c.get()) || dynamic_cast<game::TurnTable*>(c.get()) ||
                        dynamic_cast<engine::Transform*>(c.get());
            EXPECT_TRUE(look) << "battle component " << typeid(*c).name() << " on '" << g->name << "'";
        }
        for (engine::Transform* ch : g->transform->children()) todo.push_back(ch->gameObject);
    }
    // Fitted to the stand: the 4 m long flyer shrinks and is set down on it
    // (its lowest part is 2.6 m up in the template).
    engine::GameObject* body = dragon->transform->GetChild(0)->gameObject;
    EXPECT_LT(body->transform->localScale().y, 0.9f);
    EXPECT_NEAR(body->transform->localPosition().y, 0.1f - 2.6f * body->transform->localScale().y, 0.01f);

    // Turning in real time, also while the game's time stands still.
    engine::Time::timeScale() = 0;
    float before = dragon->transform->eulerAngles().y;
    Advance(1.0f);
    float turned = std::fmod(dragon->transform->eulerAngles().y - before + 360.0f, 360.0f);
    EXPECT_GT(turned, 5.0f);
    EXPECT_LT(turned, 60.0f);
    engine::Time::timeScale() = 1;
}

TEST_F(StoreLookTest, AUnitWithoutATemplateGetsAStandInAndOneLogLine) {
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("PlayerSelection"));
    Step(3);
    for (int id : {3, 4, 5}) {
        engine::GameObject* m = Model(id);
        ASSERT_NE(m, nullptr) << id;
        bool standIn = false;
        for (engine::Renderer* r : m->GetComponentsInChildren<engine::Renderer>(true))
            standIn = standIn || r->mesh == "capsule";
        EXPECT_TRUE(standIn) << id;
        EXPECT_EQ(engine::Debug::Count("Store: unit " + std::to_string(id) + " has no template look"), 1);
    }
}

}  // namespace
}  // namespace meta_test
