// Contacts and their news: the touches a step left in Bullet's manifolds
// and the triggers fast bodies swept through, compared with the last step's
// and handed to the objects' behaviours in the order of the pairs' ids.
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/physics/world.h"

namespace engine {
namespace physics_detail {

namespace {
// Collects every trigger a shape sweeps over that it was not touching
// already. The candidates come from the box of the whole sweep, and what
// could not count is turned away before Bullet works out a time of impact
// for it: the ground under every shot, solid shapes when the swept one is
// solid, the triggers it touches, and colliders whose own box lies outside
// the sweep's (a walking unit's leaf in the tree is padded far beyond it).
// Each remaining object gets Bullet's own cast, so the hits are those of its
// sweep test.
struct SweepAll : public btBroadphaseAabbCallback, public btCollisionWorld::ConvexResultCallback {
    World* world;
    Collider* swept;
    const btCollisionObject* self;
    const std::unordered_map<uint64_t, Touch>* touching;
    const btConvexShape* shape;
    btTransform from, to;
    btVector3 sweptMin, sweptMax;
    std::vector<Collider*> hits;
    SweepAll(World* w, Collider* c, const btCollisionObject* s,
             const std::unordered_map<uint64_t, Touch>* now, const btConvexShape* convex,
             const btTransform& start, const btTransform& end)
        : world(w), swept(c), self(s), touching(now), shape(convex), from(start), to(end) {
        // The box the shape covers on its way, turning included.
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, 1.0f, linear, angular);
        shape->calculateTemporalAabb(from, linear, angular, 1.0f, sweptMin, sweptMax);
    }
    // Whether a hit on this object could be news.
    bool Counts(const btCollisionObject* o) const {
        if (!o || o == self) return false;
        // Triggers always sit in objects of their own, never in a body's
        // compound: a body's object holds only solid shapes.
        if (o->getUserIndex() == physics_detail::kTagBody)
            return swept->isTrigger() && world->PairAllowed(self, o);
        if (o->getUserIndex() != physics_detail::kTagCollider) return false;
        // A collider's box was set with its pose (a body's dates from before
        // the step moved it): one outside the sweep's box cannot be hit.
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        if (!TestAabbAgainstAabb2(sweptMin, sweptMax, p->m_aabbMin, p->m_aabbMax)) return false;
        if (!world->PairAllowed(self, o)) return false;
        auto* other = static_cast<Collider*>(o->getUserPointer());
        if (other == swept || !(swept->isTrigger() || other->isTrigger())) return false;
        if (!world->LayersCollide(swept->gameObject->layer(), other->gameObject->layer())) return false;
        return !touching->count(physics_detail::PairKey(swept, other));
    }
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!Counts(o)) return true;
        btCollisionWorld::objectQuerySingle(shape, from, to, o, o->getCollisionShape(),
                                            o->getWorldTransform(), *this, 0);
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* other = world->ColliderOf(r.m_hitCollisionObject, child);
        if (other && other != swept) hits.push_back(other);
        return m_closestHitFraction;  // keep going: we want every object on the way
    }
};
}  // namespace

// A fast body can cross a trigger between two steps; Bullet's own swept test
// ignores triggers, so sweep its shapes over the step's motion and count every
// trigger on the way as touched.
void World::SweepFastBodies(std::unordered_map<uint64_t, Touch>& now, std::vector<uint64_t>& order) {
    for (size_t i = 0; i < bodies_.size(); ++i) {
        Rigidbody* b = bodies_[i];
        if (freeAt_[i] || !b->inWorld_ || b->isKinematic || b->minExtent_ <= 0) continue;
        Vector3 endPos = FromBt(b->body_->getWorldTransform().getOrigin());
        float moved = (endPos - b->stepStartPos_).magnitude();
        if (moved < b->minExtent_ * 0.5f) continue;
        btTransform start(ToBt(b->stepStartRot_), ToBt(b->stepStartPos_));
        const btTransform& end = b->body_->getWorldTransform();
        auto sweep = [&](Collider* c, const btCollisionObject* self, const btTransform& rel) {
            auto* convex = static_cast<btConvexShape*>(c->shape_);
            SweepAll cb(this, c, self, &now, convex, start * rel, end * rel);
            broadphase()->aabbTest(cb.sweptMin, cb.sweptMax, cb);
            for (Collider* other : cb.hits) {
                if (!(c->isTrigger() || other->isTrigger())) continue;
                if (!LayersCollide(c->gameObject->layer(), other->gameObject->layer())) continue;
                uint64_t k = PairKey(c, other);
                if (now.count(k)) continue;
                Touch t;
                SetSides(t, c, other);
                t.trigger = true;
                now.emplace(k, std::move(t));
                order.push_back(k);
            }
        };
        for (size_t i = 0; i < b->solids_.size(); ++i)
            sweep(b->solids_[i], b->body_,
                  b->direct_ ? btTransform::getIdentity()
                             : b->compound_->getChildTransform(static_cast<int>(i)));
        for (Collider* c : b->riders_)
            if (c->object_) sweep(c, c->object_, RelativeToBody(c, b));
    }
}

void World::CollectTouches(std::unordered_map<uint64_t, Touch>& now, std::vector<uint64_t>& order) {
    btCollisionDispatcher* d = dispatcher();
    int n = d->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = d->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // A trigger's manifold keeps the point where a shot went in for as
        // long as Bullet keeps the pair (the point never drifts sideways), so
        // the touch would end when a lazy clean-up drops the pair. Apart boxes
        // cannot touch: the stale point goes.
        if (IsTriggerObject(o0) || IsTriggerObject(o1)) {
            if (!BoxesTouch(o0, o1)) {
                m->clearManifold();
                continue;
            }
        }
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > kTouchDistance) continue;
            Collider* c0 = ColliderOf(o0, pt.m_index0);
            Collider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            uint64_t k = PairKey(c0, c1);
            auto it = now.find(k);
            if (it == now.end()) {
                Touch t;
                SetSides(t, c0, c1);
                t.trigger = c0->isTrigger() || c1->isTrigger();
                it = now.emplace(k, std::move(t)).first;
                order.push_back(k);
            }
            Touch& t = it->second;
            if (t.trigger) continue;
            // Bullet's normal points from body 1 towards body 0.
            Vector3 normal = FromBt(pt.m_normalWorldOnB);
            Vector3 point = (FromBt(pt.getPositionWorldOnA()) + FromBt(pt.getPositionWorldOnB())) * 0.5f;
            if (t.a.get() != c0) normal = -normal;
            t.contacts.push_back({point, normal});
        }
    }
}

namespace {
// Everyone who hears about a collider's contacts: its object, and the object of
// its body when that is another one.
std::vector<GameObject*> Receivers(Collider* c) {
    std::vector<GameObject*> out{c->gameObject};
    if (Rigidbody* rb = c->attachedRigidbody())
        if (rb->gameObject != c->gameObject) out.push_back(rb->gameObject);
    return out;
}

template <class Fn>
void Notify(GameObject* g, Fn fn) {
    if (!g || !g->alive()) return;
    std::vector<Ref<Component>> comps;
    for (auto& c : g->components())
        if (c->alive() && c->isBehaviour()) comps.emplace_back(c.get());
    for (auto& r : comps) {
        // A handler may destroy this object or others: check before each call.
        if (!g->alive()) return;
        if (Component* c = r.get()) fn(c);
    }
}

Collision MakeCollision(Collider* self, Collider* other, const std::vector<Contact>& contacts, bool flip) {
    Collision col;
    col.collider = other;
    col.gameObject = other->gameObject;
    col.transform = other->transform();
    col.rigidbody = other->attachedRigidbody();
    for (const Contact& k : contacts)
        col.contacts.push_back({k.point, flip ? -k.normal : k.normal, self, other});
    col.relativeVelocity = World::VelocityOf(other) - World::VelocityOf(self);
    return col;
}
}  // namespace

void World::Deliver(const std::unordered_map<uint64_t, Touch>& now, const std::vector<uint64_t>& order) {
    struct Event {
        Ref<Collider> a, b;
        bool trigger, enter;
        std::vector<Contact> contacts;
    };
    // News goes out in the order of the pairs' ids, not the order Bullet
    // found them in: that order follows its trees' history, which depends on
    // how far and how often things moved.
    std::vector<uint64_t> entered, left;
    for (uint64_t k : order)
        if (!previous_.count(k)) entered.push_back(k);
    for (auto& [k, t] : previous_)
        if (!now.count(k) && t.trigger) left.push_back(k);
    std::sort(entered.begin(), entered.end());
    std::sort(left.begin(), left.end());
    std::vector<Event> events;
    for (uint64_t k : entered) {
        const Touch& t = now.at(k);
        events.push_back({t.a, t.b, t.trigger, true, t.contacts});
    }
    for (uint64_t k : left) {
        const Touch& t = previous_.at(k);
        events.push_back({t.a, t.b, true, false, {}});
    }
    previous_.clear();
    for (auto& [k, t] : now) previous_.emplace(k, Touch{t.a, t.b, t.trigger, {}});

    for (Event& e : events) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? e.a.get() : e.b.get();
            Collider* other = side == 0 ? e.b.get() : e.a.get();
            // Gone or switched off by an earlier handler: no more news for it.
            if (!self || !other || !self->registered_) continue;
            if (e.trigger) {
                for (GameObject* g : Receivers(self))
                    Notify(g, [&](Component* c) {
                        if (!other->alive()) return;
                        if (e.enter)
                            c->OnTriggerEnter(other);
                        else
                            c->OnTriggerExit(other);
                    });
            } else {
                Collision col = MakeCollision(self, other, e.contacts, side == 1);
                for (GameObject* g : Receivers(self))
                    Notify(g, [&](Component* c) {
                        if (other->alive()) c->OnCollisionEnter(col);
                    });
            }
        }
    }
}

}  // namespace physics_detail
}  // namespace engine
