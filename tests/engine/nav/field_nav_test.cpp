// The navmesh over a shaped field: it lies on the surface, paths climb gentle
// slopes, and water and cliffs keep agents out.
#include <cmath>
#include <functional>

#include "engine/physics/terrain.h"
#include "nav_test_util.h"

namespace navtest {
namespace {

HeightMap MapOf(const std::function<float(float, float)>& shape) {
    HeightMap m;
    m.cols = 41;
    m.rows = 31;
    m.sizeX = 80;
    m.sizeZ = 60;
    for (int j = 0; j < m.rows; ++j)
        for (int i = 0; i < m.cols; ++i)
            m.heights.push_back(shape(m.x0() + m.stepX() * static_cast<float>(i),
                                      m.z0() + m.stepZ() * static_cast<float>(j)));
    return m;
}

// A gentle round hill, 4 m high, between the two sides.
float Hill(float x, float z) {
    return 4.0f * std::exp(-(x * x + z * z) / 120.0f);
}

// A channel along z with a ford across it at z = 0, under water at -0.5.
float River(float x, float z) {
    float bed = 1.5f * std::exp(-(x * x) / 8.0f);
    bed *= 1.0f - 0.9f * std::exp(-(z * z) / 6.0f);
    return -bed;
}

// A wall 5 m high over two metres, with a gentle ramp round its north end.
float Cliff(float x, float z) {
    float wall = 5.0f / (1.0f + std::exp(-x * 3.0f));
    float ramp = 5.0f / (1.0f + std::exp(-x / 6.0f));
    float t = 1.0f / (1.0f + std::exp(-(z - 18.0f)));
    return wall * (1 - t) + ramp * t;
}

class FieldNavTest : public NavTest {
protected:
    // The field in use and the box that follows it (its top at 0 otherwise).
    static GameObject* Ground(HeightMap m, bool water = false) {
        m.hasWater = water;
        m.waterLevel = -0.5f;
        GameObject* g = CreateGameObject("Ground");
        g->AddComponent<TerrainField>()->Set(std::move(m));
        auto* s = g->AddComponent<NavSurface>();
        s->size = {70, 1, 50};
        s->center = {0, -0.5f, 0};
        s->followsField = true;
        return g;
    }
    static float SurfaceAt(Vector3 p) { return TerrainField::GroundAt(p.x, p.z); }
};

TEST_F(FieldNavTest, TheMeshLiesOnTheSurface) {
    Ground(MapOf(Hill));
    ASSERT_TRUE(Navigation::Build());
    float worst = 0, sum = 0;
    int n = 0;
    for (float x = -30; x <= 30; x += 3.7f)
        for (float z = -20; z <= 20; z += 3.3f) {
            Vector3 at;
            ASSERT_TRUE(Navigation::FindNearest({x, Hill(x, z) + 1, z}, at, 1)) << x << ", " << z;
            EXPECT_LT(Flat(at, {x, 0, z}), 0.5f);
            sum += at.y - SurfaceAt(at);
            ++n;
            worst = std::max(worst, std::fabs(at.y - SurfaceAt(at)));
        }
    EXPECT_LT(worst, 0.2f) << "the mesh strays from the ground";
    EXPECT_LT(std::fabs(sum / static_cast<float>(n)), 0.05f) << "the mesh floats above or sinks below it";
}

TEST_F(FieldNavTest, AUnitWalksOverTheHillWithItsFeetOnTheGround) {
    Ground(MapOf(Hill));
    ASSERT_TRUE(Navigation::Build());
    PathFollower* u = Unit("Walker", {-28, 0, 1});
    Transform* goal = Marker("Goal", {28, SurfaceAt({28, 0, -1}), -1});
    u->SetTarget(goal);
    float worst = 0, highest = -1;
    for (int frame = 0; frame < 60 * 25 && !u->reachedEndOfPath(); ++frame) {
        Run(kFrame);
        Vector3 p = u->transform()->position();
        if (frame > 2) worst = std::max(worst, std::fabs(p.y - SurfaceAt(p)));
        highest = std::max(highest, p.y);
    }
    EXPECT_TRUE(u->reachedEndOfPath()) << ToString(u->transform()->position());
    EXPECT_LT(Flat(u->transform()->position(), goal->position()), 1.0f);
    EXPECT_LT(worst, 0.25f);
    EXPECT_GT(highest, 2.0f) << "the way goes over the hill, not round the edge";
}

TEST_F(FieldNavTest, WaterAndCliffsAreNotWalkable) {
    struct Case {
        const char* name;
        float (*shape)(float, float);
        bool water;
        Vector3 from, to;
        bool blocked;
    } cases[] = {
        {"across the river", River, true, {-15, 0, 15}, {15, 0, 15}, true},
        {"over the ford", River, true, {-15, 0, 0}, {15, 0, 0}, false},
        {"a dry channel", River, false, {-15, 0, 15}, {15, 0, 15}, false},
        {"up the cliff", Cliff, false, {-15, 0, -10}, {15, 0, -10}, true},
        {"up the ramp", Cliff, false, {-15, 0, 23}, {15, 0, 23}, false},
    };
    for (const Case& c : cases) {
        Engine::Get().Reset();
        Ground(MapOf(c.shape), c.water);
        ASSERT_TRUE(Navigation::Build()) << c.name;
        Vector3 from, to, hit;
        ASSERT_TRUE(Navigation::FindNearest(c.from + Vector3{0, c.shape(c.from.x, c.from.z), 0}, from, 1))
            << c.name;
        ASSERT_TRUE(Navigation::FindNearest(c.to + Vector3{0, c.shape(c.to.x, c.to.z), 0}, to, 1)) << c.name;
        EXPECT_EQ(Navigation::Raycast(from, to, hit), c.blocked) << c.name << " stops at " << ToString(hit);
    }
    // Nothing in the river's deep water snaps to a spot there (a cell's
    // rounding on the bank aside).
    Engine::Get().Reset();
    Ground(MapOf(River), true);
    ASSERT_TRUE(Navigation::Build());
    Vector3 at;
    if (Navigation::FindNearest({0, -1.5f, 15}, at, 5)) {
        EXPECT_GT(SurfaceAt(at), -0.65f) << ToString(at);
    }
}

TEST_F(FieldNavTest, WithoutAFieldTheBoxGivesItsFlatTop) {
    // A field that is not in use (its object inactive), or an empty one.
    for (bool inactive : {true, false}) {
        Engine::Get().Reset();
        GameObject* g = Ground(inactive ? MapOf(Hill) : HeightMap{});
        if (inactive) g->GetComponent<TerrainField>()->SetEnabled(false);
        ASSERT_TRUE(Navigation::Build());
        Vector3 at;
        ASSERT_TRUE(Navigation::FindNearest({0, 0.5f, 0}, at, 1));
        EXPECT_NEAR(at.y, 0.0f, 0.05f);
    }
}

}  // namespace
}  // namespace navtest
