// Crowd-wide settings: update rate with carried-forward transforms and
// staggered re-planning.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/parallel.h"
#include "engine/nav/nav_internal.h"
#include "nav_test_util.h"

using namespace navtest;

namespace {
constexpr int kHeadOnUnits = 400;

class CrowdTest : public NavTest {
protected:
    void SetUp() override {
        NavTest::SetUp();
        Field(120);
        ASSERT_TRUE(Navigation::Build());
    }

    // Two blocks that meet head-on around a rock under the big-battle
    // settings, many more agents than one thread's share; the positions of
    // every unit every 50 frames.
    static std::vector<Vector3> HeadOnTrace(unsigned seed, int stepGroups, int avoidanceGroups,
                                            int idleFrames = 0, bool resettle = false) {
        Engine::Get().Reset();
        Field(120);
        Box("Rock", Vector3(0, 1, 3), Vector3(4, 2, 4), false);
        NavCrowdSettings s = NavCrowdSettings::ForUnitCount(4000);
        s.stepGroups = stepGroups;
        s.avoidanceGroups = avoidanceGroups;
        Navigation::SetCrowdSettings(s);
        EXPECT_TRUE(Navigation::Build());
        unsigned rng = seed * 2654435761u;
        auto next = [&rng] {
            rng = rng * 1664525u + 1013904223u;
            return static_cast<float>(rng >> 8) / static_cast<float>(1u << 24);
        };
        std::vector<PathFollower*> units;
        std::vector<Vector3> goals;
        for (int i = 0; i < kHeadOnUnits; ++i) {
            float side = i % 2 ? 1.0f : -1.0f;
            Vector3 at(side * (12 + (i / 2 % 10) * 1.1f + next() * 0.3f), 0, (i / 20) * 1.1f - 10);
            units.push_back(Unit("U" + std::to_string(i), at, 2.3f + next()));
            goals.push_back(Vector3(-at.x, 0, at.z + side * (1 + next() * 4)));
        }
        // Frames with everyone standing, as while a player places an army.
        for (int frame = 0; frame < idleFrames; ++frame) Engine::Get().Step(kFrame);
        if (resettle) Navigation::Resettle();
        for (size_t i = 0; i < units.size(); ++i)
            units[i]->SetTarget(Marker("G" + std::to_string(i), goals[i]));
        std::vector<Vector3> trace;
        for (int frame = 0; frame < 250; ++frame) {
            Engine::Get().Step(kFrame);
            if (frame % 50 == 49)
                for (PathFollower* f : units) trace.push_back(f->transform()->position());
        }
        return trace;
    }
};
}  // namespace

// Stepping the crowd every third frame still moves the units every frame, at
// their speed, and they still arrive.
TEST_F(CrowdTest, SparseCrowdUpdatesStillMoveEveryFrame) {
    NavCrowdSettings s;
    s.updateInterval = 3;
    Navigation::SetCrowdSettings(s);
    PathFollower* f = Unit("Knight", Vector3(-10, 0, 0), 3);
    Transform* goal = Marker("Goal", Vector3(10, 0, 0));
    f->SetTarget(goal);
    Run(1);
    float last = f->transform()->position().x;
    for (int i = 0; i < 30; ++i) {
        Engine::Get().Step(kFrame);
        float x = f->transform()->position().x;
        EXPECT_GT(x - last, 3 * kFrame * 0.5f) << "frame " << i;
        EXPECT_LT(x - last, 3 * kFrame * 1.6f) << "frame " << i;
        last = x;
    }
    Run(6);
    EXPECT_LT(Flat(f->transform()->position(), goal->position()), 0.4f);
}

// Many units starting at once: no more than the budget of requests per frame,
// yet all of them get going within a few frames.
TEST_F(CrowdTest, ReplansAreStaggeredOverFrames) {
    NavCrowdSettings s;
    s.maxReplansPerFrame = 10;
    Navigation::SetCrowdSettings(s);
    std::vector<PathFollower*> units;
    Transform* goal = Marker("Goal", Vector3(0, 0, 40));
    for (int i = 0; i < 100; ++i) {
        PathFollower* f =
            Unit("U" + std::to_string(i), Vector3((i % 20) * 2.0f - 20, 0, (i / 20) * 2.0f - 40), 3);
        f->SetTarget(goal);
        units.push_back(f);
    }
    int maxServed = 0;
    for (int i = 0; i < 15; ++i) {
        Engine::Get().Step(kFrame);
        maxServed = std::max(maxServed, Navigation::Stats().replansLastFrame);
    }
    EXPECT_EQ(maxServed, 10);
    Run(1);
    EXPECT_EQ(Navigation::Stats().pendingReplans, 0);
    int moved = 0;
    for (PathFollower* f : units) moved += f->velocity().magnitude() > 0.5f ? 1 : 0;
    EXPECT_EQ(moved, 100);
}

TEST_F(CrowdTest, RebuildKeepsTheFollowers) {
    PathFollower* f = Unit("Knight", Vector3(-10, 0, 0), 4);
    Transform* goal = Marker("Goal", Vector3(10, 0, 0));
    f->SetTarget(goal);
    Run(1);
    ASSERT_TRUE(Navigation::Build());
    EXPECT_EQ(Navigation::AgentCount(), 1);
    Run(6);
    EXPECT_LT(Flat(f->transform()->position(), goal->position()), 0.4f);
    Navigation::Clear();
    EXPECT_EQ(Navigation::AgentCount(), 0);
    Vector3 at = f->transform()->position();
    Run(0.5f);
    EXPECT_EQ(f->transform()->position(), at);
}

TEST_F(CrowdTest, CrowdFullIsALogLineNotACrash) {
    Engine::Get().Reset();
    Field();
    NavBuildSettings b;
    b.maxAgents = 2;
    ASSERT_TRUE(Navigation::Build(b));
    for (int i = 0; i < 3; ++i) Unit("U" + std::to_string(i), Vector3(i * 2.0f, 0, 0));
    EXPECT_EQ(Navigation::AgentCount(), 2);
    EXPECT_TRUE(Debug::Contains("the crowd is full"));
    Run(0.2f);
}

// The crowd starts at the scene's size and grows as units arrive: walkers
// already under way keep going to their goal through every growth, and the
// late ones get agents and move too.
TEST_F(CrowdTest, TheCrowdGrowsPastItsFirstSizeAndKeepsEveryGoal) {
    Transform* goal = Marker("Goal", Vector3(0, 0, 50));
    Transform* earlyGoal = Marker("EarlyGoal", Vector3(45, 0, -10));
    PathFollower* early = Unit("Early", Vector3(45, 0, -40), 3);
    early->SetTarget(earlyGoal);
    Run(1);
    const int first = Navigation::Stats().maxAgents;
    std::vector<PathFollower*> late;
    for (int i = 0; i < first * 4 + 3; ++i) {
        PathFollower* f =
            Unit("L" + std::to_string(i), Vector3((i % 40) * 1.5f - 30, 0, (i / 40) * 1.5f - 20), 3);
        f->SetTarget(goal);
        late.push_back(f);
    }
    Engine::Get().Step(kFrame);
    NavStats st = Navigation::Stats();
    EXPECT_GE(st.crowdGrowths, 2);
    EXPECT_EQ(st.agents, first * 4 + 4);
    EXPECT_FALSE(Debug::Contains("the crowd is full"));
    Run(2);
    int moving = 0;
    for (PathFollower* f : late) moving += f->velocity().magnitude() > 0.5f ? 1 : 0;
    EXPECT_GT(moving, static_cast<int>(late.size()) / 2);
    Run(10);
    EXPECT_LT(Flat(early->transform()->position(), earlyGoal->position()), 0.5f);
}

// Growing the crowd hands every walker its path as it was: no new search,
// no detour thrown away.
TEST_F(CrowdTest, GrowingTheCrowdKeepsEachWalkersCorridor) {
    Box("Wall", Vector3(0, 1, 0), Vector3(2, 2, 30), false);
    ASSERT_TRUE(Navigation::Build());
    PathFollower* early = Unit("Early", Vector3(-10, 0, 5), 3);
    Transform* goal = Marker("Goal", Vector3(10, 0, 5));
    early->SetTarget(goal);
    Run(0.5f);
    const dtCrowdAgent* before = nav_detail::S().crowdPtr->getAgent(early->agent_);
    ASSERT_EQ(before->targetState, DT_CROWDAGENT_TARGET_VALID);
    std::vector<dtPolyRef> path(before->corridor.getPath(),
                                before->corridor.getPath() + before->corridor.getPathCount());
    ASSERT_GT(path.size(), 1u);
    Vector3 target = Vector3(before->corridor.getTarget()[0], before->corridor.getTarget()[1],
                             before->corridor.getTarget()[2]);
    const int first = Navigation::Stats().maxAgents;
    for (int i = 0; i < first; ++i)
        Unit("L" + std::to_string(i), Vector3((i % 20) * 1.5f - 30, 0, -20 - (i / 20) * 1.5f));
    ASSERT_GE(Navigation::Stats().crowdGrowths, 1);
    const dtCrowdAgent* after = nav_detail::S().crowdPtr->getAgent(early->agent_);
    EXPECT_EQ(after->targetState, DT_CROWDAGENT_TARGET_VALID);
    EXPECT_EQ(std::vector<dtPolyRef>(after->corridor.getPath(),
                                     after->corridor.getPath() + after->corridor.getPathCount()),
              path);
    EXPECT_EQ(Vector3(after->corridor.getTarget()[0], after->corridor.getTarget()[1],
                      after->corridor.getTarget()[2]),
              target);
    Run(12);
    EXPECT_LT(Flat(early->transform()->position(), goal->position()), 0.5f);
}

// More followers than one crowd can hold is said at load, with the numbers.
TEST_F(CrowdTest, AScenePastTheCrowdLimitSaysSoAtLoad) {
    Engine::Get().Reset();
    Field();
    for (int i = 0; i < 5; ++i) Unit("U" + std::to_string(i), Vector3(i * 2.0f, 0, 0));
    NavBuildSettings b;
    b.maxAgents = 3;
    ASSERT_TRUE(Navigation::Build(b));
    EXPECT_EQ(Navigation::AgentCount(), 3);
    EXPECT_TRUE(Debug::Contains("the scene has 5 path followers but one crowd holds at most 3; 2 of them"));
}

// Two files of units walking through each other: with the library's step or
// ours, whole or spread over groups, every unit gets through and they steer
// around each other rather than push through.
TEST_F(CrowdTest, EveryStepSchemeKeepsUnitsApartAndGetsThemThrough) {
    struct Scheme {
        const char* name;
        bool shared;
        int stepGroups, avoidanceGroups;
        float radii = 3.0f;  // neighbour range in agent radii
    };
    const Scheme schemes[] = {
        {"library", false, 1, 1},
        {"shared", true, 1, 1},
        {"avoidance groups 2", true, 1, 2},
        {"avoidance groups 3", true, 1, 3},
        {"step groups 2", true, 2, 1},
        {"step groups 3", true, 3, 1},
        {"step 2, avoidance 2", true, 2, 2},
        // What mid-sized battles get (NavCrowdSettings::ForUnitCount).
        {"step 2, avoidance 2, range 2.75", true, 2, 2, 2.75f},
    };
    // Layout 0 is the even one; the others shift starts, goals and speeds a little.
    for (unsigned layout = 0; layout < 3; ++layout)
        for (const Scheme& scheme : schemes) {
            SCOPED_TRACE(std::string(scheme.name) + ", layout " + std::to_string(layout));
            unsigned rng = layout * 2654435761u;
            auto jitter = [&rng, layout](float amount) {
                if (layout == 0) return 0.0f;
                rng = rng * 1664525u + 1013904223u;
                return (static_cast<float>(rng >> 8) / static_cast<float>(1u << 24) - 0.5f) * 2 * amount;
            };
            Engine::Get().Reset();
            Field(120);
            NavCrowdSettings s;
            s.avoidanceQuality = 0;
            s.sharedStep = scheme.shared;
            s.stepGroups = scheme.stepGroups;
            s.avoidanceGroups = scheme.avoidanceGroups;
            s.collisionQueryRadii = scheme.radii;
            Navigation::SetCrowdSettings(s);
            ASSERT_TRUE(Navigation::Build());
            std::vector<PathFollower*> units;
            std::vector<Transform*> goals;
            for (int i = 0; i < 24; ++i) {
                float side = i % 2 ? 1.0f : -1.0f;
                float z = (i / 2) * 1.2f - 7 + jitter(0.15f);
                units.push_back(
                    Unit("U" + std::to_string(i), Vector3(-8 * side + jitter(0.5f), 0, z), 3 + jitter(0.3f)));
                goals.push_back(
                    Marker("G" + std::to_string(i), Vector3(8 * side, 0, z + 0.3f * side + jitter(0.15f))));
                units.back()->SetTarget(goals.back());
            }
            float closest = 1e9f, overlap = 0;
            for (int frame = 0; frame < 60 * 15; ++frame) {
                Engine::Get().Step(kFrame);
                for (size_t a = 0; a < units.size(); ++a)
                    for (size_t b = a + 1; b < units.size(); ++b) {
                        float d = Flat(units[a]->transform()->position(), units[b]->transform()->position());
                        closest = std::min(closest, d);
                        overlap += std::max(0.0f, 1.0f - d);
                    }
            }
            // Summed overlap of the unit discs over the run: about 18 when nobody
            // avoids, well under that when they do.
            EXPECT_GT(closest, 0.6f);
            EXPECT_LT(overlap, 10.0f);
            for (size_t i = 0; i < units.size(); ++i)
                EXPECT_LT(Flat(units[i]->transform()->position(), goals[i]->position()), 1.0f)
                    << "unit " << i;
        }
}

// The shared step spreads its per-agent phases over threads; the crowd must
// come out the same, bit for bit, with one thread or four, for each way of
// spreading the step over frames and over several seeded layouts.
TEST_F(CrowdTest, TheSharedStepGivesTheSameCrowdForAnyThreadCount) {
    struct Scheme {
        int stepGroups, avoidanceGroups;
    };
    const Scheme schemes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        for (Scheme scheme : schemes) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", step groups " +
                         std::to_string(scheme.stepGroups) + ", avoidance groups " +
                         std::to_string(scheme.avoidanceGroups));
            std::vector<std::vector<Vector3>> runs;
            for (int threads : {1, 4}) {
                Parallel::SetThreadCount(threads);
                runs.push_back(HeadOnTrace(seed, scheme.stepGroups, scheme.avoidanceGroups));
            }
            Parallel::SetThreadCount(1);
            ASSERT_EQ(runs[0].size(), runs[1].size());
            int differ = 0;
            for (size_t i = 0; i < runs[0].size(); ++i) differ += runs[0][i] == runs[1][i] ? 0 : 1;
            EXPECT_EQ(differ, 0);
            // And it is a crowd that moved, not one that stood still.
            EXPECT_NE(runs[0].front(), runs[0][runs[0].size() - kHeadOnUnits]);
        }
    }
}

// A battle starts after however many frames the placement took, its replay
// after none: once the crowd forgets its rhythm at the start, both step alike
// in every grouped form (an odd count of idle frames turned the group turns).
TEST_F(CrowdTest, ResettleMakesTheCrowdStepAlikeHoweverManyFramesRanBefore) {
    const struct { int stepGroups, avoidanceGroups; } forms[] = {{2, 2}, {3, 1}, {2, 1}};
    for (const auto& f : forms) {
        SCOPED_TRACE("step groups " + std::to_string(f.stepGroups) + ", avoidance groups " +
                     std::to_string(f.avoidanceGroups));
        const std::vector<Vector3> fresh = HeadOnTrace(5, f.stepGroups, f.avoidanceGroups, 0, true);
        for (int idle : {1, 2, 7}) {
            EXPECT_EQ(HeadOnTrace(5, f.stepGroups, f.avoidanceGroups, idle, true), fresh)
                << idle << " idle frames before the start";
        }
    }
}
