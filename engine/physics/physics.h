// Rigid bodies, colliders, contact notifications and world queries, on Bullet.
//
// Colliders and bodies are ordinary components; the physics world mirrors them.
// A collider's shape is changed through its setters, which put it on the
// world's list of changed colliders, so a query or step looks at what moved or
// changed and at nothing else. Body fields are plain: the step compares them
// with what it built last time (a query only needs shapes and poses). The simulation
// runs once per fixed step (Time::fixedDeltaTime() of scaled time), so nothing
// moves while the time scale is 0. Notifications are collected after the step
// and handed out afterwards, never from inside Bullet, in the order of the
// colliders' ids (the older one of a pair hears first), so they do not depend
// on the order in which Bullet's broadphase happened to find the pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

class btCollisionObject;
class btCollisionShape;
class btRigidBody;
class btCompoundShape;
struct btDefaultMotionState;

namespace engine {

namespace physics_detail {
class World;
}

class Rigidbody;

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// An axis-aligned box in world space.
struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    bool Contains(Vector3 p) const;
    bool Intersects(const Bounds& o) const;
};

class Collider : public Behaviour {
public:
    Collider();
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    // Local offset of the shape from the object's origin.
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 center);

    // The body this collider moves with: on this object or the nearest parent.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the shape, from the current Transform and fields.
    Bounds bounds() const;
    // True while the collider is part of the physics world (enabled, active,
    // with a usable size).
    bool inWorld() const { return registered_ && shapeValid_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLayerChanged() override;

protected:
    // A field that shapes the collider changed: the next sync or query takes
    // it in. Every setter of a subclass calls it.
    void MarkChanged();
    // The body of every shape setter: store a new value and mark the change.
    template <class T>
    void SetShapeField(T& field, const T& value) {
        if (field == value) return;
        field = value;
        MarkChanged();
    }
    // The shape's dimensions after the object's scale; `ok` false for a size
    // that cannot collide.
    struct ShapeKey {
        int type = 0;  // 1 box, 2 sphere, 3 capsule, 4 made by the collider itself
        float a = 0, b = 0, c = 0;
        int dir = 0;
        bool operator==(const ShapeKey&) const = default;
    };
    virtual ShapeKey ComputeKey(Vector3 absScale, bool& ok) const = 0;
    // Half extents of the shape in its local frame (for bounds()).
    virtual Vector3 LocalHalfExtents(Vector3 absScale) const = 0;
    // The shape for a key of type 4 (never null for one the collider gave).
    virtual btCollisionShape* CreateShape(const ShapeKey&) const { return nullptr; }
    void ReadColliderJson(const Json& j);

private:
    friend class physics_detail::World;
    friend class Rigidbody;

    bool isTrigger_ = false;
    Vector3 center_;

    // World bookkeeping.
    bool registered_ = false;
    int32_t mirrorSlot_ = -1;  // the world's list of mirrors on its transform, while registered
    int pendingIndex_ = -1;    // place in the world's list of colliders to sync, -1 when not in it
    int registryIndex_ = -1;
    bool shapeValid_ = false;     // last computed size was usable
    bool invalidLogged_ = false;  // one log line per bad size
    btCollisionShape* shape_ = nullptr;
    bool sharedShape_ = false;  // shape_ is the world's, shared by every collider of its key
    ShapeKey key_;
    btCollisionObject* object_ = nullptr;  // own object: static, or a trigger riding a body
    Rigidbody* body_ = nullptr;            // body that carries it
    bool inCompound_ = false;
    bool builtTrigger_ = false;
    int builtLayer_ = -1;
    Vector3 builtCenter_;
    uint64_t poseSig_ = 0;  // transform chain and versions at the last sync
    Vector3 absScale_ = Vector3::one();
    uint64_t chainSig_ = 0;    // the parent chain (not poses) at the last body search
    bool bodyUnknown_ = true;  // a body came or went above it: search again
    bool poseDirty_ = true;    // it or a parent moved since the last sync
    bool fieldsDirty_ = true;  // a field, its layer or its place in Bullet may have changed
    uint32_t movedStep_ = 0;   // moved by its Transform in the sync before this step
};

class BoxCollider : public Collider {
public:
    Vector3 size() const { return size_; }
    void SetSize(Vector3 size);
    void FromJson(const Json& j, const PrefabContext& ctx);

protected:
    ShapeKey ComputeKey(Vector3 absScale, bool& ok) const override;
    Vector3 LocalHalfExtents(Vector3 absScale) const override;

private:
    Vector3 size_ = Vector3::one();
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float radius);
    void FromJson(const Json& j, const PrefabContext& ctx);

protected:
    ShapeKey ComputeKey(Vector3 absScale, bool& ok) const override;
    Vector3 LocalHalfExtents(Vector3 absScale) const override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float radius);
    float height() const { return height_; }  // end to end, caps included
    void SetHeight(float height);
    int direction() const { return direction_; }  // axis: 0 X, 1 Y, 2 Z
    void SetDirection(int direction);
    void FromJson(const Json& j, const PrefabContext& ctx);

protected:
    ShapeKey ComputeKey(Vector3 absScale, bool& ok) const override;
    Vector3 LocalHalfExtents(Vector3 absScale) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

class Rigidbody : public Behaviour {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass = 1.0f;
    bool useGravity = true;
    bool isKinematic = false;
    float drag = 0.0f;
    float angularDrag = 0.05f;

    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    Vector3 angularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(Vector3 w);
    Vector3 position() const;
    Quaternion rotation() const;

    // Forces and torques are gathered and applied at the next physics step, so
    // a force added in Update counts fully in the following step.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    // A kinematic body moves there during the next step (pushing what it meets);
    // a dynamic one is placed there.
    void MovePosition(Vector3 p);
    void MoveRotation(Quaternion q);
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

private:
    friend class physics_detail::World;
    friend class Collider;

    bool registered_ = false;
    int32_t mirrorSlot_ = -1;  // the world's list of mirrors on its transform, while registered
    int registryIndex_ = -1;
    int pendingIndex_ = -1;  // place in the world's list of bodies to sync
    btRigidBody* body_ = nullptr;
    btCompoundShape* compound_ = nullptr;
    btCollisionShape* empty_ = nullptr;
    btDefaultMotionState* motion_ = nullptr;
    bool inWorld_ = false;  // in Bullet's world
    bool free_ = false;     // shapeless and awake: stepped by the world itself, outside Bullet
    bool compoundDirty_ = true;
    int solidCount_ = 0;
    bool direct_ = false;  // the single shape is the body's shape, no compound
    // What the Bullet body was built with.
    float builtMass_ = -1;
    bool builtKinematic_ = false;
    bool builtGravity_ = false;
    Vector3 builtGravityVec_;
    float builtDrag_ = -1, builtAngularDrag_ = -1;
    int builtLayer_ = -1;
    bool massLogged_ = false;
    uint64_t poseSig_ = 0;
    bool poseDirty_ = true;          // it or a parent moved since the last sync
    std::vector<Collider*> solids_;  // shapes of the compound, in child order
    std::vector<Collider*> riders_;  // triggers that move with the body
    float minExtent_ = 0;            // smallest shape size, for fast-motion tests
    // Pending until the next step.
    Vector3 force_, accel_, impulse_, deltaV_;
    Vector3 torque_, angAccel_, angImpulse_, deltaW_;
    bool hasMove_ = false, hasMoveRot_ = false;
    Vector3 movePos_;
    Quaternion moveRot_;
    // Velocity before the last step (relative velocity of contacts).
    Vector3 preStepVelocity_;
    Vector3 stepStartPos_;
    Quaternion stepStartRot_;
};

// Pushes its body every physics step.
class ConstantForce : public Behaviour {
public:
    Vector3 force;
    Vector3 relativeForce;
    Vector3 torque;
    Vector3 relativeTorque;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

private:
    friend class physics_detail::World;
    bool registered_ = false;
    Ref<Rigidbody> body_;  // the body it last pushed: a battle's sinking dead each carry one
};

struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // points away from the other collider, towards this one
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What the receiver hit: the other side's collider, object and body.
struct Collision {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    Rigidbody* rigidbody = nullptr;
    std::vector<ContactPoint> contacts;
    Vector3 relativeVelocity;  // other's velocity minus the receiver's, before the step
};

struct RaycastHit {
    Collider* collider = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;  // of the collider's object
};

namespace Physics {
// This context's world gravity, (0, -9.81, 0) until set; read at every step.
Vector3& gravity();

// Queries see triggers too, never objects on the UI layer, and the world as of
// the last step plus everything moved or changed since. A query looks at the
// poses of what moved since the last query or step only.
bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
             int layerMask = LayerMask::Everything);
bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
             int layerMask = LayerMask::Everything);
// Every collider on the ray, nearest first.
std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Mathf::Infinity,
                                   int layerMask = LayerMask::Everything);
// Colliders touching or inside the sphere, oldest first.
std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask = LayerMask::Everything);

void IgnoreLayerCollision(int a, int b, bool ignore = true);
bool GetIgnoreLayerCollision(int a, int b);
// Brings the world up to date with moved transforms and changed fields.
void SyncTransforms();
// Runs one physics step of `dt` seconds with its notifications; the engine's
// fixed-step hook calls it, tests and tools may too.
void Simulate(float dt);
// Takes every collider and body out of Bullet and puts them back, in creation
// order, into a fresh world: what Bullet keeps from earlier steps (its trees,
// pairs, contact points, sleep timers) is gone, so what follows depends only
// on the scene as it stands. A battle's start calls it, so the frames spent
// placing units change nothing. False (nothing done) while joints exist.
bool Resettle();
// A body with no shape can touch nothing, so while it is awake the engine steps
// it itself, outside Bullet, with Bullet's own arithmetic: the same motion at a
// fraction of the cost (a big battle's sinking dead). Off hands such bodies to
// Bullet, for tests and benchmarks that compare the two; Engine::Reset turns
// it on again.
void SetShapelessOutsideBullet(bool on);

// Every collider in the world, and those without a body (the static scenery).
std::vector<Collider*> AllColliders();
std::vector<Collider*> StaticColliders();
// Counters for tests and benchmarks.
struct Stats {
    int colliders = 0;
    int bodies = 0;
    int bulletObjects = 0;
    int freeBodies = 0;  // bodies the last step moved itself, outside Bullet
    int overlappingPairs = 0;
    int manifolds = 0;
    int lastSyncPoses = 0;      // colliders and bodies whose pose the last sync looked at
    int lastSyncColliders = 0;  // colliders the last sync looked at (moved, changed or new)
    int pendingColliders = 0;   // colliders waiting for the next sync
    // Wall time since the last reset spent in steps, and in queries with the
    // syncs they run, for benchmarks.
    double stepMs = 0;
    double queryMs = 0;
    int queries = 0;
};
Stats GetStats();
}  // namespace Physics

// Registers the component types and the step hook (idempotent); Engine::Reset
// clears the world and the layer matrix.
void InstallPhysics();

}  // namespace engine
