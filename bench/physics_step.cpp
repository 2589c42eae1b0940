// Physics cost of a big battle: unit capsules moved every frame (4,000 by
// default), either on kinematic bodies or, with --bodiless, as the game's units
// are (triggers without a body, moved through their transform), plus
// projectiles in flight (200, passing through each other as the game's do),
// then ray casts and sphere overlaps (1,000 each), also with one unit moved
// before each query as game code does. With --sinking, a late battle's dead
// lie about too: bodies with no shape left, pushed down by a constant force
// for the rest of the battle. Our component layer is measured against the
// same scene built directly on Bullet (with the same pair filtering, the
// armies' layers as filter groups), in the same run; the forms alternate in
// order over the rounds.
//
// The plain form's step does what a game on Bullet must do around Bullet's
// own step to get what the engine hands its game: copy the units' poses in
// and the bodies' out, list the touches against the last step's for trigger
// and collision news, and sweep fast shots for the triggers they crossed
// between two steps (Bullet's own swept test leaves triggers out). Bullet's
// step alone is printed beside it.
//
//   physics_step [--units N] [--bodiless] [--shots N] [--sinking N] [--steps N] [--queries N]
//                [--rounds R] [--only F]
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

using namespace engine;

namespace {

struct Config {
    int units = 4000;
    int shots = 200;
    int sinking = 0;
    int steps = 200;
    int queries = 1000;
    int rounds = 2;
    bool bodiless = false;
    int only = -1;  // one form alone (for a profiler), or -1 for all
};
Config opt;
// These first steps run like the others but are not recorded, so the cost of filling caches and
// finding the first pairs stays out of the figures.
constexpr int kWarmSteps = 20;
// Metres and seconds throughout: a shot at 45 m/s covers 45 * 0.02 = 0.9 m in one step.
constexpr float kDt = 0.02f;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

using Figures = bench::Summary;
using bench::Summarise;

// Units of two armies in a grid, walking towards each other.
Vector3 UnitStart(int i) {
    // Even indices form team 0 on the negative z side, odd ones team 1 on the positive side, in
    // rows of 50. For i = 103, team is 1 and k is 51, which is column 1 of row 1: x = 1.2 - 30 =
    // -28.8 and z = 1.2 + 5 = 6.2. Unit 102 mirrors it at z = -6.2.
    int team = i % 2, k = i / 2;
    float x = (k % 50) * 1.2f - 30, z = (k / 50) * 1.2f + 5;
    return {x, 0.9f, team == 0 ? -z : z};
}
// Distance along z per step; the sign must be the opposite of the side UnitStart picks, or the
// armies would walk apart. It comes to 1 m/s, so the default 220 steps move each unit 4.4 m and
// bring the front rows from z = -5 and 5 to -0.6 and 0.6.
float UnitStep(int i) {
    return i % 2 == 0 ? 0.02f : -0.02f;
}
// The dead lie where they fell, among the living.
Vector3 SinkStart(int i) {
    // Rows of 100, 0.6 m apart, starting at the corner x = -30, z = -30. Body 250 is column 50 of
    // row 2, at x = 0 and z = -28.8.
    return {(i % 100) * 0.6f - 30, 0.9f, (i / 100) * 0.6f - 30};
}
// Both forms push each dead body down with a force equal in size to this mass, which works out at
// an acceleration of 1 m/s² however small the mass is.
constexpr float kSinkMass = 1e-8f;

// Even shots start behind team 0 at z = -60 and odd ones behind team 1 at z = 60. ShotVelocity
// uses the same parity to send each one inwards over the units.
Vector3 ShotStart(int i) {
    return {(i % 40) * 1.5f - 30, 1.2f, i % 2 == 0 ? -60.0f : 60.0f};
}
Vector3 ShotVelocity(int i) {
    return {0, 2.0f, i % 2 == 0 ? 45.0f : -45.0f};
}
// Tells the step loops to send a shot back to its start, which keeps the number in flight steady.
// A shot of radius 0.05 resting on the ground has its centre at y = 0.05, under the 0.1 limit, so
// a landed shot is recycled too. The z limits lie 20 m beyond the starting lines.
bool ShotDone(Vector3 p) {
    return p.y < 0.1f || p.z > 80 || p.z < -80;
}

// Query figures of one run, in milliseconds for the whole batch of queries. Step times do not
// travel here: the runs append them to the vector they are given. Only RunOurs fills syncs, as
// plain Bullet has no such call.
struct Result {
    Figures step;
    double rays = 0, overlaps = 0, movedRays = 0;
    int rayHits = 0, overlapHits = 0;
    double syncs = 0;
};

// ---------------------------------------------------------------- ours

// `deadInBullet` hands the shapeless dead to Bullet as the engine once did,
// instead of stepping them itself.
Result RunOurs(std::vector<double>& times, bool deadInBullet) {
    Debug::SetEcho(false);
    InstallPhysics();
    Engine::Get().Reset();
    Physics::SetShapelessOutsideBullet(!deadInBullet);
    Physics::IgnoreLayerCollision(10, 10);
    Physics::IgnoreLayerCollision(10, 11);
    Physics::IgnoreLayerCollision(11, 11);
    // Shots pass through each other, as the game's projectiles do (five
    // share each start point and would otherwise fly stacked, in contact).
    Physics::IgnoreLayerCollision(12, 12);
    GameObject* ground = CreateGameObject("Ground");
    ground->SetLayer(8);
    ground->transform->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
    std::vector<Transform*> units;
    for (int i = 0; i < opt.units; ++i) {
        GameObject* u = CreateGameObject("Unit");
        u->SetLayer(10 + i % 2);
        u->transform->SetPosition(UnitStart(i));
        auto* cap = u->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.4f);
        cap->SetHeight(1.8f);
        cap->SetTrigger(true);
        if (!opt.bodiless) u->AddComponent<Rigidbody>()->isKinematic = true;
        units.push_back(u->transform);
    }
    std::vector<Rigidbody*> shots;
    for (int i = 0; i < opt.shots; ++i) {
        GameObject* s = CreateGameObject("Shot");
        s->SetLayer(12);
        s->transform->SetPosition(ShotStart(i));
        s->AddComponent<SphereCollider>()->SetRadius(0.05f);
        Rigidbody* rb = s->AddComponent<Rigidbody>();
        rb->SetVelocity(ShotVelocity(i));
        shots.push_back(rb);
    }
    for (int i = 0; i < opt.sinking; ++i) {
        // As a fallen unit is left: its collider off, a light body without
        // gravity and a constant push downwards.
        GameObject* d = CreateGameObject("Dead");
        d->SetLayer(10 + i % 2);
        d->transform->SetPosition(SinkStart(i));
        d->AddComponent<CapsuleCollider>()->SetEnabled(false);
        Rigidbody* rb = d->AddComponent<Rigidbody>();
        rb->useGravity = false;
        rb->mass = kSinkMass;
        d->AddComponent<ConstantForce>()->force = {0, -kSinkMass, 0};
    }
    for (int step = 0; step < kWarmSteps + opt.steps; ++step) {
        for (int i = 0; i < opt.units; ++i) units[i]->Translate({0, 0, UnitStep(i)}, Space::World);
        for (int i = 0; i < opt.shots; ++i)
            if (ShotDone(shots[i]->transform()->position())) {
                shots[i]->transform()->SetPosition(ShotStart(i));
                shots[i]->SetVelocity(ShotVelocity(i));
            }
        auto t0 = Clock::now();
        Physics::Simulate(kDt);
        auto t1 = Clock::now();
        if (step >= kWarmSteps) times.push_back(Ms(t0, t1));
    }
    Result r;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(-30, 30), uz(-40, 40);
    auto t0 = Clock::now();
    for (int q = 0; q < opt.queries; ++q) {
        Vector3 target{ux(rng), 0, uz(rng)};
        Vector3 from{0, 40, -60};
        RaycastHit hit;
        if (Physics::Raycast(Ray{from, (target - from).normalized()}, hit)) ++r.rayHits;
    }
    auto t1 = Clock::now();
    for (int q = 0; q < opt.queries; ++q)
        r.overlapHits += static_cast<int>(
            Physics::OverlapSphere(units[(q * 4) % units.size()]->position(), 3.0f, LayerMask::Of(10))
                .size());
    auto t2 = Clock::now();
    r.rays = Ms(t0, t1);
    r.overlaps = Ms(t1, t2);
    auto t3 = Clock::now();
    for (int q = 0; q < opt.queries; ++q) Physics::SyncTransforms();
    r.syncs = Ms(t3, Clock::now());
    auto t4 = Clock::now();
    for (int q = 0; q < opt.queries; ++q) {
        units[q % units.size()]->Translate({0, 0, 0.001f}, Space::World);
        Vector3 target{ux(rng), 0, uz(rng)};
        Vector3 from{0, 40, -60};
        RaycastHit hit;
        Physics::Raycast(Ray{from, (target - from).normalized()}, hit);
    }
    r.movedRays = Ms(t4, Clock::now());
    Engine::Get().Reset();
    return r;
}

// ---------------------------------------------------------------- plain Bullet

// `bareTimes` gets Bullet's step alone, without the work around it.
Result RunBullet(std::vector<double>& times, std::vector<double>& bareTimes, size_t& news) {
    btDefaultCollisionConfiguration cfg;
    btCollisionDispatcher disp(&cfg);
    btDbvtBroadphase bp;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld w(&disp, &bp, &solver, &cfg);
    w.setGravity(btVector3(0, -9.81f, 0));
    w.setForceUpdateAllAabbs(false);
    const int kStaticKin = btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter;
    // The two armies' layers as filter groups, as the engine's layer matrix
    // keeps units apart and an overlap asks for one army only.
    const int kTeam[2] = {1 << 6, 1 << 7};
    const int kUnitMask = btBroadphaseProxy::AllFilter ^ kStaticKin ^ kTeam[0] ^ kTeam[1];
    const int kShot = 1 << 8;  // shots pass through each other

    btBoxShape groundShape(btVector3(200, 0.5f, 200));
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    w.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ kStaticKin);

    btCapsuleShape capsule(0.4f, 1.0f);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btCollisionObject>> units;
    for (int i = 0; i < opt.units; ++i) {
        Vector3 p = UnitStart(i);
        btTransform start(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
        if (opt.bodiless) {
            // A static trigger its owner moves and refreshes by hand.
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(&capsule);
            o->setWorldTransform(start);
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            o->setActivationState(ISLAND_SLEEPING);
            w.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter | kTeam[i % 2], kUnitMask);
            units.push_back(std::move(o));
            continue;
        }
        motions.push_back(std::make_unique<btDefaultMotionState>(start));
        btRigidBody::btRigidBodyConstructionInfo ci(0, motions.back().get(), &capsule);
        auto b = std::make_unique<btRigidBody>(ci);
        b->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                             btCollisionObject::CF_NO_CONTACT_RESPONSE);
        b->setActivationState(DISABLE_DEACTIVATION);
        w.addRigidBody(b.get(), btBroadphaseProxy::KinematicFilter | kTeam[i % 2], kUnitMask);
        units.push_back(std::move(b));
    }
    btSphereShape sphere(0.05f);
    btVector3 inertia;
    sphere.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> shots;
    for (int i = 0; i < opt.shots; ++i) {
        btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, &sphere, inertia);
        auto b = std::make_unique<btRigidBody>(ci);
        Vector3 p = ShotStart(i), v = ShotVelocity(i);
        b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        b->setLinearVelocity(btVector3(v.x, v.y, v.z));
        b->setCcdMotionThreshold(0.025f);
        b->setCcdSweptSphereRadius(0.04f);
        w.addRigidBody(b.get(), kShot, btBroadphaseProxy::AllFilter ^ kShot);
        shots.push_back(std::move(b));
    }
    btEmptyShape nothing;
    std::vector<std::unique_ptr<btRigidBody>> dead;
    for (int i = 0; i < opt.sinking; ++i) {
        btRigidBody::btRigidBodyConstructionInfo ci(kSinkMass, nullptr, &nothing);
        auto b = std::make_unique<btRigidBody>(ci);
        Vector3 p = SinkStart(i);
        b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        // Meets nothing, as the engine's filter keeps shapeless bodies out of pairs.
        w.addRigidBody(b.get(), btBroadphaseProxy::DefaultFilter, 0);
        b->setGravity(btVector3(0, 0, 0));
        dead.push_back(std::move(b));
    }
    // What a game on plain Bullet keeps of its own and must do each step, as
    // the engine does: its units' poses, copied into Bullet; the bodies'
    // poses, copied out; the touches of the step against the last one's,
    // for trigger and collision news; and the triggers a fast shot crossed
    // between two steps, which Bullet's own swept test leaves out.
    std::vector<btVector3> unitPos(opt.units), shotPos(opt.shots);
    for (int i = 0; i < opt.units; ++i) {
        Vector3 p = UnitStart(i);
        unitPos[i] = btVector3(p.x, p.y, p.z);
    }
    std::vector<std::pair<const void*, const void*>> touching, was, entered, left;
    std::vector<btVector3> shotStart(opt.shots);
    struct CrossedTriggers : btCollisionWorld::ConvexResultCallback {
        const btCollisionObject* self = nullptr;
        std::vector<const btCollisionObject*> hits;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return o != self && !o->hasContactResponse() &&
                   btCollisionWorld::ConvexResultCallback::needsCollision(proxy);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
            hits.push_back(r.m_hitCollisionObject);
            return m_closestHitFraction;
        }
    };
    auto pairOf = [](const void* a, const void* b) {
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    };
    for (int step = 0; step < kWarmSteps + opt.steps; ++step) {
        for (int i = 0; i < opt.units; ++i) unitPos[i] += btVector3(0, 0, UnitStep(i));
        for (int i = 0; i < opt.shots; ++i) {
            const btVector3& o = shotPos[i];
            if (step == 0 || ShotDone({o.x(), o.y(), o.z()})) {
                Vector3 p = ShotStart(i), v = ShotVelocity(i);
                shots[i]->setWorldTransform(
                    btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
                shots[i]->setLinearVelocity(btVector3(v.x, v.y, v.z));
                shots[i]->activate(true);
            }
        }
        auto t0 = Clock::now();
        for (int i = 0; i < opt.units; ++i) {
            if (opt.bodiless) {
                units[i]->getWorldTransform().setOrigin(unitPos[i]);
                w.updateSingleAabb(units[i].get());
            } else {
                motions[i]->m_graphicsWorldTrans.setOrigin(unitPos[i]);
            }
        }
        for (int i = 0; i < opt.shots; ++i) shotStart[i] = shots[i]->getWorldTransform().getOrigin();
        for (auto& d : dead) d->applyCentralForce(btVector3(0, -kSinkMass, 0));
        auto s0 = Clock::now();
        w.stepSimulation(kDt, 1, kDt);
        auto s1 = Clock::now();
        for (int i = 0; i < opt.shots; ++i)
            if (shots[i]->isActive()) shotPos[i] = shots[i]->getWorldTransform().getOrigin();
        touching.clear();
        for (int m = 0; m < disp.getNumManifolds(); ++m) {
            const btPersistentManifold* pm = disp.getManifoldByIndexInternal(m);
            for (int k = 0; k < pm->getNumContacts(); ++k)
                if (pm->getContactPoint(k).getDistance() <= 0.01f) {
                    touching.push_back(pairOf(pm->getBody0(), pm->getBody1()));
                    break;
                }
        }
        for (int i = 0; i < opt.shots; ++i) {
            const btTransform& end = shots[i]->getWorldTransform();
            if ((end.getOrigin() - shotStart[i]).length() < 0.025f) continue;
            CrossedTriggers cb;
            cb.self = shots[i].get();
            cb.m_collisionFilterGroup = shots[i]->getBroadphaseHandle()->m_collisionFilterGroup;
            cb.m_collisionFilterMask = shots[i]->getBroadphaseHandle()->m_collisionFilterMask;
            w.convexSweepTest(&sphere, btTransform(end.getBasis(), shotStart[i]), end, cb, 0);
            for (const btCollisionObject* o : cb.hits) touching.push_back(pairOf(shots[i].get(), o));
        }
        std::sort(touching.begin(), touching.end());
        touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
        entered.clear();
        left.clear();
        std::set_difference(touching.begin(), touching.end(), was.begin(), was.end(),
                            std::back_inserter(entered));
        std::set_difference(was.begin(), was.end(), touching.begin(), touching.end(),
                            std::back_inserter(left));
        std::swap(was, touching);
        auto t1 = Clock::now();
        if (step >= kWarmSteps) {
            times.push_back(Ms(t0, t1));
            bareTimes.push_back(Ms(s0, s1));
        }
        news += entered.size() + left.size();
    }
    Result r;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(-30, 30), uz(-40, 40);
    auto t0 = Clock::now();
    for (int q = 0; q < opt.queries; ++q) {
        btVector3 from(0, 40, -60), target(ux(rng), 0, uz(rng));
        btVector3 to = from + (target - from).normalized() * 1000.0f;
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        w.rayTest(from, to, cb);
        if (cb.hasHit()) ++r.rayHits;
    }
    auto t1 = Clock::now();
    struct Collect : btCollisionWorld::ContactResultCallback {
        int n = 0;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            if (cp.getDistance() <= 0) ++n;
            return 0;
        }
    };
    btSphereShape probeShape(3.0f);
    btCollisionObject probe;
    probe.setCollisionShape(&probeShape);
    for (int q = 0; q < opt.queries; ++q) {
        probe.setWorldTransform(units[(q * 4) % units.size()]->getWorldTransform());
        Collect cb;
        cb.m_collisionFilterMask = kTeam[0];
        w.contactTest(&probe, cb);
        r.overlapHits += cb.n;
    }
    auto t2 = Clock::now();
    r.rays = Ms(t0, t1);
    r.overlaps = Ms(t1, t2);
    auto t3 = Clock::now();
    for (int q = 0; q < opt.queries; ++q) {
        btCollisionObject* u = units[q % units.size()].get();
        btTransform t =
            opt.bodiless ? u->getWorldTransform() : motions[q % motions.size()]->m_graphicsWorldTrans;
        t.setOrigin(t.getOrigin() + btVector3(0, 0, 0.001f));
        if (!opt.bodiless) motions[q % motions.size()]->m_graphicsWorldTrans = t;
        u->setWorldTransform(t);
        w.updateSingleAabb(u);
        btVector3 from(0, 40, -60), target(ux(rng), 0, uz(rng));
        btVector3 to = from + (target - from).normalized() * 1000.0f;
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        w.rayTest(from, to, cb);
    }
    r.movedRays = Ms(t3, Clock::now());
    for (auto& b : shots) w.removeRigidBody(b.get());
    for (auto& b : dead) w.removeRigidBody(b.get());
    for (auto& u : units) w.removeCollisionObject(u.get());
    w.removeCollisionObject(&ground);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    namespace cli = engine::cli;
    CLI::App app{
        "times the engine's physics step and queries against plain Bullet\n"
        "Step times are per step over all rounds (median, mean, p95); query times are\n"
        "totals per round, averaged over the rounds. The plain form's step does what a\n"
        "game on Bullet must around Bullet's own step to learn what the engine tells its\n"
        "game (poses in and out, touch news, triggers crossed by fast shots); Bullet's\n"
        "step alone is printed beside it.",
        "physics_step"};
    cli::Integer(app, "--units", opt.units, 1, 1000000, "unit capsules (default 4000), on kinematic bodies");
    cli::Flag(app, "--bodiless", opt.bodiless,
              "units as the game has them: triggers without a body, moved by\ntheir transform");
    cli::Integer(app, "--shots", opt.shots, 0, 100000, "projectiles in flight (default 200)");
    cli::Integer(app, "--sinking", opt.sinking, 0, 1000000,
                 "the dead of a late battle (default 0): shapeless bodies pushed down\nby a constant force");
    cli::Integer(app, "--steps", opt.steps, 1, 1000000,
                 "measured steps per round (default 200, after 20 warm-up steps)");
    cli::Integer(app, "--queries", opt.queries, 1, 10000000,
                 "ray casts and sphere overlaps per round (default 1000)");
    cli::Integer(app, "--rounds", opt.rounds, 1, 1000,
                 "rounds; the forms (plain Bullet, the engine, and with --sinking the\n"
                 "engine leaving the dead to Bullet) take turns going first (default 2)",
                 "R");
    cli::Integer(app, "--only", opt.only, 0, 2,
                 "run one form alone, for a profiler: 0 plain Bullet, 1 the engine,\n"
                 "2 the engine leaving the dead to Bullet (the other forms then read 0,\n"
                 "and the ratios mean nothing)");
    app.footer("0  measured\n2  a bad command line");
    if (int status = cli::Parse(app, argc, argv); status >= 0) return status;
    // The forms: plain Bullet, the engine, and with dead bodies the engine
    // leaving them to Bullet. Each round starts one form later.
    const int forms = opt.sinking > 0 ? 3 : 2;
    std::vector<double> steps[3], bareSteps;
    size_t plainNews = 0;
    Result sums[3];
    auto add = [](Result& sum, const Result& r) {
        sum.rays += r.rays;
        sum.overlaps += r.overlaps;
        sum.movedRays += r.movedRays;
        sum.syncs += r.syncs;
        sum.rayHits = r.rayHits;
        sum.overlapHits = r.overlapHits;
    };
    for (int round = 0; round < opt.rounds; ++round)
        for (int k = 0; k < forms; ++k) {
            int form = (round + k) % forms;
            if (opt.only >= 0 && form != opt.only) continue;
            Result r =
                form == 0 ? RunBullet(steps[0], bareSteps, plainNews) : RunOurs(steps[form], form == 2);
            add(sums[form], r);
        }
    const Result &base = sums[0], &ours = sums[1];
    std::vector<double>&baseSteps = steps[0], &ourSteps = steps[1];
    const double n = opt.rounds;
    Figures bs = Summarise(baseSteps), os = Summarise(ourSteps);
    std::printf("physics step, %d %s capsules + %d projectiles + %d sinking dead, %d rounds (ms per step)\n",
                opt.units, opt.bodiless ? "bodiless trigger" : "kinematic", opt.shots, opt.sinking,
                opt.rounds);
    Figures bare = Summarise(bareSteps);
    std::printf("  %-22s median %7.3f  mean %7.3f  p95 %7.3f  (%zu touch news per round)\n", "plain Bullet",
                bs.median, bs.mean, bs.p95, static_cast<size_t>(plainNews / n));
    std::printf("  %-22s median %7.3f  mean %7.3f  p95 %7.3f\n", "  its step alone", bare.median, bare.mean,
                bare.p95);
    std::printf("  %-22s median %7.3f  mean %7.3f  p95 %7.3f\n", "engine", os.median, os.mean, os.p95);
    std::printf("  ratio engine/plain: median %.2f, mean %.2f, p95 %.2f\n", os.median / bs.median,
                os.mean / bs.mean, os.p95 / bs.p95);
    std::printf("  ratio engine/plain's step alone: median %.2f, mean %.2f, p95 %.2f\n",
                os.median / bare.median, os.mean / bare.mean, os.p95 / bare.p95);
    if (forms == 3) {
        Figures ds = Summarise(steps[2]);
        std::printf("  %-22s median %7.3f  mean %7.3f  p95 %7.3f\n", "engine, dead in Bullet", ds.median,
                    ds.mean, ds.p95);
        std::printf("  ratio engine/dead in Bullet: median %.2f, mean %.2f\n", os.median / ds.median,
                    os.mean / ds.mean);
    }
    std::printf("%d ray casts (ms per round): plain %.3f, engine %.3f, ratio %.2f (hits %d / %d)\n",
                opt.queries, base.rays / n, ours.rays / n, ours.rays / base.rays, base.rayHits, ours.rayHits);
    std::printf(
        "%d ray casts, one unit moved before each (ms per round): plain %.3f, engine %.3f, ratio %.2f\n",
        opt.queries, base.movedRays / n, ours.movedRays / n, ours.movedRays / base.movedRays);
    std::printf("%d sphere overlaps r=3 (ms per round): plain %.3f, engine %.3f, ratio %.2f\n", opt.queries,
                base.overlaps / n, ours.overlaps / n, ours.overlaps / base.overlaps);
    std::printf("%d syncs of an unchanged world (ms per round): %.3f\n", opt.queries, ours.syncs / n);
    return 0;
}
