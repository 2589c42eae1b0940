/*
 * Drops fallen figures as four jointed Bullet bodies in one scenery world per engine context, and
 * reads their poses back for drawing. Begin builds the parts and adds them; LateUpdate steps the
 * world, copies the pose and, through Settle, takes the parts out once they rest or time out. The
 * parts themselves are kept, so Blast can Wake and Throw them again. The world's `simulating`
 * count must match the ragdolls whose parts are `inWorld`, because the budget and the stepping
 * both go by it.
 */
#include "engine/physics/ragdoll.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/physics/bullet_overrides.h"
#include "engine/physics/terrain.h"

namespace engine {

namespace ragdoll_detail {

btVector3 Bt(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vector3 Ours(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion Bt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion Ours(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// The scenery world: ground plus whatever bodies are falling.
struct World {
    btDefaultCollisionConfiguration config{physics_detail::PoolSizes(physics_detail::kPooledRagdollContacts)};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Holds pointers to the four members above, so it must stay below them: members are destroyed
    // in reverse order, and the world has to go first.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btCollisionShape> groundShape;
    std::unique_ptr<btRigidBody> ground;
    // The Bullet shape reads this buffer in place, so it may change only after DropGround has
    // freed that shape.
    std::vector<float> heights;  // the height field's own copy
    // -1 stands for the level plane and loaded fields count from 1, so -2 matches neither and the
    // first UpdateGround builds.
    int groundVersion = -2;
    double lastTime = -1;
    int simulating = 0;

    World() { world.setGravity({0, -9.81f, 0}); }
    ~World() { DropGround(); }

    // Order matters: the body leaves the world before it is freed, and the shape goes last because
    // the body points to it. The destructor needs this too, since `ground` is destroyed before
    // `world`.
    void DropGround() {
        if (ground) world.removeRigidBody(ground.get());
        ground.reset();
        groundShape.reset();
    }

    // The battlefield's surface, or the level plane without one.
    void UpdateGround() {
        const TerrainField* f = TerrainField::Active();
        int version = f ? f->version() : -1;
        // Comparing versions is enough to notice a new map, a switch to another field or the loss
        // of the field, as no two maps in a context share a version.
        if (version == groundVersion && ground) return;
        DropGround();
        groundVersion = version;
        btTransform at;
        at.setIdentity();
        if (f) {
            const HeightMap& m = f->map();
            heights = m.heights;
            auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
            // The margin gives a flat map some thickness. Heights from 0 to 10 become -0.01 to
            // 10.01, and the body's origin below lands at y = 5.
            float minH = *lo - 0.01f, maxH = *hi + 0.01f;
            auto* shape = new btHeightfieldTerrainShape(m.cols, m.rows, heights.data(), minH, maxH, 1, false);
            // Bullet's grid has a spacing of 1, so x and z are stretched to the map's step while
            // heights stay in world units.
            shape->setLocalScaling({m.stepX(), 1, m.stepZ()});
            groundShape.reset(shape);
            // Bullet centres the field on its height range.
            at.setOrigin({0, (minH + maxH) * 0.5f, 0});
        } else {
            groundShape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
        }
        // Mass 0 makes the body static, and with no motion state its pose comes from the start
        // transform set below.
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, groundShape.get());
        info.m_startWorldTransform = at;
        info.m_friction = 0.9f;
        ground = std::make_unique<btRigidBody>(info);
        world.addRigidBody(ground.get());
    }
};

namespace {
// The ragdolls of one engine context.
struct RagdollState {
    std::unique_ptr<World> world;  // made when the first body starts
    // Every ragdoll alive, for blasts to find the bodies near them.
    std::vector<Ragdoll*> all;
    bool enabled = true;
    int budget = 16;
};

RagdollState& S() {
    return Context::Current().Part<RagdollState>();
}
}  // namespace

// Null until a first body has started, unlike GetWorld, which creates the world. Cleanup and
// counting use this one so that they never build a world just to find it empty.
World* TheWorld() {
    return S().world.get();
}

std::vector<Ragdoll*>& AllRagdolls() {
    return S().all;
}

World& GetWorld() {
    RagdollState& s = S();
    if (!s.world) s.world = std::make_unique<World>();
    return *s.world;
}

// Declared so that the rigid body is destroyed before the motion state and shape it points to. All
// three live on the heap, so moving a Body leaves Bullet's pointers valid.
struct Body {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;
};

struct Parts {
    Body torso, headPart, legL, legR;
    // Kept after the bodies so that the joints, which refer to them, are destroyed first.
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    bool inWorld = false;

    void Remove(btDiscreteDynamicsWorld& w) {
        // A repeated call does nothing. Callers lower `simulating` themselves, so they must check
        // `inWorld` before calling.
        if (!inWorld) return;
        for (auto& j : joints) w.removeConstraint(j.get());
        for (Body* b : {&torso, &headPart, &legL, &legR})
            if (b->body) w.removeRigidBody(b->body.get());
        inWorld = false;
    }
};

// Takes ownership of `shape`. The local inertia has to be computed from it, because Bullet treats
// zero inertia as a body that cannot turn.
Body MakeBody(btCollisionShape* shape, float mass, Vector3 at, Quaternion rot, Vector3 velocity) {
    Body b;
    b.shape.reset(shape);
    btVector3 inertia(0, 0, 0);
    shape->calculateLocalInertia(mass, inertia);
    b.motion = std::make_unique<btDefaultMotionState>(btTransform(Bt(rot), Bt(at)));
    btRigidBody::btRigidBodyConstructionInfo info(mass, b.motion.get(), shape, inertia);
    info.m_friction = 0.8f;
    info.m_restitution = 0.05f;
    info.m_linearDamping = 0.05f;
    info.m_angularDamping = 0.35f;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setLinearVelocity(Bt(velocity));
    // Below these speeds Bullet may put the part to sleep, which is what LateUpdate waits for.
    b.body->setSleepingThresholds(0.25f, 0.3f);
    return b;
}

}  // namespace ragdoll_detail

using namespace ragdoll_detail;

namespace {
constexpr float kMaxSeconds = 4.0f;  // a body is laid to rest by then at the latest
}

Ragdoll::Ragdoll() {
    AllRagdolls().push_back(this);
}

Ragdoll::~Ragdoll() {
    auto& all = AllRagdolls();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Parts still in the world must leave it before `parts_` frees them. After OnDestroy or
    // ResetWorld `inWorld` is already false, so the count is not lowered twice.
    if (parts_ && parts_->inWorld && TheWorld()) {
        parts_->Remove(TheWorld()->world);
        --TheWorld()->simulating;
    }
}

bool Ragdoll::simulating() const {
    return parts_ && parts_->inWorld;
}

bool& Ragdoll::Enabled() {
    return S().enabled;
}

int& Ragdoll::Budget() {
    return S().budget;
}

int Ragdoll::Simulating() {
    return TheWorld() ? TheWorld()->simulating : 0;
}

bool Ragdoll::Begin(Vector3 push, float height, float width, float groundY) {
    // `parts_` is never cleared once made, so a ragdoll begins only once; later motion goes
    // through Wake.
    if (!Enabled() || parts_ || Simulating() >= Budget()) return false;
    // Written as negated ranges so that a NaN height or width fails as well.
    if (!(height > 0.2f && height < 50.0f) || !(width > 0.05f && width < 50.0f) || !std::isfinite(groundY))
        return false;
    // A broken push still lets the body fall, just without a throw.
    if (!std::isfinite(push.x) || !std::isfinite(push.y) || !std::isfinite(push.z)) push = Vector3::zero();
    World& w = GetWorld();
    w.UpdateGround();
    // Nobody advanced the clock while the world was idle, so it restarts here; otherwise the first
    // step would include the idle time.
    if (w.simulating == 0) w.lastTime = Time::time();
    Transform* t = transform();
    startPos_ = t->position();
    scale_ = t->lossyScale();
    Quaternion rot = t->rotation();
    Vector3 base{startPos_.x, groundY, startPos_.z};
    // For a figure 2 high and 1 wide, the legs sit 0.22 to each side, inside the allowed 0.1 to
    // 0.4.
    float h = height, legX = std::clamp(width * 0.22f, 0.05f * h, 0.2f * h);
    torsoLift_ = 0.62f * h;
    auto at = [&](Vector3 local) { return base + rot * local; };

    parts_ = std::make_unique<Parts>();
    Parts& p = *parts_;
    // Box sizes are half extents. The torso covers 0.45h to 0.79h, the legs 0.01h to 0.45h and the
    // head 0.81h to 0.99h, so the parts start stacked without overlap. The head gets more of the
    // push than the torso and the legs less, which tips the figure.
    p.torso = MakeBody(new btBoxShape({std::max(0.45f * width, 0.08f * h), 0.17f * h, 0.1f * h}), 4.0f,
                       at({0, torsoLift_, 0}), rot, push);
    p.headPart = MakeBody(new btSphereShape(0.09f * h), 1.0f, at({0, 0.9f * h, 0}), rot, push * 1.15f);
    p.legL = MakeBody(new btBoxShape({0.05f * h, 0.22f * h, 0.055f * h}), 1.5f, at({-legX, 0.23f * h, 0}),
                      rot, push * 0.8f);
    p.legR = MakeBody(new btBoxShape({0.05f * h, 0.22f * h, 0.055f * h}), 1.5f, at({legX, 0.23f * h, 0}), rot,
                      push * 0.8f);
    // The blow topples the body over its feet.
    Vector3 flat{push.x, 0, push.z};
    // Too small a sideways push has no usable direction to normalize.
    if (flat.sqrMagnitude() > 1e-4f) {
        // The axis lies level, at right angles to the push, so the top turns the way the blow
        // goes. A push of 4 on a figure 2 high gives 4 * 0.9 / 2 = 1.8 radians per second.
        Vector3 spin = Vector3::Cross(Vector3::up(), flat.normalized()) * (flat.magnitude() * 0.9f / h);
        p.torso.body->setAngularVelocity(Bt(spin));
    }
    auto hinge = [&](Body& leg, float x) {
        // Both points are the same spot at 0.45h: the torso's underside (0.45h - 0.62h = -0.17h)
        // and the leg's top.
        btVector3 inTorso(x, 0.45f * h - torsoLift_, 0), inLeg(0, 0.22f * h, 0);
        auto j = std::make_unique<btHingeConstraint>(*p.torso.body, *leg.body, inTorso, inLeg,
                                                     btVector3(1, 0, 0), btVector3(1, 0, 0));
        j->setLimit(-1.6f, 0.5f);
        p.joints.push_back(std::move(j));
    };
    hinge(p.legL, -legX);
    hinge(p.legR, legX);
    // The two frames meet at 0.82h: 0.62h + 0.2h from the torso and 0.9h - 0.08h from the head.
    auto neck = std::make_unique<btConeTwistConstraint>(
        *p.torso.body, *p.headPart.body, btTransform(btQuaternion::getIdentity(), {0, 0.2f * h, 0}),
        btTransform(btQuaternion::getIdentity(), {0, -0.08f * h, 0}));
    neck->setLimit(0.6f, 0.6f, 0.4f);
    p.joints.push_back(std::move(neck));

    for (Body* b : {&p.torso, &p.headPart, &p.legL, &p.legR}) w.world.addRigidBody(b->body.get());
    // `true` turns off collisions between jointed parts, which touch at the joint and would push
    // each other apart.
    for (auto& j : p.joints) w.world.addConstraint(j.get(), true);
    p.inWorld = true;
    ++w.simulating;
    age_ = 0;
    // The motion states already hold the start transforms, so the figure has a pose before any
    // step has run.
    ReadPose();
    return true;
}

void Ragdoll::ReadPose() {
    if (!parts_) return;
    auto pose = [](const Body& b) {
        btTransform tr;
        b.motion->getWorldTransform(tr);
        return std::pair{Ours(tr.getOrigin()), Ours(tr.getRotation())};
    };
    auto [tp, tq] = pose(parts_->torso);
    torsoPos_ = tp;
    torsoRot_ = tq;
    // Legs and head are stored relative to the torso, so RootWorld's rotation can carry them.
    Quaternion inv = Quaternion::Inverse(tq);
    legLeft = inv * pose(parts_->legL).second;
    legRight = inv * pose(parts_->legR).second;
    head = inv * pose(parts_->headPart).second;
    posed_ = true;
}

void Ragdoll::Settle() {
    if (!parts_ || !parts_->inWorld) return;
    if (TheWorld()) {
        parts_->Remove(TheWorld()->world);
        --TheWorld()->simulating;
    }
}

void Ragdoll::StepWorld() {
    World* w = TheWorld();
    if (!w || w->simulating == 0) return;
    double now = Time::time();
    float dt = static_cast<float>(now - w->lastTime);
    w->lastTime = now;
    if (!(dt > 0)) return;
    // A frame of 0.1 s would need 9 steps of 1/90 s, but at most 6 run and the rest is dropped, so
    // bodies fall slower on long frames instead of costing more.
    w->world.stepSimulation(std::min(dt, 0.1f), 6, 1.0f / 90.0f);
}

void Ragdoll::LateUpdate() {
    if (!parts_ || !parts_->inWorld) return;
    StepWorld();  // once per frame: later calls find no time has passed
    ReadPose();
    age_ += Time::deltaTime();
    // Bullet puts jointed bodies to sleep together, so two parts suffice for the test. The pose
    // was read just above, so settling keeps the latest one.
    bool resting = !parts_->torso.body->isActive() && !parts_->legL.body->isActive();
    if (resting || age_ > kMaxSeconds) Settle();
}

void Ragdoll::OnDestroy() {
    Settle();
}

void Ragdoll::ResetWorld() {
    // Bodies outlive the world only as poses: take them out before it goes.
    if (World* w = TheWorld())
        for (Ragdoll* r : AllRagdolls())
            if (r->parts_ && r->parts_->inWorld) {
                r->parts_->Remove(w->world);
                --w->simulating;
            }
    S().world.reset();
}

// True when the parts are in the world and may be thrown, whether they already were or have just
// been put back. Refused when the budget is full.
bool Ragdoll::Wake() {
    if (!parts_ || !alive()) return false;
    if (parts_->inWorld) return true;
    // A body already sinking away belongs to the rules' timing now.
    if (transform() && transform()->position().y < startPos_.y - 0.01f) return false;
    if (!Enabled() || Simulating() >= Budget()) return false;
    World& w = GetWorld();
    w.UpdateGround();
    if (w.simulating == 0) w.lastTime = Time::time();
    Parts& p = *parts_;
    for (Body* b : {&p.torso, &p.headPart, &p.legL, &p.legR}) w.world.addRigidBody(b->body.get());
    for (auto& j : p.joints) w.world.addConstraint(j.get(), true);
    p.inWorld = true;
    ++w.simulating;
    age_ = 0;
    return true;
}

void Ragdoll::Throw(Vector3 velocity) {
    Parts& p = *parts_;
    for (Body* b : {&p.torso, &p.headPart, &p.legL, &p.legR}) {
        // A sleeping body would ignore its new velocity, so it is activated first.
        b->body->activate(true);
        b->body->setLinearVelocity(b->body->getLinearVelocity() + Bt(velocity));
    }
}

void Ragdoll::Blast(Vector3 at, float radius, float speed) {
    if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(speed) || !std::isfinite(at.x) ||
        !std::isfinite(at.y) || !std::isfinite(at.z))
        return;
    // Copied: waking touches no list, but a body's own code may add ragdolls.
    std::vector<Ragdoll*> all = AllRagdolls();
    for (Ragdoll* r : all) {
        if (!r->parts_ || !r->posed_) continue;
        Vector3 d = r->torsoPos_ - at;
        float dist = d.magnitude();
        // Distance is tested first, so bodies out of reach take up no budget. When it runs short,
        // older ragdolls wake first.
        if (dist > radius || !r->Wake()) continue;
        Vector3 flat{d.x, 0, d.z};
        Vector3 away = flat.sqrMagnitude() > 1e-6f ? flat.normalized() : Vector3{1, 0, 0};
        // At speed 7 this gives 7 at the centre, 4.9 at half the radius and 2.8 at the edge.
        float strength = speed * (1.0f - 0.6f * dist / radius);
        r->Throw((away + Vector3{0, 0.8f, 0}) * strength);
    }
}

Mat4 Ragdoll::RootWorld() const {
    // The root sits below the torso centre; sinking after death moves it on.
    Vector3 sink = transform() ? transform()->position() - startPos_ : Vector3::zero();
    // Undoes the lift along the torso's own up axis, so an upright torso puts the root at its
    // feet. Only downward movement of the object is added.
    Vector3 root = torsoPos_ - torsoRot_ * Vector3{0, torsoLift_, 0} + Vector3{0, std::min(sink.y, 0.0f), 0};
    return Mat4::TRS(root, torsoRot_, scale_);
}

}  // namespace engine
