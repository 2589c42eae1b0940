// The physics world: Bullet objects mirroring the collider and body components.
//
// Layout in Bullet:
//   - a collider without a body is a static btCollisionObject that follows its
//     Transform;
//   - a body is a btRigidBody whose compound shape holds its solid colliders
//     (on its object and below it);
//   - a trigger on a body is its own btCollisionObject that rides along, so it
//     can stay a trigger while the body's solid shapes collide.
// Pairs are filtered before Bullet does any contact work: two objects that are
// both static or kinematic never make a pair, nor do two parts of one body,
// nor layers that the layer matrix keeps apart.
//
// This file holds the components and the module's face; the world behind
// them is split by job:
//   world.h               the world's state and helpers (internal)
//   world_registry.cpp    what the world mirrors, and the world as a context part
//   world_sync.cpp        bringing Bullet up to date before a step or query
//   world_step.cpp        one fixed step
//   world_contacts.cpp    touches and their news
//   queries.cpp           rays and overlaps
//   bullet_overrides.cpp  the Bullet classes it replaces, pinned to a version
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/world.h"
#include "engine/view/camera.h"

namespace engine {

using physics_detail::World;

// ---------------------------------------------------------------- Bounds

bool Bounds::Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

// ---------------------------------------------------------------- Collider

Collider::Collider() {
    systemTag = physics_detail::kColliderTag;
}

Collider::~Collider() {
    if (registered_) World::Get().Unregister(this);
    delete shape_;
}

void Collider::OnEnable() {
    World::Get().Register(this);
}
void Collider::OnDisable() {
    World::Get().Unregister(this);
}
void Collider::OnDestroy() {
    World::Get().Unregister(this);
}
void Collider::OnLayerChanged() {
    MarkChanged();
}

void Collider::MarkChanged() {
    fieldsDirty_ = true;
    if (registered_) World::Get().MarkCollider(this);
}

void Collider::SetTrigger(bool trigger) {
    SetShapeField(isTrigger_, trigger);
}

void Collider::SetCenter(Vector3 c) {
    SetShapeField(center_, c);
}

void BoxCollider::SetSize(Vector3 size) {
    SetShapeField(size_, size);
}

void SphereCollider::SetRadius(float radius) {
    SetShapeField(radius_, radius);
}

void CapsuleCollider::SetRadius(float radius) {
    SetShapeField(radius_, radius);
}

void CapsuleCollider::SetHeight(float height) {
    SetShapeField(height_, height);
}

void CapsuleCollider::SetDirection(int direction) {
    SetShapeField(direction_, direction);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (registered_ && (object_ || inCompound_)) return body_;
    for (const Transform* t = transform(); t; t = t->parent())
        if (auto* rb = t->gameObject->GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

Bounds Collider::bounds() const {
    Transform* t = transform();
    if (!t) return {};
    Vector3 scale = physics_detail::Abs(t->lossyScale());
    Quaternion r = t->rotation();
    Vector3 c = t->position() + r * Vector3::Scale(center_, t->lossyScale());
    Vector3 h = LocalHalfExtents(scale);
    // Extents of a rotated box: sum of the absolute rotated axes.
    Vector3 ax = r * Vector3(h.x, 0, 0), ay = r * Vector3(0, h.y, 0), az = r * Vector3(0, 0, h.z);
    Vector3 e{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
              std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
              std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
    return {c, e};
}

void Collider::ReadColliderJson(const Json& j) {
    Read(j, "isTrigger", isTrigger_);
    Read(j, "center", center_);
    bool enabled = true;
    if (Read(j, "enabled", enabled)) SetEnabled(enabled);
    MarkChanged();
}

namespace {
bool Usable(float v) {
    return v > 0 && std::isfinite(v);
}
}  // namespace

Collider::ShapeKey BoxCollider::ComputeKey(Vector3 s, bool& ok) const {
    Vector3 h = Vector3::Scale(size_, s) * 0.5f;
    ok = Usable(size_.x) && Usable(size_.y) && Usable(size_.z) && Usable(h.x) && Usable(h.y) && Usable(h.z);
    return {1, h.x, h.y, h.z, 0};
}
Vector3 BoxCollider::LocalHalfExtents(Vector3 s) const {
    return physics_detail::Abs(Vector3::Scale(size_, s)) * 0.5f;
}

Collider::ShapeKey SphereCollider::ComputeKey(Vector3 s, bool& ok) const {
    float r = radius_ * std::max({s.x, s.y, s.z});
    ok = Usable(radius_) && Usable(r);
    return {2, r, 0, 0, 0};
}
Vector3 SphereCollider::LocalHalfExtents(Vector3 s) const {
    float r = std::fabs(radius_) * std::max({s.x, s.y, s.z});
    return {r, r, r};
}

namespace {
// Radius across the capsule's axis and the length of its straight part.
void CapsuleDims(float radius, float height, int dir, Vector3 s, float& r, float& straight) {
    float along = dir == 0 ? s.x : (dir == 2 ? s.z : s.y);
    float across = dir == 0 ? std::max(s.y, s.z) : (dir == 2 ? std::max(s.x, s.y) : std::max(s.x, s.z));
    r = radius * across;
    // A height below twice the radius makes a sphere, as engines usually do.
    straight = std::max(0.0f, height * along - 2 * r);
}
}  // namespace

Collider::ShapeKey CapsuleCollider::ComputeKey(Vector3 s, bool& ok) const {
    int dir = direction_ >= 0 && direction_ <= 2 ? direction_ : 1;
    float r, straight;
    CapsuleDims(radius_, height_, dir, s, r, straight);
    ok = Usable(radius_) && Usable(height_) && Usable(r) && std::isfinite(straight);
    return {3, r, straight, 0, dir};
}
Vector3 CapsuleCollider::LocalHalfExtents(Vector3 s) const {
    int dir = direction_ >= 0 && direction_ <= 2 ? direction_ : 1;
    float r, straight;
    CapsuleDims(std::fabs(radius_), std::fabs(height_), dir, s, r, straight);
    float half = straight * 0.5f + r;
    Vector3 h{r, r, r};
    if (dir == 0)
        h.x = half;
    else if (dir == 2)
        h.z = half;
    else
        h.y = half;
    return h;
}

void BoxCollider::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "size", size_);
    ReadColliderJson(j);
}
void SphereCollider::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "radius", radius_);
    ReadColliderJson(j);
}
void CapsuleCollider::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "radius", radius_);
    Read(j, "height", height_);
    Read(j, "direction", direction_);
    if (direction_ < 0 || direction_ > 2) {
        Debug::LogWarning("CapsuleCollider on '" + name() + "': direction must be 0, 1 or 2; using 1");
        direction_ = 1;
    }
    ReadColliderJson(j);
}

// ---------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody() {
    systemTag = physics_detail::kBodyTag;
}

Rigidbody::~Rigidbody() {
    if (registered_) World::Get().Unregister(this);
    delete body_;
    delete motion_;
    delete compound_;
    delete empty_;
}

void Rigidbody::OnEnable() {
    World::Get().Register(this);
}
void Rigidbody::OnDisable() {
    World::Get().Unregister(this);
}
void Rigidbody::OnDestroy() {
    World::Get().Unregister(this);
}

Vector3 Rigidbody::velocity() const {
    return body_ && !isKinematic ? physics_detail::FromBt(body_->getLinearVelocity()) : Vector3::zero();
}
void Rigidbody::SetVelocity(Vector3 v) {
    if (!body_ || isKinematic || !physics_detail::Finite(v)) return;
    body_->setLinearVelocity(physics_detail::ToBt(v));
    if (!(v == Vector3::zero())) body_->activate(true);
}
Vector3 Rigidbody::angularVelocity() const {
    return body_ && !isKinematic ? physics_detail::FromBt(body_->getAngularVelocity()) : Vector3::zero();
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!body_ || isKinematic || !physics_detail::Finite(w)) return;
    body_->setAngularVelocity(physics_detail::ToBt(w));
    if (!(w == Vector3::zero())) body_->activate(true);
}
Vector3 Rigidbody::position() const {
    if (body_ && registered_) return physics_detail::FromBt(body_->getWorldTransform().getOrigin());
    return transform() ? transform()->position() : Vector3::zero();
}
Quaternion Rigidbody::rotation() const {
    if (body_ && registered_) return physics_detail::FromBt(body_->getWorldTransform().getRotation());
    return transform() ? transform()->rotation() : Quaternion::identity();
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    if (!physics_detail::Finite(f)) {
        Debug::LogWarning("Rigidbody.AddForce on '" + name() + "': the force is not a finite vector");
        return;
    }
    switch (mode) {
        case ForceMode::Force:
            force_ += f;
            break;
        case ForceMode::Acceleration:
            accel_ += f;
            break;
        case ForceMode::Impulse:
            impulse_ += f;
            break;
        case ForceMode::VelocityChange:
            deltaV_ += f;
            break;
    }
}
void Rigidbody::AddRelativeForce(Vector3 f, ForceMode mode) {
    AddForce(rotation() * f, mode);
}

void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
    if (!physics_detail::Finite(t)) {
        Debug::LogWarning("Rigidbody.AddTorque on '" + name() + "': the torque is not a finite vector");
        return;
    }
    switch (mode) {
        case ForceMode::Force:
            torque_ += t;
            break;
        case ForceMode::Acceleration:
            angAccel_ += t;
            break;
        case ForceMode::Impulse:
            angImpulse_ += t;
            break;
        case ForceMode::VelocityChange:
            deltaW_ += t;
            break;
    }
}
void Rigidbody::AddRelativeTorque(Vector3 t, ForceMode mode) {
    AddTorque(rotation() * t, mode);
}

void Rigidbody::MovePosition(Vector3 p) {
    if (!physics_detail::Finite(p)) return;
    movePos_ = p;
    hasMove_ = true;
}
void Rigidbody::MoveRotation(Quaternion q) {
    moveRot_ = q.normalized();
    hasMoveRot_ = true;
}
void Rigidbody::Sleep() {
    if (body_ && !isKinematic) {
        body_->setLinearVelocity(btVector3(0, 0, 0));
        body_->setAngularVelocity(btVector3(0, 0, 0));
        body_->setActivationState(ISLAND_SLEEPING);
    }
}
void Rigidbody::WakeUp() {
    if (body_ && !isKinematic) body_->activate(true);
}
bool Rigidbody::IsSleeping() const {
    return body_ && !isKinematic && !body_->isActive();
}

void Rigidbody::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "mass", mass);
    Read(j, "useGravity", useGravity);
    Read(j, "isKinematic", isKinematic);
    Read(j, "drag", drag);
    Read(j, "angularDrag", angularDrag);
}

// ---------------------------------------------------------------- ConstantForce

void ConstantForce::OnEnable() {
    if (registered_) return;
    World::Get().constantForces_.push_back(this);
    registered_ = true;
}
void ConstantForce::OnDisable() {
    if (!registered_) return;
    auto& v = World::Get().constantForces_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    registered_ = false;
}
void ConstantForce::OnDestroy() {
    OnDisable();
}

void ConstantForce::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "force", force);
    Read(j, "relativeForce", relativeForce);
    Read(j, "torque", torque);
    Read(j, "relativeTorque", relativeTorque);
}

namespace Physics {

Vector3& gravity() {
    return World::Get().gravity;
}

void IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Debug::LogError("IgnoreLayerCollision: layer numbers must be between 0 and 31");
        return;
    }
    World& w = World::Get();
    bool was = !w.LayersCollide(a, b);
    if (was == ignore) return;
    if (ignore) {
        w.ignore_[a] |= 1u << b;
        w.ignore_[b] |= 1u << a;
    } else {
        w.ignore_[a] &= ~(1u << b);
        w.ignore_[b] &= ~(1u << a);
    }
    w.matrixDirty_ = true;
}

bool GetIgnoreLayerCollision(int a, int b) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !World::Get().LayersCollide(a, b);
}

void SyncTransforms() {
    World::Get().Sync(false);
}

void Simulate(float dt) {
    World::Get().Step(dt);
}

bool Resettle() {
    return World::Get().Resettle();
}

void SetShapelessOutsideBullet(bool on) {
    World::Get().freeStepping_ = on;
}

std::vector<Collider*> AllColliders() {
    SyncTransforms();
    std::vector<Collider*> out;
    for (Collider* c : World::Get().colliders_)
        if (c->inWorld()) out.push_back(c);
    return out;
}

std::vector<Collider*> StaticColliders() {
    SyncTransforms();
    std::vector<Collider*> out;
    for (Collider* c : World::Get().colliders_)
        if (c->inWorld() && World::IsStatic(c)) out.push_back(c);
    return out;
}

Stats GetStats() {
    World& w = World::Get();
    Stats s;
    s.colliders = static_cast<int>(w.colliders_.size());
    s.bodies = static_cast<int>(w.bodies_.size());
    s.freeBodies = w.freeCount_;
    if (w.built()) {
        s.bulletObjects = w.dyn()->getNumCollisionObjects();
        s.overlappingPairs = w.broadphase()->getOverlappingPairCache()->getNumOverlappingPairs();
        s.manifolds = w.dispatcher()->getNumManifolds();
    }
    s.lastSyncPoses = w.lastSyncPoses_;
    s.lastSyncColliders = w.lastSyncColliders_;
    s.pendingColliders = 0;
    for (Collider* c : w.pendingColliders_)
        if (c) ++s.pendingColliders;
    s.stepMs = w.stepMs_;
    s.queryMs = w.queryMs_;
    s.queries = w.queries_;
    return s;
}

}  // namespace Physics

// ---------------------------------------------------------------- install

// Once per context: every context has its own frame loop, which needs the
// hooks; registering the component types again is harmless.
void InstallPhysics() {
    World& w = World::Get();
    if (w.installed) return;
    w.installed = true;
    ComponentFactory::RegisterType<BoxCollider>("BoxCollider");
    ComponentFactory::RegisterType<SphereCollider>("SphereCollider");
    ComponentFactory::RegisterType<CapsuleCollider>("CapsuleCollider");
    ComponentFactory::RegisterType<Rigidbody>("Rigidbody");
    ComponentFactory::RegisterType<ConstantForce>("ConstantForce");
    // engine/view has no install of its own, and every game installs physics.
    ComponentFactory::RegisterType<Camera>("Camera");
    Engine& e = Engine::Get();
    // After FixedUpdate, so forces added there count in this step.
    e.AddHook(Phase::AfterFixedStep, [] { World::Get().Step(Time::fixedDeltaTime()); });
    e.AddResetHook([] { World::Get().Clear(); });
}

}  // namespace engine
