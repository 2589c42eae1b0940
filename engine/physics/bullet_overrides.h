// The Bullet world as the physics runs it: Bullet's own classes with the
// parts this engine replaces (bullet_overrides.cpp). Made and freed as one.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>

namespace engine {
namespace physics_detail {

class World;
class Broadphase;
class Dispatcher;
class Solver;
class DynamicsWorld;

// Bullet keeps room for 4,096 contact manifolds (880 bytes each) and as many
// pair algorithms ready in each world, written through when the world is
// made, so all of it is resident from the start. A battle of 2,000 a side
// holds about 1,200 manifolds at its height, a ragdoll world a few dozen;
// past its room Bullet takes each one from the heap. The room is sized to
// what a world commonly holds.
inline constexpr int kPooledContacts = 512;
inline constexpr int kPooledRagdollContacts = 64;
btDefaultCollisionConstructionInfo PoolSizes(int pooled);

// Rejects pairs that would only cost time or that the layer matrix forbids.
struct PairFilter : public btOverlapFilterCallback {
    World* world = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

class BulletWorld {
public:
    explicit BulletWorld(World& owner);
    ~BulletWorld();
    BulletWorld(const BulletWorld&) = delete;
    BulletWorld& operator=(const BulletWorld&) = delete;

    btDiscreteDynamicsWorld* dyn() const { return dynBase_; }
    btBroadphaseInterface* broadphase() const { return broadphaseBase_; }
    btCollisionDispatcher* dispatcher() const { return dispatcherBase_; }

private:
    // Declared first so it goes last: the pair cache points at it.
    PairFilter filter_;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<Broadphase> broadphase_;
    std::unique_ptr<Solver> solver_;
    std::unique_ptr<DynamicsWorld> dyn_;
    // The same objects as Bullet's own types, for the hot paths.
    btDiscreteDynamicsWorld* dynBase_ = nullptr;
    btBroadphaseInterface* broadphaseBase_ = nullptr;
    btCollisionDispatcher* dispatcherBase_ = nullptr;
};

}  // namespace physics_detail
}  // namespace engine
