// The per-frame sync between the units' components and the crowd runs on
// every core; a battle must play the same with one thread or several, down to
// the order in which transforms are marked moved (physics reads that list).
#include <string>
#include <vector>

#include "engine/core/parallel.h"
#include "nav_test_util.h"

using namespace navtest;

namespace {

// More followers than one slice of the parallel walks, so they really split.
constexpr int kUnits = 1400;

struct Frame {
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
    std::vector<int> moved;  // in the order they were marked, by creation order
};

class SyncTest : public NavTest {
protected:
    // Two armies chasing each other (moving targets: re-plans and tracking),
    // half of them under a squad object, some switched off and on, some held
    // in place when they stop, a rider under a walking unit, an object with
    // two followers, and now and then a unit moved by hand (that frame's
    // sync runs in follower order). Every few frames: every transform's pose
    // and the moved list.
    static std::vector<Frame> Trace(unsigned seed, bool sharedStep, int threads) {
        Parallel::SetThreadCount(threads);
        Engine::Get().Reset();
        Field(160);
        NavCrowdSettings s = NavCrowdSettings::ForUnitCount(sharedStep ? 3000 : 500);
        Navigation::SetCrowdSettings(s);
        EXPECT_TRUE(Navigation::Build());
        unsigned rng = seed * 2654435761u + 17;
        auto next = [&rng] {
            rng = rng * 1664525u + 1013904223u;
            return static_cast<float>(rng >> 8) / static_cast<float>(1u << 24);
        };
        Transform* squads[2] = {Marker("SquadA", Vector3(-2, 0, 1)), Marker("SquadB", Vector3(3, 0, -1))};
        squads[1]->SetEulerAngles(Vector3(0, 30, 0));
        // Ids are never reused: the moved list is compared by creation order.
        const int firstId = squads[0]->GetInstanceID();
        std::vector<PathFollower*> units;
        for (int i = 0; i < kUnits; ++i) {
            int team = i % 2;
            float side = team ? 1.0f : -1.0f;
            Vector3 at(side * (20 + (i / 2 % 20) * 1.2f + next() * 0.4f), 0, (i / 40) * 1.2f - 20);
            PathFollower* f = Unit("U" + std::to_string(i), at, 2 + next() * 1.5f, i % 7 != 0);
            f->rotationSpeed = 120 + 240 * next();
            if (i % 2 == 0) f->transform()->SetParent(squads[team], true);
            if (auto* la = f->GetComponent<LocalAvoidance>()) la->lockWhenNotMoving = i % 5 == 0;
            units.push_back(f);
        }
        // A rider whose object hangs under a walking unit, and a second
        // follower on one unit's object.
        PathFollower* rider = Unit("Rider", Vector3(-20, 0, -20));
        rider->transform()->SetParent(units[1]->transform(), true);
        units.push_back(rider);
        units.push_back(units[3]->gameObject->AddComponent<PathFollower>());
        for (size_t i = 0; i < units.size(); ++i) {
            size_t enemy = (i + 1 + static_cast<size_t>(next() * 40) * 2) % kUnits;
            units[i]->SetTarget(units[enemy]->transform());
        }
        Transform::ClearMoved();
        std::vector<Frame> trace;
        for (int frame = 0; frame < 150; ++frame) {
            if (frame % 20 == 10) units[static_cast<size_t>(next() * kUnits)]->canMove = false;
            if (frame % 20 == 0) units[static_cast<size_t>(next() * kUnits)]->canMove = true;
            if (frame == 70) units[40]->transform()->SetPosition(Vector3(0, 0, 30));
            Engine::Get().Step(kFrame);
            if (frame % 10 == 9) {
                Frame f;
                for (PathFollower* u : units) {
                    f.positions.push_back(u->transform()->position());
                    f.rotations.push_back(u->transform()->rotation());
                }
                for (Transform* t : Transform::Moved())
                    f.moved.push_back(t ? t->GetInstanceID() - firstId : 0);
                trace.push_back(f);
            }
            Transform::ClearMoved();
        }
        Parallel::SetThreadCount(1);
        return trace;
    }
};

}  // namespace

TEST_F(SyncTest, TheSameFramesAndMovedOrderForAnyThreadCount) {
    for (bool shared : {false, true})
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(shared ? "shared step" : "library step") + ", seed " +
                         std::to_string(seed));
            std::vector<Frame> one = Trace(seed, shared, 1);
            std::vector<Frame> four = Trace(seed, shared, 4);
            ASSERT_EQ(one.size(), four.size());
            int poses = 0, orders = 0;
            for (size_t k = 0; k < one.size(); ++k) {
                ASSERT_EQ(one[k].positions.size(), four[k].positions.size());
                for (size_t i = 0; i < one[k].positions.size(); ++i)
                    poses += one[k].positions[i] == four[k].positions[i] &&
                                     one[k].rotations[i] == four[k].rotations[i]
                                 ? 0
                                 : 1;
                orders += one[k].moved == four[k].moved ? 0 : 1;
            }
            EXPECT_EQ(poses, 0);
            EXPECT_EQ(orders, 0);
            // The armies walked and turned: a trace of statues would prove nothing.
            EXPECT_NE(one.front().positions[5], one.back().positions[5]);
            EXPECT_NE(one.front().rotations[5], one.back().rotations[5]);
            EXPECT_GT(one.back().moved.size(), static_cast<size_t>(kUnits / 2));
        }
}

// The write-back works a unit's new facing out ahead of its writes. Under a
// turned, scaled squad object the facing must still be the one its own
// write turns to; a rider under a walking unit sees its mount turned first in
// the same frame and must turn from there.
TEST_F(SyncTest, ParentedUnitsTurnFromTheirPoseAtTheirWrite) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Parallel::SetThreadCount(threads);
        Engine::Get().Reset();
        Field(120);
        ASSERT_TRUE(Navigation::Build());
        Transform* squad = Marker("Squad", Vector3(1, 0, -2));
        squad->SetEulerAngles(Vector3(0, 37, 0));
        squad->SetLocalScale(Vector3(1.5f, 1, 0.8f));
        Transform* scratch = Marker("Scratch", Vector3::zero());
        std::vector<PathFollower*> units;
        for (int i = 0; i < 600; ++i) {
            Vector3 at((i % 30) * 1.3f - 20, 0, (i / 30) * 1.3f - 14);
            units.push_back(Unit("U" + std::to_string(i), at, 3));
            units.back()->rotationSpeed = 90;
            if (i % 2 == 0) units.back()->transform()->SetParent(squad, true);
        }
        PathFollower* rider = Unit("Rider", units[1]->transform()->position() + Vector3(0, 0, 0.1f), 3);
        rider->rotationSpeed = 90;
        rider->transform()->SetParent(units[1]->transform(), true);
        units.push_back(rider);
        for (size_t i = 0; i < units.size(); ++i)
            units[i]->SetTarget(Marker("G" + std::to_string(i), Vector3(25, 0, (i % 40) * 1.0f - 20)));
        int checked = 0, wrong = 0;
        for (int frame = 0; frame < 90; ++frame) {
            std::vector<Quaternion> local;
            for (PathFollower* u : units) local.push_back(u->transform()->localRotation());
            Engine::Get().Step(kFrame);
            for (size_t i = 0; i < units.size(); ++i) {
                Transform* tr = units[i]->transform();
                Vector3 v = units[i]->velocity();
                if (std::sqrt(v.x * v.x + v.z * v.z) <= 0.1f) continue;
                // Its pose just before its own write: the old local rotation
                // under the parent as it stands after the frame.
                Quaternion before = tr->parent() ? tr->parent()->rotation() * local[i] : local[i];
                Quaternion turn = Quaternion::RotateTowards(
                    before, Quaternion::LookRotation(Vector3(v.x, 0, v.z)), 90 * kFrame);
                scratch->SetParent(tr->parent(), false);
                scratch->SetRotation(turn);
                ++checked;
                wrong += scratch->rotation() == tr->rotation() ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(checked, 600 * 30);
    }
    Parallel::SetThreadCount(1);
}
