// World queries: rays and sphere overlaps, each after a sync of what moved,
// with their answers in a fixed order whatever Bullet's trees looked like.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "engine/physics/world.h"

namespace engine {

using physics_detail::World;

namespace {
struct RayHits : public btCollisionWorld::RayResultCallback {
    World* world;
    int mask;
    bool nearestOnly;
    struct H {
        Collider* c;
        float fraction;
        Vector3 normal;
    };
    std::vector<H> hits;
    RayHits(World* w, int m, bool nearest) : world(w), mask(m), nearestOnly(nearest) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o && World::KindOf(o) != physics_detail::kNoShape;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = world->ColliderOf(r.m_collisionObject, child);
        if (!c) return m_closestHitFraction;
        int layer = c->gameObject->layer();
        if (layer == kUILayer || !(mask & (1 << layer))) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({c, r.m_hitFraction, physics_detail::FromBt(n.normalized())});
        if (nearestOnly) m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
};

// Adds a query's wall time, its sync included, to the world's figures.
struct QueryTimer {
    World& world;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    explicit QueryTimer(World& w) : world(w) {}
    ~QueryTimer() {
        world.queryMs_ +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++world.queries_;
    }
};

std::vector<RaycastHit> RunRay(const Ray& ray, float maxDistance, int layerMask, bool nearestOnly) {
    std::vector<RaycastHit> out;
    World& w = World::Get();
    QueryTimer timer(w);
    Physics::SyncTransforms();
    if (!w.built() || !(maxDistance > 0) || !physics_detail::Finite(ray.origin) ||
        !physics_detail::Finite(ray.direction))
        return out;
    Vector3 dir = ray.direction.normalized();
    if (dir.sqrMagnitude() < 0.5f) return out;
    // An endless ray ends just past the farthest corner of everything in the
    // world, which keeps the hit fractions precise.
    btVector3 lo, hi;
    w.broadphase()->getBroadphaseAabb(lo, hi);
    btVector3 o = physics_detail::ToBt(ray.origin);
    float reach = 0;
    for (int i = 0; i < 8; ++i) {
        btVector3 corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
        reach = std::max(reach, (corner - o).length());
    }
    float length = std::min(maxDistance, reach + 1.0f);
    btVector3 to = o + physics_detail::ToBt(dir) * length;
    RayHits cb(&w, layerMask, nearestOnly);
    w.dyn()->rayTest(o, to, cb);
    for (auto& h : cb.hits) {
        RaycastHit r;
        r.collider = h.c;
        r.distance = h.fraction * length;
        r.point = ray.origin + dir * r.distance;
        r.normal = h.normal;
        r.rigidbody = h.c->attachedRigidbody();
        r.transform = h.c->transform();
        out.push_back(r);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

struct OverlapCb : public btCollisionWorld::ContactResultCallback {
    int mask;
    const btCollisionObject* probe;
    std::vector<Collider*> found;
    std::unordered_set<Collider*> seen;  // filled only once `found` grows long
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o && o != probe && World::KindOf(o) != physics_detail::kNoShape;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > 1e-4f) return 0;
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
        auto* c = static_cast<Collider*>(other->getCollisionShape()->getUserPointer());
        if (!c || !c->inWorld()) return 0;
        int layer = c->gameObject->layer();
        if (layer == kUILayer || !(mask & (1 << layer))) return 0;
        // Most queries find a handful, where a look along the list beats a
        // hash set; a wide one switches to the set.
        constexpr size_t kListMost = 32;
        if (found.size() < kListMost) {
            if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
            return 0;
        }
        if (seen.empty()) seen.insert(found.begin(), found.end());
        if (seen.insert(c).second) found.push_back(c);
        return 0;
    }
};
}  // namespace

namespace Physics {

bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    auto hits = RunRay(ray, maxDistance, layerMask, true);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    return Raycast(Ray{origin, direction}, hit, maxDistance, layerMask);
}

std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    return RunRay(ray, maxDistance, layerMask, false);
}

std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask) {
    World& w = World::Get();
    QueryTimer timer(w);
    SyncTransforms();
    if (!w.built() || !(radius >= 0) || !std::isfinite(radius) || !physics_detail::Finite(center)) return {};
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), physics_detail::ToBt(center)));
    OverlapCb cb;
    cb.mask = layerMask;
    cb.probe = &probe;
    w.dyn()->contactTest(&probe, cb);
    // Bullet hands them out in the order of its tree, which depends on the
    // world's history: sort by id so callers act on them in a fixed order.
    std::sort(cb.found.begin(), cb.found.end(),
              [](const Collider* a, const Collider* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return cb.found;
}

}  // namespace Physics

}  // namespace engine
