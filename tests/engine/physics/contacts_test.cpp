// Collision and trigger notifications: once per pair entering, after the step,
// to the right objects, and never to an object a handler destroyed.
#include <cstring>
#include <functional>
#include <random>

#include "engine/core/parallel.h"
#include "physics_test_util.h"

namespace physics_test {
namespace {

class ContactTest : public PhysicsTest {};

// Records whether it was called from inside the physics step's callbacks.
class StepWitness : public Behaviour {
public:
    int calls = 0;
    double fixedTimeAtCall = -1;
    void OnCollisionEnter(const Collision&) override { ++calls; }
};

TEST_F(ContactTest, DroppedSphereLandsOnBoxWithOneCollisionEnterOnTop) {
    GameObject* ground = Box("ground", {0, -0.5f, 0}, {10, 1, 10});  // top face at y = 0
    Recorder* groundRec = ground->AddComponent<Recorder>();
    GameObject* ball = Ball("ball", {0, 3, 0}, 0.5f);
    Recorder* ballRec = ball->AddComponent<Recorder>();
    Frames(150);

    EXPECT_EQ(ballRec->collisionEnters, 1);
    EXPECT_EQ(groundRec->collisionEnters, 1);
    EXPECT_NEAR(ball->transform->position().y, 0.5f, 0.03f);
    ASSERT_FALSE(ballRec->last.contacts.empty());
    for (const ContactPoint& p : ballRec->last.contacts) {
        EXPECT_NEAR(p.point.y, 0.0f, 0.08f);  // a step's fall of 0.14 m can sink in
        EXPECT_NEAR(p.point.x, 0.0f, 0.05f);
        EXPECT_GT(p.normal.y, 0.99f);  // away from the ground, towards the ball
        EXPECT_EQ(p.thisCollider, ball->GetComponent<Collider>());
        EXPECT_EQ(p.otherCollider, ground->GetComponent<Collider>());
    }
    EXPECT_EQ(ballRec->last.gameObject, ground);
    EXPECT_EQ(ballRec->last.rigidbody, nullptr);
    EXPECT_GT(ballRec->last.relativeVelocity.y, 3.0f);  // it was falling onto the ground
    EXPECT_EQ(groundRec->last.gameObject, ball);
    EXPECT_EQ(groundRec->last.rigidbody, ball->GetComponent<Rigidbody>());
    ASSERT_FALSE(groundRec->last.contacts.empty());
    EXPECT_LT(groundRec->last.contacts[0].normal.y, -0.99f);
}

TEST_F(ContactTest, NotificationsComeAfterTheStepNotFromInsideBullet) {
    Box("ground", {0, -0.5f, 0}, {10, 1, 10});
    GameObject* ball = Ball("ball", {0, 0.6f, 0}, 0.5f);
    // A handler that touches the world must be safe: it queries and destroys.
    class Meddler : public Behaviour {
    public:
        int calls = 0;
        void OnCollisionEnter(const Collision& c) override {
            ++calls;
            RaycastHit hit;
            Physics::Raycast(Ray{{0, 5, 0}, {0, -1, 0}}, hit);
            Physics::OverlapSphere({0, 0, 0}, 3);
            Object::Destroy(c.collider);
            gameObject->AddComponent<BoxCollider>();
        }
    };
    Meddler* m = ball->AddComponent<Meddler>();
    Frames(20);
    EXPECT_EQ(m->calls, 1);
}

TEST_F(ContactTest, ChildColliderTellsItsObjectAndItsBodysObject) {
    Box("ground", {0, -0.5f, 0}, {10, 1, 10});
    GameObject* root = CreateGameObject("root");
    root->transform->SetPosition({0, 2, 0});
    root->AddComponent<Rigidbody>();
    Recorder* rootRec = root->AddComponent<Recorder>();
    GameObject* foot = CreateGameObject("foot", root->transform);
    foot->transform->SetLocalPosition({0, -0.5f, 0});
    foot->AddComponent<SphereCollider>()->SetRadius(0.25f);
    Recorder* footRec = foot->AddComponent<Recorder>();
    Frames(100);
    EXPECT_EQ(rootRec->collisionEnters, 1);
    EXPECT_EQ(footRec->collisionEnters, 1);
    EXPECT_NEAR(root->transform->position().y, 0.75f, 0.05f);  // rests on the foot
}

// A small fast projectile through a unit's trigger capsule, as weapons fire it.
struct ShotCase {
    float speed;
    bool unitHasKinematicBody;
    bool projectileIsTrigger;
};

TEST_F(ContactTest, FastSphereThroughTriggerCapsuleEntersExactlyOnce) {
    const ShotCase cases[] = {
        {5, false, false}, {20, false, false}, {50, false, false}, {120, false, false},
        {50, true, false}, {50, false, true},  {120, true, true},
    };
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " kinematic " << c.unitHasKinematicBody
                                        << " trigger projectile " << c.projectileIsTrigger);
        Engine::Get().Reset();
        GameObject* unit = CreateGameObject("unit");
        unit->SetLayer(11);
        // Between the step samples of 50 and 120 m/s: only a swept test sees it.
        unit->transform->SetPosition({0, 1, 10.5f});
        auto* cap = unit->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.4f);
        cap->SetHeight(2);
        cap->SetTrigger(true);
        if (c.unitHasKinematicBody) unit->AddComponent<Rigidbody>()->isKinematic = true;
        Recorder* unitRec = unit->AddComponent<Recorder>();

        GameObject* shot = Ball("arrow", {0, 1, 0}, 0.05f, false, 0);
        shot->GetComponent<SphereCollider>()->SetTrigger(c.projectileIsTrigger);
        Recorder* shotRec = shot->AddComponent<Recorder>();
        shot->GetComponent<Rigidbody>()->AddForce({0, 0, c.speed}, ForceMode::VelocityChange);
        Frames(static_cast<int>(30 / c.speed / 0.02f) + 5);

        EXPECT_GT(shot->transform->position().z, 15.0f);  // it flew on through
        EXPECT_EQ(shotRec->triggerEnters, 1);
        EXPECT_EQ(unitRec->triggerEnters, 1);
        EXPECT_EQ(shotRec->triggerExits, 1);
        EXPECT_EQ(shotRec->collisionEnters, 0);
        ASSERT_EQ(shotRec->triggerOthers.size(), 1u);
        EXPECT_EQ(shotRec->triggerOthers[0], cap);
    }
}

// Where a shot was when it heard it had left a trigger.
class ExitWitness : public Behaviour {
public:
    std::vector<float> exitZ;
    void OnTriggerExit(Collider*) override { exitZ.push_back(transform()->position().z); }
};

// A shot flying straight through a trigger leaves a contact point behind that
// never slides sideways; the exit must come when the shot is out, not when
// Bullet gets round to dropping the pair.
TEST_F(ContactTest, AShotThroughATriggerHearsTheExitAsItComesOut) {
    struct Case {
        float speed;
        bool box;
    };
    const Case cases[] = {{5, false}, {12, false}, {24, false}, {5, true}, {24, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << (c.box ? " box" : " capsule"));
        Engine::Get().Reset();
        GameObject* unit = CreateGameObject("unit");
        unit->transform->SetPosition({0, 1, 10});
        float farSide = 10;
        if (c.box) {
            auto* box = unit->AddComponent<BoxCollider>();
            box->SetSize({1, 2, 1});
            box->SetTrigger(true);
            farSide += 0.5f;
        } else {
            auto* cap = unit->AddComponent<CapsuleCollider>();
            cap->SetRadius(0.4f);
            cap->SetHeight(1.8f);
            cap->SetTrigger(true);
            farSide += 0.4f;
        }
        const float radius = 0.2f;
        GameObject* shot = Ball("fireball", {0, 1, 0}, radius, false);
        auto* witness = shot->AddComponent<ExitWitness>();
        shot->GetComponent<Rigidbody>()->SetVelocity({0, 0, c.speed});
        Frames(static_cast<int>(20 / c.speed / 0.02f));
        ASSERT_EQ(witness->exitZ.size(), 1u);
        // Out of the trigger, and no more than two steps (plus Bullet's margins) beyond.
        EXPECT_GT(witness->exitZ[0], farSide + radius - 0.05f);
        EXPECT_LT(witness->exitZ[0], farSide + radius + 2 * c.speed * 0.02f + 0.15f);
    }
}

// Bullet finds pairs in the order of its trees, which depend on how things
// moved before; the news must not.
TEST_F(ContactTest, TriggersEnteredInOneStepAreToldInTheOrderTheyWereMade) {
    std::vector<Collider*> made;
    for (int i = 0; i < 12; ++i) {
        GameObject* g = Box("trigger", {static_cast<float>(i) * 3, 0, 0}, {1, 1, 1});
        g->GetComponent<BoxCollider>()->SetTrigger(true);
        made.push_back(g->GetComponent<Collider>());
    }
    Frames(2);
    // Gather them over one spot, newest first and with a detour each, so the
    // broadphase holds them in an order unlike their age.
    for (int i = 11; i >= 0; --i) {
        made[i]->transform()->SetPosition({0, 5, static_cast<float>(i)});
        Frames(1);
        made[i]->transform()->SetPosition({0.01f * static_cast<float>(i % 3), 0, 0});
        Frames(1);
    }
    GameObject* ball = Ball("ball", {0, 3, 0}, 0.3f);
    Recorder* rec = ball->AddComponent<Recorder>();
    Frames(60);
    ASSERT_EQ(rec->triggerOthers.size(), made.size());
    EXPECT_EQ(rec->triggerOthers, made);
}

TEST_F(ContactTest, FastSphereDoesNotTunnelThroughAThinWall) {
    GameObject* wall = Box("wall", {0, 1, 10}, {4, 4, 0.1f});
    Recorder* wallRec = wall->AddComponent<Recorder>();
    GameObject* shot = Ball("bolt", {0, 1, 0}, 0.05f, false);
    shot->GetComponent<Rigidbody>()->SetVelocity({0, 0, 80});
    Frames(30);
    EXPECT_LT(shot->transform->position().z, 10.0f);
    EXPECT_EQ(wallRec->collisionEnters, 1);
}

// Between two steps a fast body crosses a thin wall, with a trigger riding
// along on a child. Only a crossing with a trigger on one side is news, and
// only where the layers meet; the body's own solid shape passes through
// (its layer ignores the wall's) so that the crossing happens at all. The
// body's object hears its rider's news too.
struct CrossingCase {
    const char* what;
    bool wallIsTrigger, shotIsTrigger, riderOnWallsLayer;
    int shotEnters, riderEnters, wallEnters;
};

TEST_F(ContactTest, AFastBodyHearsOfTheTriggersItCrossedAndNothingElse) {
    const CrossingCase cases[] = {
        {"solid wall, solid shot, rider on the wall's layer", false, false, true, 1, 1, 1},
        {"solid wall, solid shot, rider on an ignored layer", false, false, false, 0, 0, 0},
        {"trigger wall, solid shot, rider on an ignored layer", true, false, false, 0, 0, 0},
        {"trigger wall, trigger shot, rider on the wall's layer", true, true, true, 1, 1, 1},
    };
    for (const CrossingCase& k : cases) {
        SCOPED_TRACE(k.what);
        Engine::Get().Reset();
        Physics::IgnoreLayerCollision(12, 13);
        Physics::IgnoreLayerCollision(14, 13);
        GameObject* wall = Box("wall", {0, 1, 10}, {4, 4, 0.1f}, 13);
        wall->GetComponent<BoxCollider>()->SetTrigger(k.wallIsTrigger);
        Recorder* wallRec = wall->AddComponent<Recorder>();
        GameObject* shot = Ball("bolt", {0, 1, 0}, 0.05f, false, 12);
        shot->GetComponent<SphereCollider>()->SetTrigger(k.shotIsTrigger);
        Recorder* shotRec = shot->AddComponent<Recorder>();
        GameObject* rider = CreateGameObject("rider", shot->transform);
        rider->SetLayer(k.riderOnWallsLayer ? 0 : 14);
        rider->transform->SetLocalPosition({0, 0.2f, 0});
        auto* sense = rider->AddComponent<SphereCollider>();
        sense->SetRadius(0.05f);
        sense->SetTrigger(true);
        Recorder* riderRec = rider->AddComponent<Recorder>();
        shot->GetComponent<Rigidbody>()->SetVelocity({0, 0, 120});
        Frames(12);
        EXPECT_GT(shot->transform->position().z, 15.0f);  // through, not stopped
        EXPECT_EQ(shotRec->triggerEnters, k.shotEnters);
        EXPECT_EQ(riderRec->triggerEnters, k.riderEnters);
        EXPECT_EQ(wallRec->triggerEnters, k.wallEnters);
        EXPECT_EQ(wallRec->collisionEnters + shotRec->collisionEnters, 0);
    }
}

TEST_F(ContactTest, ObjectDestroyedByAHandlerHearsNothingMoreThatStep) {
    // Two balls land on the box in the same step; the box destroys itself at the
    // first contact and must not hear about the second. Counts live outside the
    // components, whose memory goes at the end of the frame.
    static int destroyerCalls, laterCalls;
    destroyerCalls = laterCalls = 0;
    class SelfDestruct : public Behaviour {
    public:
        void OnCollisionEnter(const Collision&) override {
            ++destroyerCalls;
            Object::Destroy(gameObject);
        }
    };
    class Later : public Behaviour {
    public:
        void OnCollisionEnter(const Collision&) override { ++laterCalls; }
    };
    GameObject* ground = Box("ground", {0, -0.5f, 0}, {10, 1, 10});
    ground->AddComponent<SelfDestruct>();
    ground->AddComponent<Later>();  // after the destroyer on the same object
    GameObject* a = Ball("a", {-2, 0.49f, 0}, 0.5f);
    GameObject* b = Ball("b", {2, 0.49f, 0}, 0.5f);
    Recorder* ra = a->AddComponent<Recorder>();
    Recorder* rb = b->AddComponent<Recorder>();
    Engine::Get().Step(0.02f);
    EXPECT_EQ(destroyerCalls, 1);
    EXPECT_EQ(laterCalls, 0);
    // Each ball heard at most about the ground, and no one crashed.
    EXPECT_LE(ra->collisionEnters + rb->collisionEnters, 2);
    Frames(20);
    EXPECT_EQ(destroyerCalls, 1);
    EXPECT_LT(a->transform->position().y, 0.0f);  // the ground is gone: they fall
}

TEST_F(ContactTest, IgnoredLayersNeverTouch) {
    Physics::IgnoreLayerCollision(10, 11);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(11, 10));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(5, 0));  // the UI touches nothing
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(10, 10));
    GameObject* floor = Box("floor", {0, -0.5f, 0}, {10, 1, 10}, 11);
    Recorder* floorRec = floor->AddComponent<Recorder>();
    GameObject* ball = Ball("ball", {0, 1, 0}, 0.5f, true, 10);
    Frames(40);
    EXPECT_LT(ball->transform->position().y, -1.0f);
    EXPECT_EQ(floorRec->collisionEnters, 0);
    // Switching it back on mid-game takes effect at the next step.
    Physics::IgnoreLayerCollision(10, 11, false);
    GameObject* ball2 = Ball("ball2", {3, 1, 0}, 0.5f, true, 10);
    Frames(60);
    EXPECT_NEAR(ball2->transform->position().y, 0.5f, 0.05f);
    EXPECT_EQ(floorRec->collisionEnters, 1);
    Physics::IgnoreLayerCollision(-1, 40);
    EXPECT_TRUE(Debug::Contains("layer numbers must be between 0 and 31"));
}

// A floor changed during play holds a resting ball no longer: as a trigger, on
// a layer that ignores the ball's, or switched off. Each is one setter call
// with nothing else moving, so only the changed-collider list can carry it.
TEST_F(ContactTest, AFloorChangedDuringPlayLetsTheBallFallThrough) {
    struct Case {
        const char* what;
        std::function<void(GameObject*)> change;
    };
    const Case cases[] = {
        {"made a trigger", [](GameObject* f) { f->GetComponent<BoxCollider>()->SetTrigger(true); }},
        {"moved to an ignored layer", [](GameObject* f) { f->SetLayer(11); }},
        {"shrunk to a sliver beside the ball",
         [](GameObject* f) {
             auto* box = f->GetComponent<BoxCollider>();
             box->SetSize({0.5f, 1, 0.5f});
             box->SetCenter({4, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Get().Reset();
        Physics::IgnoreLayerCollision(10, 11);
        GameObject* floor = Box("floor", {0, -0.5f, 0}, {10, 1, 10});
        GameObject* ball = Ball("ball", {0, 1, 0}, 0.5f, true, 10);
        Frames(60);
        ASSERT_NEAR(ball->transform->position().y, 0.5f, 0.05f);
        c.change(floor);
        Frames(40);
        EXPECT_LT(ball->transform->position().y, -1.0f);
    }
}

// A crowd large enough for the sync to read its poses on several threads:
// balls dropped onto moving boxes land, bounce and report the same, bit for
// bit, with one thread and with four, over several seeds.
TEST_F(ContactTest, ACrowdPlaysTheSameWithOneThreadAndWithFour) {
    struct Outcome {
        std::vector<Vector3> balls;
        std::vector<int> enters;
    };
    auto play = [](uint32_t seed, int threads) {
        Parallel::SetThreadCount(threads);
        Engine::Get().Reset();
        std::mt19937 rng(seed);
        std::vector<Transform*> crowd;
        for (int i = 0; i < 1200; ++i) {
            GameObject* u = Box("u", {(i % 40) * 1.5f, 0, (i / 40) * 1.5f}, {1, 1, 1});
            crowd.push_back(u->transform);
        }
        std::vector<GameObject*> balls;
        std::vector<Recorder*> recs;
        for (int i = 0; i < 40; ++i) {
            GameObject* b =
                Ball("ball", {(rng() % 60) * 1.0f, 2.0f + (rng() % 4), (rng() % 45) * 1.0f}, 0.4f);
            balls.push_back(b);
            recs.push_back(b->AddComponent<Recorder>());
        }
        for (int f = 0; f < 40; ++f) {
            for (size_t i = 0; i < crowd.size(); ++i)
                crowd[i]->Translate({((i + f) % 3) * 0.01f, 0, ((i * 7 + f) % 5) * -0.01f});
            Frames(1);
        }
        Outcome o;
        for (GameObject* b : balls) o.balls.push_back(b->transform->position());
        for (Recorder* r : recs) o.enters.push_back(r->collisionEnters);
        return o;
    };
    const int before = Parallel::ThreadCount();
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        Outcome one = play(seed, 1);
        Outcome four = play(seed, 4);
        ASSERT_EQ(one.balls.size(), four.balls.size());
        for (size_t i = 0; i < one.balls.size(); ++i) {
            EXPECT_EQ(std::memcmp(&one.balls[i], &four.balls[i], sizeof(Vector3)), 0) << "ball " << i;
        }
        EXPECT_EQ(one.enters, four.enters);
    }
    Parallel::SetThreadCount(before);
}

TEST_F(ContactTest, KinematicAndStaticCrowdsMakeNoPairs) {
    // Overlapping unit capsules on kinematic bodies and static scenery: no work.
    for (int i = 0; i < 30; ++i) {
        GameObject* u = CreateGameObject("u");
        u->transform->SetPosition({i * 0.3f, 1, 0});
        u->AddComponent<CapsuleCollider>()->SetTrigger(i % 2 == 0);
        u->AddComponent<Rigidbody>()->isKinematic = true;
        GameObject* s = Box("s", {i * 0.3f, 1, 0.2f}, {1, 1, 1});
        (void)s;
    }
    Frames(3);
    for (Rigidbody* rb : [] {
             std::vector<Rigidbody*> v;
             for (GameObject* g : Engine::Get().Objects())
                 if (g)
                     if (auto* r = g->GetComponent<Rigidbody>()) v.push_back(r);
             return v;
         }())
        rb->transform()->Translate({0.01f, 0, 0});
    Frames(3);
    EXPECT_EQ(Physics::GetStats().overlappingPairs, 0);
    EXPECT_EQ(Physics::GetStats().manifolds, 0);
    // One dynamic body among them does make pairs.
    Ball("d", {3, 1, 0}, 0.5f, false);
    Frames(1);
    EXPECT_GT(Physics::GetStats().overlappingPairs, 0);
}

TEST_F(ContactTest, TriggerOnAMovingStaticColliderSeesABody) {
    // Units without a body are moved through their Transform by path following.
    GameObject* unit = CreateGameObject("unit");
    unit->transform->SetPosition({-5, 0, 0});
    auto* cap = unit->AddComponent<CapsuleCollider>();
    cap->SetTrigger(true);
    Recorder* rec = unit->AddComponent<Recorder>();
    GameObject* ball = Ball("resting", {0, 0, 0}, 0.5f, false);
    ball->GetComponent<Rigidbody>()->Sleep();
    for (int i = 0; i < 100; ++i) {
        unit->transform->Translate({0.1f, 0, 0});
        Frames(1);
    }
    EXPECT_EQ(rec->triggerEnters, 1);
    EXPECT_EQ(rec->triggerExits, 1);
}

TEST_F(ContactTest, AUnitWalkingOverABallThatCameToRestSeesIt) {
    // The ball rests long enough to fall asleep and leave the broadphase's
    // moving set; the unit's trigger must still find it.
    Box("floor", {0, -0.5f, 0}, {40, 1, 40});
    GameObject* ball = Ball("arrow", {0, 0.3f, 0}, 0.25f);
    Frames(400);
    ASSERT_TRUE(ball->GetComponent<Rigidbody>()->IsSleeping());
    GameObject* unit = CreateGameObject("unit");
    unit->transform->SetPosition({-5, 1, 0});
    auto* cap = unit->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.4f);
    cap->SetHeight(2);
    cap->SetTrigger(true);
    Recorder* rec = unit->AddComponent<Recorder>();
    for (int i = 0; i < 100; ++i) {
        unit->transform->Translate({0.1f, 0, 0});
        Frames(1);
    }
    EXPECT_EQ(rec->triggerEnters, 1);
    EXPECT_EQ(rec->triggerExits, 1);
}

TEST_F(ContactTest, DisabledColliderStartsAfreshWhenEnabledAgain) {
    GameObject* zone = Box("zone", {0, 0, 0}, {4, 4, 4});
    auto* col = zone->GetComponent<BoxCollider>();
    col->SetTrigger(true);
    Recorder* rec = zone->AddComponent<Recorder>();
    Ball("ball", {0, 0, 0}, 0.5f, false);
    Frames(2);
    EXPECT_EQ(rec->triggerEnters, 1);
    col->SetEnabled(false);
    Frames(2);
    col->SetEnabled(true);
    Frames(2);
    EXPECT_EQ(rec->triggerEnters, 2);
}

TEST_F(ContactTest, TemplatesBuildPhysicsComponentsFromJson) {
    Json j;
    ASSERT_TRUE(ParseJson(R"({"name":"Shot","layer":10,"components":[
        {"type":"SphereCollider","radius":0.25,"isTrigger":true,"center":[0,1,0]},
        {"type":"Rigidbody","mass":2,"useGravity":false,"drag":0.5},
        {"type":"ConstantForce","force":[0,-1,0]},
        {"type":"CapsuleCollider","radius":0.3,"height":2,"direction":7},
        {"type":"BoxCollider","size":[1,2,3],"enabled":false},
        {"type":"Camera","fieldOfView":40,"rect":[0,0,0.5,1]}]})",
                          j));
    JsonPrefab prefab("Shot", j);
    GameObject* g = Instantiate(&prefab, {0, 0, 0}, Quaternion::identity());
    ASSERT_NE(g, nullptr);
    auto* s = g->GetComponent<SphereCollider>();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->radius(), 0.25f);
    EXPECT_TRUE(s->isTrigger());
    EXPECT_FLOAT_EQ(s->center().y, 1);
    auto* rb = g->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass, 2);
    EXPECT_FALSE(rb->useGravity);
    EXPECT_FLOAT_EQ(g->GetComponent<ConstantForce>()->force.y, -1);
    EXPECT_EQ(g->GetComponent<CapsuleCollider>()->direction(), 1);
    EXPECT_TRUE(Debug::Contains("direction must be 0, 1 or 2"));
    EXPECT_FALSE(g->GetComponent<BoxCollider>()->enabled());
    EXPECT_FLOAT_EQ(g->GetComponent<Camera>()->fieldOfView, 40);
    EXPECT_FLOAT_EQ(g->GetComponent<Camera>()->rect.width, 0.5f);
    Frames(50);
    // 1 N on 2 kg for 1 s against a drag of 0.5 per second: 1 - e^-0.5.
    EXPECT_NEAR(rb->velocity().y, -(1 - std::exp(-0.5f)), 0.02f);
}

}  // namespace
}  // namespace physics_test
