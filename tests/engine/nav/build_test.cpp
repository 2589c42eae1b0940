// The navmesh: what becomes walkable, what is carved out, bad geometry.
#include "nav_test_util.h"

using namespace navtest;

namespace {
// Adds nothing to NavTest; it only gives these tests a suite name of their own.
class NavBuildTest : public NavTest {};
}  // namespace

TEST_F(NavBuildTest, FlatFieldMeshLiesOnTheGround) {
    Field();
    // The box reaches from 0.5 - 1.5 = -1 up to 2, so it passes through the ground instead of
    // resting on it.
    Box("Platform", Vector3(20, 0.5f, 20), Vector3(8, 3, 8), true);  // top at y = 2
    ASSERT_TRUE(Navigation::Build());
    EXPECT_TRUE(Navigation::IsBuilt());
    NavStats s = Navigation::Stats();
    EXPECT_GT(s.polygons, 0);
    EXPECT_EQ(s.surfaces, 2);

    // Each probe floats above the floor it should snap to. The third is over the platform and must
    // land on its top at 2, not on the ground underneath.
    struct Case {
        Vector3 probe;
        float y;
    } cases[] = {{{0, 3, 0}, 0.0f}, {{-20, 0.5f, 10}, 0.0f}, {{20, 2.5f, 20}, 2.0f}};
    for (const Case& c : cases) {
        Vector3 out;
        ASSERT_TRUE(Navigation::FindNearest(c.probe, out, 2)) << ToString(c.probe);
        EXPECT_NEAR(out.y, c.y, 0.05f) << ToString(c.probe);
        EXPECT_NEAR(Flat(out, c.probe), 0, 0.05f) << ToString(c.probe);
    }
}

// Obstacles are carved from floor to top, whatever their height or turn, and
// the mesh keeps about an agent radius away from them.
TEST_F(NavBuildTest, ObstaclesAreCarvedOutIncludingTheirTops) {
    struct Case {
        const char* name;
        Vector3 size;
        float yaw;
    } cases[] = {
        {"tall", {4, 3, 4}, 0},
        {"low, under the climb height", {4, 0.3f, 4}, 0},
        {"turned", {6, 2, 2}, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's field and rock, which would otherwise still be there for the
        // next build.
        Engine::Get().Reset();
        Field();
        Box("Rock", Vector3(0, c.size.y * 0.5f, 0), c.size, false, Vector3(0, c.yaw, 0));
        ASSERT_TRUE(Navigation::Build());
        // From on top of it, the nearest floor is beside it, an agent radius off.
        Quaternion turn = Quaternion::Euler(0, c.yaw, 0);
        Vector3 out;
        ASSERT_TRUE(Navigation::FindNearest(Vector3(0, c.size.y + 0.5f, 0), out, 5));
        // Turns the point back into the rock's own axes, so it can be compared with the half
        // sizes. The rock stands at the origin, so no offset is needed. Being clear on one axis is
        // enough: for the 4 by 4 rock that means more than 2 + 0.4 = 2.4 along x or z.
        Vector3 local = Quaternion::Inverse(turn) * out;
        EXPECT_TRUE(std::abs(local.x) > c.size.x * 0.5f + 0.4f || std::abs(local.z) > c.size.z * 0.5f + 0.4f)
            << ToString(out);
        EXPECT_NEAR(out.y, 0, 0.05f);
        // A walk across it on the mesh is blocked.
        Vector3 hit;
        // The walk follows the rock's own x axis through its centre, so it meets the end face
        // squarely even when the rock is turned.
        Vector3 from = turn * Vector3(-8, 0, 0), to = turn * Vector3(8, 0, 0);
        EXPECT_TRUE(Navigation::Raycast(from, to, hit));
        // The face is 8 minus half the length from the start. For a length of 4 that is 6, so the
        // hit must lie between 5 and 6.1: before the rock, but by no more than about the agent's
        // margin.
        EXPECT_LT(Flat(hit, from), 8.0f - c.size.x * 0.5f + 0.1f);
        EXPECT_GT(Flat(hit, from), 8.0f - c.size.x * 0.5f - 1.0f);
        // Around it there is floor again.
        EXPECT_TRUE(Navigation::FindNearest(turn * Vector3(0, 0, 5), out, 0.5f));
    }
}

TEST_F(NavBuildTest, NoWalkableGeometryIsALogLineAndNoMesh) {
    Box("Rock", Vector3(0, 1, 0), Vector3(2, 2, 2), false);
    // The follower has a target, so if it stays put that is due to the missing mesh and not to
    // having nowhere to go.
    PathFollower* f = Unit("Knight", Vector3(0, 0, 0));
    f->SetTarget(Marker("Goal", Vector3(10, 0, 0)));
    EXPECT_FALSE(Navigation::Build());
    EXPECT_FALSE(Navigation::IsBuilt());
    EXPECT_TRUE(Debug::Contains("no walkable geometry"));
    Vector3 out;
    EXPECT_FALSE(Navigation::FindNearest(Vector3::zero(), out));
    Run(1);
    EXPECT_EQ(f->transform()->position(), Vector3(0, 0, 0));
    EXPECT_EQ(f->velocity(), Vector3::zero());
    // Standing still without a mesh must not be mistaken for having arrived.
    EXPECT_FALSE(f->reachedEndOfPath());
}

TEST_F(NavBuildTest, UnusableBoxesAreLeftOutWithALogLine) {
    // A box can be unusable through its size or through its object's scale: the last case has a
    // good size that a y scale of 0 flattens.
    struct Case {
        const char* name;
        Vector3 size;
        Vector3 scale;
    } cases[] = {
        {"zero size", {0, 1, 10}, {1, 1, 1}},
        {"negative size", {10, -1, 10}, {1, 1, 1}},
        {"not a number", {NAN, 1, 10}, {1, 1, 1}},
        {"zero scale", {10, 1, 10}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Get().Reset();
        Debug::ClearLog();
        GameObject* bad = Box("Broken", Vector3::zero(), c.size, true);
        bad->transform->SetLocalScale(c.scale);
        // The broken box is the only surface so far, so leaving it out leaves nothing to build
        // from.
        EXPECT_FALSE(Navigation::Build());
        EXPECT_TRUE(Debug::Contains("NavSurface on 'Broken' is left out"));
        // With a good field beside it the build goes on without it.
        Field();
        EXPECT_TRUE(Navigation::Build());
        // Two surfaces are in the scene by now, but only the field is counted.
        EXPECT_EQ(Navigation::Stats().surfaces, 1);
    }
}

TEST_F(NavBuildTest, BadSettingsFailQuietly) {
    Field();
    NavBuildSettings s;
    s.cellSize = 0;
    EXPECT_FALSE(Navigation::Build(s));
    EXPECT_TRUE(Debug::Contains("could not be built"));
    // Back to the defaults, so the NaN height is the only bad value in the second attempt.
    s = {};
    s.agentHeight = NAN;
    EXPECT_FALSE(Navigation::Build(s));
    EXPECT_FALSE(Navigation::IsBuilt());
}

TEST_F(NavBuildTest, LargeFieldIsTiledAndConnected) {
    Field(240);
    ASSERT_TRUE(Navigation::Build());
    EXPECT_GT(Navigation::Stats().tiles, 1);
    // Walks across the field cross tile seams without stopping.
    Vector3 hit;
    // Raycast returns true when something blocks the way, so false means the whole 220 m was
    // walked. The second ray runs diagonally and so crosses the field in both directions.
    EXPECT_FALSE(Navigation::Raycast(Vector3(-110, 0, 1.3f), Vector3(110, 0, 1.3f), hit)) << ToString(hit);
    EXPECT_FALSE(Navigation::Raycast(Vector3(-100, 0, -110), Vector3(90, 0, 110), hit)) << ToString(hit);
}

TEST_F(NavBuildTest, SceneLoadBuildsTheMeshAndAMenuDropsIt) {
    SceneManager::Install();
    // The scene function only creates objects. It never calls Build, so the mesh checked below
    // comes from loading the scene.
    SceneManager::Register("NavField", [] {
        Field();
        Unit("Knight", Vector3(0, 0, 0));
    });
    // This scene has nothing to walk on, so loading it must drop the old mesh and its agents
    // instead of keeping them.
    SceneManager::Register("NavMenu", [] { CreateGameObject("Canvas"); });
    ASSERT_TRUE(SceneManager::LoadSceneNow("NavField"));
    EXPECT_TRUE(Navigation::IsBuilt());
    EXPECT_EQ(Navigation::AgentCount(), 1);
    ASSERT_TRUE(SceneManager::LoadSceneNow("NavMenu"));
    EXPECT_FALSE(Navigation::IsBuilt());
    EXPECT_EQ(Navigation::AgentCount(), 0);
}

TEST_F(NavBuildTest, TemplatesCreateTheComponentsWithTheirFields) {
    Json j;
    ASSERT_TRUE(ParseJson(R"({"name":"Unit","components":[
        {"type":"NavSurface","size":[4,1,4],"center":[0,0.5,0],"walkable":false},
        {"type":"PathFollower","maxSpeed":2.5,"rotationSpeed":90,"canMove":false,"endReachedDistance":1},
        {"type":"Seeker"},
        {"type":"LocalAvoidance","radius":0.7,"priority":0.9,"lockWhenNotMoving":true}]})",
                          j));
    JsonPrefab prefab("Unit", j);
    GameObject* g = Instantiate(&prefab);
    ASSERT_NE(g, nullptr);
    auto* s = g->GetComponent<NavSurface>();
    auto* f = g->GetComponent<PathFollower>();
    auto* la = g->GetComponent<LocalAvoidance>();
    // Stops the test here if a component is missing, because the checks below dereference these
    // pointers.
    ASSERT_TRUE(s && f && la && g->GetComponent<Seeker>());
    EXPECT_EQ(s->size, Vector3(4, 1, 4));
    EXPECT_FALSE(s->walkable);
    EXPECT_FLOAT_EQ(f->maxSpeed, 2.5f);
    EXPECT_FLOAT_EQ(f->rotationSpeed, 90);
    EXPECT_FALSE(f->canMove);
    // The template does not mention canSearch, so this checks that a field left out keeps its
    // default.
    EXPECT_TRUE(f->canSearch);
    EXPECT_FLOAT_EQ(f->endReachedDistance, 1);
    EXPECT_FLOAT_EQ(la->radius, 0.7f);
    EXPECT_TRUE(la->lockWhenNotMoving);
}
