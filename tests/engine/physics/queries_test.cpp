// Ray casts and sphere overlaps: what they see and what they must not.
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/screen.h"
#include "physics_test_util.h"

namespace physics_test {
namespace {

// Builds small collider scenes and puts rays and spheres through them, mostly without a simulation
// step in between. The queries themselves must therefore take in whatever changed in transforms,
// shapes and enabled states since the last one. The world, its statistics and the list of moved
// transforms are engine-wide state. The fixture resets the engine once per test, so tests that
// rebuild their scene for each table row, count or seed reset it again inside the loop. Expected
// distances come from plain geometry: the centre of the shape less half its depth along the ray.
class QueryTest : public PhysicsTest {};

// The main camera at the origin looks along +Z; boxes stand in front of it.
struct RayCase {
    // Names the row in failure output through SCOPED_TRACE, since the rows share the same
    // assertions.
    const char* what;
    int mask;
    // Adds a third box on layer 5, nearer to the camera than the other two.
    bool uiBlocker;
    const char* expectHit;  // null: nothing
    // World z of the face turned to the camera: a box of depth 1 centred at z 5 is met at 5 - 0.5
    // = 4.5. Not read when no hit is expected.
    float expectZ;
};

TEST_F(QueryTest, RayFromMainCameraThroughScreenCentre) {
    const RayCase cases[] = {
        {"nearest wins", LayerMask::Everything, false, "near", 4.5f},
        {"masked-out near box is skipped", LayerMask::Of(0), false, "far", 9.5f},
        {"UI-layer box never blocks", LayerMask::Of(0), true, "far", 9.5f},
        {"UI box skipped even with every layer", LayerMask::Everything, true, "near", 4.5f},
        {"mask of nothing", 0, false, nullptr, 0},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Get().Reset();
        Screen::width() = 800;
        Screen::height() = 600;
        GameObject* camObj = CreateGameObject("Cam");
        camObj->tag = "MainCamera";
        camObj->AddComponent<Camera>();
        Box("near", {0, 0, 5}, {1, 1, 1}, 8);
        Box("far", {0, 0, 10}, {1, 1, 1}, 0);
        if (c.uiBlocker) Box("ui", {0, 0, 2}, {3, 3, 1}, 5);

        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        Ray ray = cam->ScreenPointToRay({400, 300, 0});
        RaycastHit hit;
        bool got = Physics::Raycast(ray, hit, Mathf::Infinity, c.mask);
        if (!c.expectHit) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(hit.collider->name(), c.expectHit);
        EXPECT_NEAR(hit.point.x, 0, 1e-3);
        EXPECT_NEAR(hit.point.y, 0, 1e-3);
        EXPECT_NEAR(hit.point.z, c.expectZ, 1e-3);
        EXPECT_NEAR(hit.normal.z, -1, 1e-3);
        EXPECT_NEAR(hit.distance, Vector3::Distance(ray.origin, hit.point), 1e-3);
        EXPECT_EQ(hit.transform, hit.collider->transform());
    }
}

TEST_F(QueryTest, RayReportsBodyOfChildColliderAndRespectsMaxDistance) {
    GameObject* unit = CreateGameObject("Unit");
    unit->transform->SetPosition({0, 0, 20});
    Rigidbody* rb = unit->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    // The collider sits on a child without a body of its own, at the parent's position, so its
    // unit box has its near face at 20 - 0.5 = 19.5.
    GameObject* part = CreateGameObject("Part", unit->transform);
    part->AddComponent<BoxCollider>();

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider->gameObject, part);
    // The hit names the child as the collider's object but the parent's body as the rigidbody: a
    // caller gets from a struck part to its unit this way.
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_NEAR(hit.distance, 19.5f, 1e-3);
    // 19.0 reaches past the origin of no face: the box begins at 19.5, so the limit must cut the
    // ray off half a unit short.
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 19.0f));
    // Far from the origin the hit is still precise.
    unit->transform->SetPosition({0, 0, 5000});
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    // Neighbouring floats near 5000 are about 0.0005 apart, so the tolerance is wider here than
    // the 1e-3 used at short range.
    EXPECT_NEAR(hit.distance, 4999.5f, 0.01f);
}

TEST_F(QueryTest, RaycastAllListsEveryColliderNearestFirst) {
    // Created in the order 9, 3, 6 along the ray, so a result left in creation order would fail
    // the checks below.
    Box("a", {0, 0, 9}, {1, 1, 1});
    Box("b", {0, 0, 3}, {1, 1, 1});
    GameObject* t = Box("trigger", {0, 0, 6}, {1, 1, 1});
    t->GetComponent<BoxCollider>()->SetTrigger(true);
    Box("ui", {0, 0, 4}, {1, 1, 1}, 5);
    auto hits = Physics::RaycastAll(Ray{{0, 0, 0}, {0, 0, 1}});
    // Four boxes lie on the ray and three are reported: the trigger is listed like a solid
    // collider, while the box on layer 5 is left out under the default mask.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->name(), "b");
    EXPECT_EQ(hits[1].collider->name(), "trigger");
    EXPECT_EQ(hits[2].collider->name(), "a");
}

TEST_F(QueryTest, BadRaysFindNothing) {
    Box("a", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    // A zero direction has no line to follow and cannot be normalised.
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 0}}, hit));
    EXPECT_FALSE(Physics::Raycast(Ray{{NAN, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit, -1.0f));
    // NaN compares false with everything, so a test for a negative distance alone would not catch
    // it.
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit, NAN));
    // A direction that is not unit length still measures true distances.
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 7}}, hit));
    // The direction is 7 long. A distance given in multiples of it would read 4.5 / 7, about 0.64,
    // instead of 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3);
}

TEST_F(QueryTest, OverlapSphereReturnsOnlyCollidersWithinRadiusOnMask) {
    Box("inside", {0, 0, 0}, {1, 1, 1}, 10);
    Box("touching", {2.4f, 0, 0}, {1, 1, 1}, 10);  // near face at 1.9
    Box("outside", {0, 0, 3.0f}, {1, 1, 1}, 10);   // near face at 2.5
    Box("otherLayer", {0, 1.5f, 0}, {1, 1, 1}, 11);
    // Its near face is 1.0 from the centre, well within the radius of 2, so only its layer can
    // keep it out of the unmasked query below.
    Box("ui", {-1.5f, 0, 0}, {1, 1, 1}, 5);
    // Reaches to 1.0 from the centre, and shows that a collider with a body is found along with
    // the bodiless boxes.
    GameObject* ball = Ball("body", {0, -1.5f, 0}, 0.5f, false, 10);
    (void)ball;

    // Sorting the names lets each expected list be written alphabetically, independent of the
    // order the query returns.
    auto names = [](std::vector<Collider*> cs) {
        std::vector<std::string> n;
        for (Collider* c : cs) n.push_back(c->name());
        std::sort(n.begin(), n.end());
        return n;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.0f, LayerMask::Of(10))),
              (V{"body", "inside", "touching"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.0f, LayerMask::Of(11))), (V{"otherLayer"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.0f)),
              (V{"body", "inside", "otherLayer", "touching"}));
    // The small sphere lies wholly inside the box and crosses none of its faces, so containment
    // has to count as overlap.
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 0.1f, LayerMask::Of(10))), (V{"inside"}));
    EXPECT_TRUE(Physics::OverlapSphere({50, 0, 0}, 2.0f).empty());
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, -1.0f).empty());
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, NAN).empty());
}

// A wide blast finds far more colliders than a unit's query: each is listed
// once, narrow or wide, whichever way the list is kept.
TEST_F(QueryTest, OverlapSphereListsEachColliderOnceHoweverManyItFinds) {
    // 31, 32 and 33 step over 32 one at a time, so a mistake on either side of that size shows up
    // under its own trace.
    for (int count : {5, 31, 32, 33, 120}) {
        SCOPED_TRACE(count);
        Engine::Get().Reset();
        GameObject* body = CreateGameObject("body");
        body->AddComponent<Rigidbody>()->isKinematic = true;
        for (int i = 0; i < count; ++i) {
            // Rows of 11 at a spacing of 0.8, less than the box width, so neighbours overlap. The
            // last of 120 has its centre at x 7.2, z 8.0, still far inside the radius of 30 around
            // (4, 0, 4).
            GameObject* part = Box("part", {(i % 11) * 0.8f, 0, (i / 11) * 0.8f}, {1, 1, 1});
            // Every second part goes under the one kinematic body, so the result mixes colliders
            // that share a body with colliders that have none.
            if (i % 2) part->transform->SetParent(body->transform);
        }
        auto found = Physics::OverlapSphere({4, 0, 4}, 30);
        EXPECT_EQ(found.size(), static_cast<size_t>(count));
        // Oldest first, whatever order the broadphase holds them in: a blast
        // hands out its damage in this order.
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](const Collider* a, const Collider* b) {
            return a->GetInstanceID() < b->GetInstanceID();
        }));
        std::vector<Collider*> sorted = found;
        // Sorting by address puts equal pointers side by side for adjacent_find. The size check
        // alone would pass if one collider were listed twice and another left out.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
}

TEST_F(QueryTest, QueriesSeeObjectsMovedAndChangedSinceTheLastStep) {
    GameObject* box = Box("box", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    box->transform->SetPosition({0, 0, 8});
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3);
    // The depth grows from 1 to 3 around the same centre, so the near face comes forward to 8 -
    // 1.5 = 6.5.
    box->GetComponent<BoxCollider>()->SetSize({1, 1, 3});
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3);
    // The centre offset adds to the position: 8 - 1 - 1.5 = 5.5.
    box->GetComponent<BoxCollider>()->SetCenter({0, 0, -1});
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 5.5f, 1e-3);
    // A moved parent carries its child collider along.
    GameObject* parent = CreateGameObject("parent");
    box->transform->SetParent(parent->transform);
    // The box was attached while the parent stood at the origin, so it now lies at z 18 and its
    // near face at 18 - 1 - 1.5 = 15.5.
    parent->transform->SetPosition({0, 0, 10});
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 15.5f, 1e-3);
    // Scale grows the shape.
    parent->transform->SetLocalScale({2, 2, 2});
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    // The parent's scale doubles the box's local position, centre offset and half depth alike, all
    // measured from the parent at z 10: 10 + 2 * 5.5 = 21.
    EXPECT_NEAR(hit.distance, 10 + 2 * (8 - 1 - 1.5f), 1e-3);
}

// A query between steps looks at the poses of what moved since the last sync
// and at nothing else, yet sees every move: an object moved directly, one moved
// by its parent, and a body placed by its transform. Afterwards no transform
// is waiting to be looked at.
TEST_F(QueryTest, QueriesLookOnlyAtWhatMovedAndStillSeeEveryMove) {
    // Stands at z -40, behind rays that start at z 0 and run along +Z. It cannot be hit, but a
    // sync that walked over all poses would show it in the counters.
    for (int i = 0; i < 300; ++i) Box("crowd", {i * 3.0f - 450, 0, -40}, {1, 1, 1});
    GameObject* box = Box("box", {0, 0, 5}, {1, 1, 1});
    GameObject* parent = CreateGameObject("parent");
    GameObject* child = Box("child", {0, 0, 0}, {1, 1, 1});
    // With false the child keeps its local pose, zero here, so it follows the parent exactly to
    // (20, 0, 5).
    child->transform->SetParent(parent->transform, false);
    parent->transform->SetPosition({20, 0, 5});
    GameObject* ball = Ball("ball", {-20, 0, 5}, 0.5f, false);
    Frames(1);
    // The step wrote the awake ball back to its transform; a sync takes that in.
    Physics::SyncTransforms();
    EXPECT_TRUE(Transform::Moved().empty());

    struct Case {
        const char* what;
        // Captures the objects above by reference and changes one of them. The rows run in order
        // on one scene without a reset, each on a different object and along its own ray.
        std::function<void()> move;
        Vector3 origin, direction;
        float distance;
        const char* hits;
    };
    const Case cases[] = {
        {"moved itself",
         [&] {
             box->transform->SetPosition({0, 0, 9});
         },
         {0, 0, 0},
         {0, 0, 1},
         8.5f,
         "box"},
        {"moved by its parent",
         [&] {
             parent->transform->SetPosition({20, 0, 12});
         },
         {20, 0, 0},
         {0, 0, 1},
         11.5f,
         "child"},
        {"a body placed by its transform",
         [&] {
             ball->transform->SetPosition({-20, 0, 7});
         },
         {-20, 0, 0},
         {0, 0, 1},
         6.5f,
         "ball"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.move();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(Ray{c.origin, c.direction}, hit));
        EXPECT_EQ(hit.collider->gameObject->name, c.hits);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3);
        // One object (a collider, or a body and its collider), not the 300 others.
        EXPECT_LE(Physics::GetStats().lastSyncPoses, 2);
        // The query has to empty the list itself, as no step runs between the move and this check.
        EXPECT_TRUE(Transform::Moved().empty());
        // Nothing moved since: the next query looks at no pose at all.
        ASSERT_TRUE(Physics::Raycast(Ray{c.origin, c.direction}, hit));
        EXPECT_EQ(Physics::GetStats().lastSyncPoses, 0);
    }
}

// Each setter of a collider's shape puts that collider, and only it, on the
// list the next query syncs; the list is empty once the query ran.
TEST_F(QueryTest, EachShapeSetterShowsInTheNextQueryAndSyncsThatColliderAlone) {
    struct Case {
        const char* what;
        // Returns the base type so that one loop serves all shapes. The change function casts back
        // without a check, so both functions of a row must agree on the type.
        std::function<Collider*(GameObject*)> make;
        std::function<void(Collider*)> change;
        float before, after;  // distance along +Z from the origin to the hit
    };
    // The rows rely on the default shapes: a unit box, a sphere of radius 0.5 and a capsule that
    // lies across the ray with radius 0.5. Turned onto Z, the capsule is met at its end, 1 before
    // its centre, which moves the hit from 9.5 to 9.0.
    const Case cases[] = {
        {"box size", [](GameObject* g) -> Collider* { return g->AddComponent<BoxCollider>(); },
         [](Collider* c) {
             static_cast<BoxCollider*>(c)->SetSize({1, 1, 3});
         },
         9.5f, 8.5f},
        {"box centre", [](GameObject* g) -> Collider* { return g->AddComponent<BoxCollider>(); },
         [](Collider* c) {
             c->SetCenter({0, 0, -2});
         },
         9.5f, 7.5f},
        {"sphere radius", [](GameObject* g) -> Collider* { return g->AddComponent<SphereCollider>(); },
         [](Collider* c) { static_cast<SphereCollider*>(c)->SetRadius(2); }, 9.5f, 8.0f},
        {"capsule height along Z",
         [](GameObject* g) -> Collider* {
             auto* cap = g->AddComponent<CapsuleCollider>();
             // Turned while still being set up, so the first query takes this in and the later
             // count covers the height change alone.
             cap->SetDirection(2);
             return cap;
         },
         [](Collider* c) { static_cast<CapsuleCollider*>(c)->SetHeight(4); }, 9.0f, 8.0f},
        {"capsule radius", [](GameObject* g) -> Collider* { return g->AddComponent<CapsuleCollider>(); },
         [](Collider* c) { static_cast<CapsuleCollider*>(c)->SetRadius(1); }, 9.5f, 9.0f},
        {"capsule turned onto Z",
         [](GameObject* g) -> Collider* { return g->AddComponent<CapsuleCollider>(); },
         [](Collider* c) { static_cast<CapsuleCollider*>(c)->SetDirection(2); }, 9.5f, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Get().Reset();
        for (int i = 0; i < 300; ++i) Box("crowd", {i * 3.0f - 450, 0, -40}, {1, 1, 1});
        GameObject* g = CreateGameObject("target");
        g->transform->SetPosition({0, 0, 10});
        Collider* col = c.make(g);
        RaycastHit hit;
        Ray ray{{0, 0, 0}, {0, 0, 1}};
        // This first query also syncs the newly made crowd and target. Without it the pending
        // count below would include them all instead of the single changed collider.
        ASSERT_TRUE(Physics::Raycast(ray, hit));
        EXPECT_NEAR(hit.distance, c.before, 1e-3);
        EXPECT_EQ(Physics::GetStats().pendingColliders, 0);
        c.change(col);
        EXPECT_EQ(Physics::GetStats().pendingColliders, 1);
        ASSERT_TRUE(Physics::Raycast(ray, hit));
        EXPECT_NEAR(hit.distance, c.after, 1e-3);
        EXPECT_EQ(Physics::GetStats().lastSyncColliders, 1);
        EXPECT_EQ(Physics::GetStats().pendingColliders, 0);
        // The overlap query sees the same new shape.
        Vector3 inside{0, 0, c.after + 0.05f};
        auto found = Physics::OverlapSphere(inside, 0.01f);
        EXPECT_EQ(found.size(), 1u);
    }
}

// Over many seeded mixes of moves, parents, scales, shape setters, layers,
// switching colliders and bodies on and off, a query between two changes
// finds every collider in the world at the centre of its bounds, and none that
// is out of it: no change is missed by syncing only the listed colliders.
TEST_F(QueryTest, NoMixOfChangesIsMissedByTheIncrementalSync) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        Engine::Get().Reset();
        // The generator yields the same sequence for the same seed, and pick uses a plain
        // remainder instead of a library distribution, so a seed named in a failure replays the
        // same changes.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        // Steps of 0.5 from -100 to 99.5. Heights use a tenth of that, which keeps the objects in
        // a flat layer.
        auto coord = [&] { return static_cast<float>(pick(400)) * 0.5f - 100; };
        std::vector<GameObject*> objects;
        std::vector<Collider*> colliders;
        for (int i = 0; i < 24; ++i) {
            GameObject* g = CreateGameObject("o");
            g->transform->SetPosition({coord(), coord() * 0.1f, coord()});
            Collider* c = nullptr;
            switch (i % 3) {
                case 0:
                    c = g->AddComponent<BoxCollider>();
                    break;
                case 1:
                    c = g->AddComponent<SphereCollider>();
                    break;
                default:
                    c = g->AddComponent<CapsuleCollider>();
            }
            objects.push_back(g);
            colliders.push_back(c);
        }
        for (int op = 0; op < 120; ++op) {
            const int which = pick(24);
            GameObject* g = objects[which];
            Collider* c = colliders[which];
            switch (pick(11)) {
                case 0:
                    g->transform->SetPosition({coord(), coord() * 0.1f, coord()});
                    break;
                case 1:
                    g->transform->SetEulerAngles({0, static_cast<float>(pick(360)), 0});
                    break;
                case 2: {
                    GameObject* p = objects[pick(24)];
                    // Refuses the object itself and its own descendants as a parent, since either
                    // would close a loop in the hierarchy.
                    if (p != g && !p->transform->IsChildOf(g->transform))
                        g->transform->SetParent(p->transform);
                    break;
                }
                case 3:
                    g->transform->SetParent(nullptr);
                    break;
                case 4:
                    // Factors of 0.5, 1, 1.5 or 2. Zero is kept out because a collider scaled to
                    // nothing takes no part in physics, and the check below expects each enabled
                    // one to be found.
                    g->transform->SetLocalScale(Vector3::one() * (0.5f + pick(4) * 0.5f));
                    break;
                case 5:
                    c->SetCenter({pick(3) * 0.5f, 0, 0});
                    break;
                case 6:
                    if (auto* b = dynamic_cast<BoxCollider*>(c))
                        b->SetSize({1.0f + pick(3), 1.0f + pick(3), 1.0f + pick(3)});
                    else if (auto* s = dynamic_cast<SphereCollider*>(c))
                        s->SetRadius(0.5f + pick(3) * 0.5f);
                    else if (auto* k = dynamic_cast<CapsuleCollider*>(c)) {
                        k->SetHeight(2.0f + pick(3));
                        k->SetDirection(pick(3));
                    }
                    break;
                case 7:
                    // Neither change may affect the result below: the unmasked overlap finds
                    // triggers too, and layers 0 to 2 stay clear of layer 5, which it would leave
                    // out.
                    c->SetTrigger(!c->isTrigger());
                    g->SetLayer(pick(3));
                    break;
                case 8:
                    c->SetEnabled(!c->enabled());
                    break;
                case 9:
                    // Gives the object a body or takes it away, which changes the body its own
                    // collider, and perhaps those of its children, belong to. The body is
                    // kinematic so that gravity does not carry it off during Simulate.
                    if (auto* rb = g->GetComponent<Rigidbody>())
                        Object::Destroy(rb);
                    else
                        g->AddComponent<Rigidbody>()->isKinematic = true;
                    break;
                default:
                    Physics::Simulate(0.02f);
            }
            // Checks after 40 of the 120 changes, so up to three pile up before one sync has to
            // take them in together.
            if (op % 3 != 0) continue;
            for (size_t k = 0; k < colliders.size(); ++k) {
                Collider* col = colliders[k];
                // Boxes, spheres and capsules are all solid around the centre of their bounds, so
                // a tiny sphere there must touch the collider. Others may overlap the same spot,
                // hence the search for this one instead of a count.
                auto found = Physics::OverlapSphere(col->bounds().center, 0.01f);
                bool seen = std::find(found.begin(), found.end(), col) != found.end();
                EXPECT_EQ(seen, col->isActiveAndEnabled()) << "collider " << k << " after op " << op;
            }
            EXPECT_EQ(Physics::GetStats().pendingColliders, 0);
        }
    }
}

// Queries turn away other layers at the tree, by the layers an object's
// shapes were built on; a body holds parts on layers of their own. Whatever
// the layers of bodies and parts become, a query with a mask sees exactly
// the colliders whose layer is on it now.
TEST_F(QueryTest, MasksSeeEveryColliderOnItsLayerOfTheMomentOnBodiesAndOff) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        Engine::Get().Reset();
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        const int layers[] = {0, 3, 10, 11, kUILayer};
        auto layer = [&] { return layers[pick(5)]; };
        std::vector<GameObject*> objects;
        std::vector<Collider*> colliders;
        // Spaced apart on a row, so each is the only one at its place.
        for (int i = 0; i < 18; ++i) {
            GameObject* g = CreateGameObject("o");
            g->SetLayer(layer());
            g->transform->SetPosition({i * 6.0f, 0, 0});
            Collider* c = nullptr;
            if (i % 2) {
                c = g->AddComponent<SphereCollider>();
            } else {
                c = g->AddComponent<BoxCollider>();
            }
            c->SetTrigger(pick(3) == 0);
            objects.push_back(g);
            colliders.push_back(c);
            if (i % 3 == 0) {
                Rigidbody* rb = g->AddComponent<Rigidbody>();
                rb->isKinematic = pick(2) == 0;
                rb->useGravity = false;
                // A part on a layer of its own, beside the body's own shape.
                GameObject* part = CreateGameObject("part");
                part->SetLayer(layer());
                part->transform->SetParent(g->transform, false);
                part->transform->SetLocalPosition({0, 3, 0});
                colliders.push_back(part->AddComponent<BoxCollider>());
                objects.push_back(part);
            }
        }
        Physics::Simulate(0.02f);
        for (int round = 0; round < 8; ++round) {
            for (int k = 0; k < 4; ++k) objects[pick(static_cast<int>(objects.size()))]->SetLayer(layer());
            if (pick(2)) Physics::Simulate(0.02f);
            const int mask = pick(4) == 0 ? LayerMask::Everything : (1 << layer()) | (1 << layer());
            for (size_t i = 0; i < colliders.size(); ++i) {
                Collider* c = colliders[i];
                const int l = c->gameObject->layer();
                const bool wanted = l != kUILayer && (mask & (1 << l)) != 0;
                const Vector3 at = c->transform()->position();
                auto found = Physics::OverlapSphere(at, 0.05f, mask);
                EXPECT_EQ(std::count(found.begin(), found.end(), c), wanted ? 1 : 0)
                    << "overlap, collider " << i << " layer " << l << " round " << round;
                // From any side, so every sign of a ray's direction is tried.
                Vector3 dir = Vector3{pick(9) - 4.0f, pick(9) - 4.0f, pick(9) - 4.0f + 0.5f}.normalized();
                Ray ray{at - dir * 2.5f, dir};
                auto hits = Physics::RaycastAll(ray, 5, mask);
                bool hit = std::any_of(hits.begin(), hits.end(),
                                       [&](const RaycastHit& h) { return h.collider == c; });
                EXPECT_EQ(hit, wanted) << "ray, collider " << i << " layer " << l << " round " << round;
                RaycastHit nearest;
                bool any = Physics::Raycast(ray, nearest, 5, mask);
                // A body and its part may stand in front of each other.
                EXPECT_EQ(wanted ? any : any && nearest.collider == c, wanted)
                    << "nearest, collider " << i << " layer " << l << " round " << round;
            }
        }
    }
}

// Colliders of one size share their Bullet shape: a change of size, a body
// coming or going, or a collider leaving must touch that collider alone.
TEST_F(QueryTest, CollidersOfOneSizeKeepTheirOwnSizeThroughChanges) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        Engine::Get().Reset();
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        const float radii[] = {0.5f, 1.0f, 2.0f};
        std::vector<SphereCollider*> balls;
        std::vector<float> radius;
        for (int i = 0; i < 12; ++i) {
            GameObject* g = CreateGameObject("ball");
            g->transform->SetPosition({i * 10.0f, 0, 0});
            auto* s = g->AddComponent<SphereCollider>();
            s->SetRadius(0.5f);
            balls.push_back(s);
            radius.push_back(0.5f);
        }
        for (int op = 0; op < 40; ++op) {
            const int i = pick(12);
            SphereCollider* s = balls[i];
            switch (pick(5)) {
                case 0:
                case 1:
                    radius[i] = radii[pick(3)];
                    s->SetRadius(radius[i]);
                    break;
                case 2:
                    if (auto* rb = s->GetComponent<Rigidbody>())
                        Object::Destroy(rb);
                    else
                        s->gameObject->AddComponent<Rigidbody>()->isKinematic = true;
                    break;
                case 3:
                    s->SetEnabled(!s->enabled());
                    break;
                default:
                    Physics::Simulate(0.02f);
            }
            if (op % 4 != 0) continue;
            for (int k = 0; k < 12; ++k) {
                const bool in = balls[k]->isActiveAndEnabled();
                for (float d : radii) {
                    // Just inside and just outside the ball's own surface.
                    const Vector3 at = balls[k]->transform()->position() + Vector3{0, d, 0};
                    auto found = Physics::OverlapSphere(at, 0.05f);
                    const bool seen = std::count(found.begin(), found.end(), balls[k]) == 1;
                    EXPECT_EQ(seen, in && d <= radius[k])
                        << "ball " << k << " radius " << radius[k] << " at " << d;
                }
            }
        }
    }
}

TEST_F(QueryTest, DisabledOrDestroyedColliderLeavesTheWorldAtOnce) {
    GameObject* box = Box("box", {0, 0, 5}, {1, 1, 1});
    BoxCollider* col = box->GetComponent<BoxCollider>();
    RaycastHit hit;
    Ray ray{{0, 0, 0}, {0, 0, 1}};
    // Shows that the ray does hit at first, so the misses below can be put down to the switching.
    ASSERT_TRUE(Physics::Raycast(ray, hit));

    col->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast(ray, hit));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 5}, 1).empty());
    col->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast(ray, hit));

    // Switches the whole object rather than the component. The collider's own flag stays on, so
    // reactivating the object is enough to bring it back.
    box->SetActive(false);
    EXPECT_FALSE(Physics::Raycast(ray, hit));
    box->SetActive(true);
    EXPECT_TRUE(Physics::Raycast(ray, hit));

    Object::Destroy(col);
    EXPECT_FALSE(Physics::Raycast(ray, hit));
    // Checked before any frame runs: the collider is out of the world as soon as Destroy returns.
    EXPECT_EQ(Physics::GetStats().colliders, 0);
    Frames(2);  // freeing the memory later leaves nothing dangling
    EXPECT_FALSE(Physics::Raycast(ray, hit));
}

// A destroyed child with physics takes its count off the parents that stay
// (it leaves the world while still alive), so the sync skips the branch.
TEST_F(QueryTest, DestroyedChildTakesItsPhysicsCountOffItsParents) {
    GameObject* root = CreateGameObject("root");
    GameObject* child = Box("child", {0, 0, 5}, {1, 1, 1});
    child->transform->SetParent(root->transform);
    // The box has a collider and no body, and the root has neither, so the count comes from the
    // child alone.
    ASSERT_EQ(root->transform->mirrorsBelow(), 1);
    Object::Destroy(child);
    Frames(2);
    EXPECT_EQ(root->transform->mirrorsBelow(), 0);
}

TEST_F(QueryTest, UnusableSizesTakeNoPartAndSayWhy) {
    struct Case {
        const char* what;
        std::function<void(GameObject*)> make;
    };
    const Case cases[] = {
        {"zero box",
         [](GameObject* g) {
             g->AddComponent<BoxCollider>()->SetSize({1, 0, 1});
         }},
        {"negative box",
         [](GameObject* g) {
             g->AddComponent<BoxCollider>()->SetSize({1, -2, 1});
         }},
        {"NaN box",
         [](GameObject* g) {
             g->AddComponent<BoxCollider>()->SetSize({NAN, 1, 1});
         }},
        {"zero sphere", [](GameObject* g) { g->AddComponent<SphereCollider>()->SetRadius(0); }},
        {"negative sphere", [](GameObject* g) { g->AddComponent<SphereCollider>()->SetRadius(-1); }},
        {"zero capsule height", [](GameObject* g) { g->AddComponent<CapsuleCollider>()->SetHeight(0); }},
        {"infinite capsule radius",
         [](GameObject* g) { g->AddComponent<CapsuleCollider>()->SetRadius(INFINITY); }},
        {"zero scale",
         [](GameObject* g) {
             g->transform->SetLocalScale({0, 0, 0});
             g->AddComponent<BoxCollider>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Get().Reset();
        // The message count below must belong to this row alone.
        Debug::ClearLog();
        GameObject* g = CreateGameObject("bad");
        g->transform->SetPosition({0, 0, 5});
        c.make(g);
        // Its near surface is at 5 - 0.5 = 4.5, so the ray limited to 4.4 stops short of it and
        // the ball cannot be what is hit.
        Ball("ball", {0, 0, 5}, 0.5f);  // overlapping it: must not crash or touch
        RaycastHit hit;
        EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 4.4f));
        Frames(3);
        // One query and three frames pass over the bad collider, yet the reason is logged once,
        // not again at each sync.
        EXPECT_EQ(Debug::Count("takes no part in physics"), 1);
        EXPECT_FALSE(g->GetComponent<Collider>()->inWorld());
    }
    // Fixing the size brings it back.
    Engine::Get().Reset();
    GameObject* g = Box("fixed", {0, 0, 5}, {1, 0, 1});
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    g->GetComponent<BoxCollider>()->SetSize({1, 1, 1});
    EXPECT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
}

TEST_F(QueryTest, BoundsFollowTransformAndFields) {
    GameObject* g = Box("b", {1, 2, 3}, {2, 4, 6});
    g->GetComponent<BoxCollider>()->SetCenter({0, 1, 0});
    Bounds b = g->GetComponent<BoxCollider>()->bounds();
    // Position 2 plus the centre offset of 1. The extents are half sizes, so a size of (2, 4, 6)
    // gives 1 in x and 3 in z.
    EXPECT_NEAR(b.center.y, 3, 1e-5);
    EXPECT_NEAR(b.extents.x, 1, 1e-5);
    EXPECT_NEAR(b.extents.z, 3, 1e-5);
    g->transform->SetEulerAngles({0, 90, 0});
    b = g->GetComponent<BoxCollider>()->bounds();
    // A quarter turn about Y swaps the x and z extents. The tolerance is wider than before because
    // the rotation adds rounding.
    EXPECT_NEAR(b.extents.x, 3, 1e-4);
    EXPECT_NEAR(b.extents.z, 1, 1e-4);

    GameObject* cap = CreateGameObject("cap");
    auto* cc = cap->AddComponent<CapsuleCollider>();
    cc->SetRadius(0.5f);
    cc->SetHeight(3);
    cc->SetDirection(2);
    b = cc->bounds();
    // The height includes the round ends: 3 / 2 = 1.5, not 1.5 plus the radius.
    EXPECT_NEAR(b.extents.z, 1.5f, 1e-5);
    EXPECT_NEAR(b.extents.x, 0.5f, 1e-5);
    // Neither object has a body, so both the box and the capsule are listed as static.
    EXPECT_EQ(Physics::StaticColliders().size(), 2u);
}

// The world finds the colliders on a moved transform through a slot the
// transform holds. Slots of removed colliders are handed to new ones: a
// transform that lost its collider must not move another's, and every moved
// collider is seen by the next query, whether a few moved (sorted) or most
// (read in registry order).
TEST_F(QueryTest, MovedCollidersAreSeenWhateverSlotTheyGotAndHoweverManyMoved) {
    GameObject* a = Box("a", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    Object::Destroy(a->GetComponent<BoxCollider>());
    Frames(1);
    // b takes the slot a's collider had.
    GameObject* b = Box("b", {0, 0, 8}, {1, 1, 1});
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider->gameObject, b);
    a->transform->SetPosition({0, 0, 50});
    b->transform->SetPosition({3, 0, 8});
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    ASSERT_TRUE(Physics::Raycast(Ray{{3, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider->gameObject, b);

    // A row of boxes, moved few or many at a time, in scrambled order.
    std::vector<GameObject*> row;
    for (int i = 0; i < 64; ++i) row.push_back(Box("r", {100.0f + 3 * i, 0, 5}, {1, 1, 1}));
    for (int moved : {1, 3, 40, 64}) {
        SCOPED_TRACE(moved);
        for (int k = 0; k < moved; ++k) {
            int i = (k * 37 + moved) % 64;
            row[i]->transform->SetPosition({100.0f + 3 * i, 0, 5.0f + 0.2f * moved});
        }
        for (int k = 0; k < moved; ++k) {
            int i = (k * 37 + moved) % 64;
            ASSERT_TRUE(Physics::Raycast(Ray{{100.0f + 3 * i, 0, 0}, {0, 0, 1}}, hit));
            EXPECT_EQ(hit.collider->gameObject, row[i]);
            EXPECT_NEAR(hit.point.z, 4.5f + 0.2f * moved, 1e-3);
        }
    }
}

}  // namespace
}  // namespace physics_test
