// Physics::Resettle rebuilds Bullet's side of the world: nothing of the scene
// is lost and touches in progress go on. (That the battle after it no longer
// depends on the steps before is checked by the replay tests of the game.)
#include "physics_test_util.h"

namespace physics_test {
namespace {

class ResettleTest : public PhysicsTest {};

}  // namespace

TEST_F(ResettleTest, KeepsEveryColliderInTheWorld) {
    GameObject* box = Box("box", {0, 0, 0}, {2, 2, 2});
    Frames(5);
    ASSERT_TRUE(Physics::Resettle());
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(Ray{{0, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider, box->GetComponent<Collider>());
    EXPECT_EQ(Physics::GetStats().colliders, 1);
}

TEST_F(ResettleTest, ATouchInProgressGoesOnWithoutASecondEnter) {
    GameObject* zone = Box("zone", {0, 0, 0}, {4, 4, 4});
    zone->GetComponent<Collider>()->SetTrigger(true);
    Recorder* rec = zone->AddComponent<Recorder>();
    GameObject* ball = Ball("ball", {0, 0, 0}, 0.5f, false);
    Frames(3);
    ASSERT_EQ(rec->triggerEnters, 1);
    ASSERT_TRUE(Physics::Resettle());
    Frames(3);
    EXPECT_EQ(rec->triggerEnters, 1);
    EXPECT_EQ(rec->triggerExits, 0);
    // It still leaves once it goes.
    ball->transform->SetPosition({20, 0, 0});
    Frames(2);
    EXPECT_EQ(rec->triggerExits, 1);
}

}  // namespace physics_test
