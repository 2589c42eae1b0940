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
    std::vector<H> hits;  // every hit; for the nearest only, just `best`
    H best{nullptr, 0, {}};
    float length = 0;
    float bestDistance = 0;
    RayHits(World* w, int m, bool nearest, float len)
        : world(w), mask(m), nearestOnly(nearest), length(len) {}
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
        H h{c, r.m_hitFraction, physics_detail::FromBt(n.normalized())};
        if (nearestOnly) {
            // The first of the nearest by distance, as a stable sort of all
            // of them would put first, without a list per ray.
            float d = h.fraction * length;
            if (!best.c || d < bestDistance) {
                best = h;
                bestDistance = d;
            }
            m_closestHitFraction = r.m_hitFraction;
        } else {
            hits.push_back(h);
        }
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

RaycastHit MakeHit(const Ray& ray, Vector3 dir, float length, const RayHits::H& h) {
    RaycastHit r;
    r.collider = h.c;
    r.distance = h.fraction * length;
    r.point = ray.origin + dir * r.distance;
    r.normal = h.normal;
    r.rigidbody = h.c->attachedRigidbody();
    r.transform = h.c->transform();
    return r;
}

// Every hit nearest first, or with `nearest` set only the nearest (into
// `nearest`, `out` left alone); false when there is none.
bool RunRay(const Ray& ray, float maxDistance, int layerMask, std::vector<RaycastHit>* out,
            RaycastHit* nearest) {
    World& w = World::Get();
    QueryTimer timer(w);
    Physics::SyncTransforms();
    if (!w.built() || !(maxDistance > 0) || !physics_detail::Finite(ray.origin) ||
        !physics_detail::Finite(ray.direction))
        return false;
    Vector3 dir = ray.direction.normalized();
    if (dir.sqrMagnitude() < 0.5f) return false;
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
    RayHits cb(&w, layerMask, nearest != nullptr, length);
    w.dyn()->rayTest(o, to, cb);
    if (nearest) {
        if (!cb.best.c) return false;
        *nearest = MakeHit(ray, dir, length, cb.best);
        return true;
    }
    for (auto& h : cb.hits) out->push_back(MakeHit(ray, dir, length, h));
    std::stable_sort(out->begin(), out->end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return !out->empty();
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
    RaycastHit nearest;
    if (!RunRay(ray, maxDistance, layerMask, nullptr, &nearest)) return false;
    hit = nearest;
    return true;
}

bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    return Raycast(Ray{origin, direction}, hit, maxDistance, layerMask);
}

std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    std::vector<RaycastHit> out;
    RunRay(ray, maxDistance, layerMask, &out, nullptr);
    return out;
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
