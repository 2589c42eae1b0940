// The battlefield's surface as a collider: rays and falling bodies meet it at
// the height the map gives, and a new or unusable map never leaves a stale
// shape behind.
#include "engine/physics/terrain_collider.h"

#include <cmath>

#include "engine/physics/terrain.h"
#include "physics_test_util.h"

namespace physics_test {
namespace {

// A round hill in the middle of an 80 x 60 m field, with a hollow beside it
// and cells of uneven size, so a wrong split or scale shows as a wrong height.
HeightMap Hill(float peak = 5) {
    HeightMap m;
    m.cols = 41;
    m.rows = 21;
    m.sizeX = 80;
    m.sizeZ = 60;
    for (int j = 0; j < m.rows; ++j)
        for (int i = 0; i < m.cols; ++i) {
            float x = m.x0() + m.stepX() * static_cast<float>(i),
                  z = m.z0() + m.stepZ() * static_cast<float>(j);
            m.heights.push_back(peak * std::exp(-(x * x + z * z) / 150.0f) -
                                1.5f * std::exp(-((x - 25) * (x - 25) + z * z) / 40.0f) + 0.05f * x);
        }
    return m;
}

class TerrainColliderTest : public PhysicsTest {
protected:
    static TerrainCollider* Ground(const HeightMap& m) {
        GameObject* g = CreateGameObject("Ground");
        auto* c = g->AddComponent<TerrainCollider>();
        c->SetField(m);
        return c;
    }
    static bool Down(float x, float z, RaycastHit& hit) {
        return Physics::Raycast(Vector3{x, 100, z}, Vector3{0, -1, 0}, hit);
    }
};

TEST_F(TerrainColliderTest, ARayFromAboveMeetsTheFieldAtItsHeight) {
    HeightMap m = Hill();
    TerrainCollider* ground = Ground(m);
    struct Spot {
        float x, z;
    } spots[] = {{0, 0}, {7.3f, -4.1f}, {-12.6f, 9.9f}, {25, 0}, {22.2f, 3.7f}, {-39, -29}, {38.5f, 28.4f}};
    for (const Spot& s : spots) {
        RaycastHit hit;
        ASSERT_TRUE(Down(s.x, s.z, hit)) << s.x << ", " << s.z;
        EXPECT_EQ(hit.collider, ground);
        EXPECT_NEAR(hit.point.y, m.HeightAt(s.x, s.z), 2e-3f) << s.x << ", " << s.z;
        EXPECT_NEAR(hit.point.x, s.x, 1e-3f);
        EXPECT_GT(Vector3::Dot(hit.normal, m.NormalAt(s.x, s.z)), 0.95f) << s.x << ", " << s.z;
    }
    // A slanted ray, as from a camera, meets the slope where the surface is.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3{-30, 30, 20}, Vector3{1, -1, -0.6f}.normalized(), hit));
    EXPECT_NEAR(hit.point.y, m.HeightAt(hit.point.x, hit.point.z), 2e-3f);
    // Beyond the map there is nothing to hit.
    EXPECT_FALSE(Down(60, 0, hit));
}

TEST_F(TerrainColliderTest, ABallDroppedOnTheHilltopRestsOnIt) {
    HeightMap m = Hill();
    Ground(m);
    GameObject* ball = Ball("Ball", {0, 12, 0}, 0.5f);
    auto* rb = ball->GetComponent<Rigidbody>();
    rb->angularDrag = 5;
    rb->drag = 1;
    Frames(150);
    Vector3 p = ball->transform->position();
    EXPECT_NEAR(p.y, m.HeightAt(p.x, p.z) + 0.5f, 0.08f) << ToString(p);
}

// A fast shot into the side of the hill reports where it met
// the ground, as a catapult's stone must to burst on the slope, not under it.
TEST_F(TerrainColliderTest, AFastShotIntoTheHillsideMeetsItsSurface) {
    HeightMap m = Hill();
    Ground(m);
    GameObject* shot = Ball("Shot", {-30, 2.5f, 0.5f}, 0.2f, false);
    shot->AddComponent<Recorder>();
    shot->GetComponent<Rigidbody>()->SetVelocity({60, 0, 0});
    Frames(40);
    auto* rec = shot->GetComponent<Recorder>();
    ASSERT_GE(rec->collisionEnters, 1) << "the shot went through the hill";
    ASSERT_FALSE(rec->last.contacts.empty());
    Vector3 at = rec->last.contacts[0].point;
    EXPECT_NEAR(at.y, m.HeightAt(at.x, at.z), 0.05f) << ToString(at);
    EXPECT_LT(at.x, 0.0f) << "met on the near side of the hill";
}

TEST_F(TerrainColliderTest, ANewMapReplacesTheShapeAndAnEmptyOneLeavesTheWorld) {
    TerrainCollider* ground = Ground(Hill(5));
    RaycastHit hit;
    ASSERT_TRUE(Down(0, 0, hit));
    EXPECT_NEAR(hit.point.y, Hill(5).HeightAt(0, 0), 2e-3f);
    // The old heights are gone from memory once the new map is set.
    ground->SetField(Hill(-2));
    ASSERT_TRUE(Down(0, 0, hit));
    EXPECT_NEAR(hit.point.y, Hill(-2).HeightAt(0, 0), 2e-3f);
    ground->SetField(HeightMap{});
    EXPECT_FALSE(Down(0, 0, hit));
    EXPECT_FALSE(ground->inWorld());
    ground->SetField(Hill(3));
    ASSERT_TRUE(Down(0, 0, hit));
    EXPECT_NEAR(hit.point.y, Hill(3).HeightAt(0, 0), 2e-3f);
}

// The asset forms a field must refuse, each with its reason.
TEST(HeightMapParse, BrokenMapsAreRefusedWithAReason) {
    struct Case {
        const char* doc;
        const char* why;
    } cases[] = {
        {R"({"cols":2,"rows":2,"size":[10,10],"heights":[0,1,2]})", "3 heights for a grid of 4"},
        {R"({"cols":2,"rows":2,"size":[10,10],"heights":[0,1,2,3,4]})", "5 heights for a grid of 4"},
        {R"({"cols":2,"rows":2,"size":[10,10],"heights":[0,1,"x",3]})", "not a number"},
        {R"({"cols":2,"rows":2,"size":[10,10]})", "\"heights\" is missing"},
        {R"({"cols":1,"rows":2,"size":[10,10],"heights":[0,1]})", "out of range"},
        {R"({"cols":2,"rows":2,"size":[0,10],"heights":[0,1,2,3]})", "\"size\""},
        {R"({"cols":2,"rows":2,"size":[10,10],"heights":[0,1,2,9999]})", "a height is out of range"},
        {R"([1,2,3])", "not an object"},
    };
    for (const Case& c : cases) {
        Json doc;
        ASSERT_TRUE(ParseJson(c.doc, doc)) << c.doc;
        HeightMap m;
        std::string why;
        EXPECT_FALSE(ParseHeightMap(doc, &m, &why)) << c.doc;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.doc << " gave: " << why;
        EXPECT_TRUE(m.empty());
    }
}

}  // namespace
}  // namespace physics_test
