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
// The layers a query takes, as Bullet filter groups: an object none of whose
// shapes is on one of them is turned away at the tree, before any shape is read.
int QueryGroups(int layerMask) {
    return layerMask & ~physics_detail::LayerBit(kUILayer);
}

// The layer of the collider hit: an object of its own carries it (the sync
// before every query brings it up to date), a body's part is asked.
int LayerHit(const btCollisionObject* o, const Collider* c) {
    return o->getUserIndex() == physics_detail::kTagCollider ? World::LayerOf(o) : c->gameObject->layer();
}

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
    // The nearest's normal is worked out once, at the end.
    const btCollisionObject* bestObject = nullptr;
    btVector3 bestLocalNormal;
    bool bestNormalInWorld = false;
    float length = 0;
    float bestDistance = 0;
    // The ray as Bullet's tree search holds it.
    btVector3 from, inverse;
    unsigned signs[3] = {};
    float reach = 0;
    RayHits(World* w, int m, bool nearest, float len, const btVector3& o, const btVector3& to)
        : world(w), mask(m), nearestOnly(nearest), length(len), from(o) {
        btVector3 dir = (to - o).normalized();
        for (int i = 0; i < 3; ++i) {
            inverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
            signs[i] = inverse[i] < 0;
        }
        reach = dir.dot(to - o);
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!(proxy->m_collisionFilterGroup & QueryGroups(mask))) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!o || World::KindOf(o) == physics_detail::kNoShape) return false;
        // The tree tested the padded box of the object's leaf. A collider's
        // own box was set with its pose (a body's dates from before the last
        // step moved it): a ray past it cannot hit the shape inside.
        if (o->getUserIndex() != physics_detail::kTagCollider) return true;
        const btVector3 box[2] = {proxy->m_aabbMin, proxy->m_aabbMax};
        btScalar enter = 0;
        return btRayAabb2(from, inverse, signs, box, enter, 0, reach);
    }
    static Vector3 WorldNormal(const btCollisionObject* o, const btVector3& n, bool inWorld) {
        return physics_detail::FromBt((inWorld ? n : o->getWorldTransform().getBasis() * n).normalized());
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = world->ColliderOf(r.m_collisionObject, child);
        if (!c) return m_closestHitFraction;
        int layer = LayerHit(r.m_collisionObject, c);
        if (layer == kUILayer || !(mask & (1 << layer))) return m_closestHitFraction;
        if (nearestOnly) {
            // The first of the nearest by distance, as a stable sort of all
            // of them would put first, without a list per ray.
            float d = r.m_hitFraction * length;
            if (!best.c || d < bestDistance) {
                best = {c, r.m_hitFraction, {}};
                bestDistance = d;
                bestObject = r.m_collisionObject;
                bestLocalNormal = r.m_hitNormalLocal;
                bestNormalInWorld = normalInWorldSpace;
            }
            m_closestHitFraction = r.m_hitFraction;
        } else {
            hits.push_back({c, r.m_hitFraction,
                            WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorldSpace)});
        }
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
    void FinishBest() {
        if (best.c) best.normal = WorldNormal(bestObject, bestLocalNormal, bestNormalInWorld);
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
    RayHits cb(&w, layerMask, nearest != nullptr, length, o, to);
    w.dyn()->rayTest(o, to, cb);
    if (nearest) {
        if (!cb.best.c) return false;
        cb.FinishBest();
        *nearest = MakeHit(ray, dir, length, cb.best);
        return true;
    }
    for (auto& h : cb.hits) out->push_back(MakeHit(ray, dir, length, h));
    std::stable_sort(out->begin(), out->end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return !out->empty();
}

struct OverlapCb : public btCollisionWorld::ContactResultCallback {
    World* world = nullptr;
    int mask;
    const btCollisionObject* probe;
    // Each collider found with its id, for the sort at the end.
    std::vector<std::pair<int, Collider*>> found;
    std::unordered_set<Collider*> seen;  // filled only once `found` grows long
    btVector3 probeMin, probeMax;
    // Most queries find a handful, where a look along the list beats a hash
    // set; a wide one switches to the set.
    static constexpr size_t kListMost = 32;
    OverlapCb() { found.reserve(kListMost); }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!(proxy->m_collisionFilterGroup & QueryGroups(mask))) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!o || o == probe || World::KindOf(o) == physics_detail::kNoShape) return false;
        // As for rays: a collider's own box is current, its leaf's is padded.
        return o->getUserIndex() != physics_detail::kTagCollider ||
               TestAabbAgainstAabb2(probeMin, probeMax, proxy->m_aabbMin, proxy->m_aabbMax);
    }
    bool Wanted(int layer) const { return layer != kUILayer && (mask & (1 << layer)); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > 1e-4f) return 0;
        const bool second = w0->getCollisionObject() == probe;
        const btCollisionObjectWrapper* other = second ? w1 : w0;
        // A body's part by its index in the body's shape (shapes are shared).
        Collider* c = world->ColliderOf(other->getCollisionObject(), second ? index1 : index0);
        if (!c || !c->inWorld()) return 0;
        if (!Wanted(LayerHit(other->getCollisionObject(), c))) return 0;
        if (found.size() < kListMost) {
            for (const auto& f : found)
                if (f.second == c) return 0;
            found.push_back({c->GetInstanceID(), c});
            return 0;
        }
        if (seen.empty())
            for (const auto& f : found) seen.insert(f.second);
        if (seen.insert(c).second) found.push_back({c->GetInstanceID(), c});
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
    cb.world = &w;
    cb.mask = layerMask;
    cb.probe = &probe;
    sphere.getAabb(probe.getWorldTransform(), cb.probeMin, cb.probeMax);
    w.dyn()->contactTest(&probe, cb);
    // Bullet hands them out in the order of its tree, which depends on the
    // world's history: sort by id so callers act on them in a fixed order.
    std::sort(cb.found.begin(), cb.found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Collider*> out;
    out.reserve(cb.found.size());
    for (const auto& f : cb.found) out.push_back(f.second);
    return out;
}

}  // namespace Physics

}  // namespace engine
