// Objects, components, transforms and game objects. Long because the four
// types call into each other's private state (activation, the transform tree,
// the registry) and are declared together in object.h.
//
//   registry     slots behind Ref
//   Object       destroy, DontDestroyOnLoad
//   Component    enable, invokes, routines
//   Transform    the tree, world poses, moves
//   GameObject   activation, components, finding objects, messages
//   layers       layer names
#include "engine/core/object.h"

#include <algorithm>
#include <array>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/time.h"

namespace engine {

// ---------------------------------------------------------------- registry

namespace Registry {

// Reuses a freed slot before growing the table. The id stored beside the pointer tells the new
// holder of a slot from an earlier one.
uint32_t Add(Object* obj, int id) {
    auto& r = Context::Current().registry;
    if (!r.freeSlots.empty()) {
        uint32_t slot = r.freeSlots.back();
        r.freeSlots.pop_back();
        r.slots[slot] = {obj, id};
        return slot;
    }
    r.slots.push_back({obj, id});
    return static_cast<uint32_t>(r.slots.size() - 1);
}

void Remove(uint32_t slot) {
    auto& r = Context::Current().registry;
    // An id of 0 marks a free slot. Without that test a second removal would list the slot twice,
    // and two later objects would share it.
    if (slot == 0 || slot >= r.slots.size() || r.slots[slot].id == 0) return;
    r.slots[slot] = {};
    r.freeSlots.push_back(slot);
}

int NextId() {
    return ++Context::Current().registry.nextId;
}
}  // namespace Registry

// ---------------------------------------------------------------- Object

Object::Object() {
    instanceId_ = Registry::NextId();
    slot_ = Registry::Add(this, instanceId_);
}

Object::~Object() {
    // A destroyed object gave its slot back at that time. Another object may hold it by now, and
    // removing it again would unregister that one.
    if (!destroyed_) Registry::Remove(slot_);
}

// Without a delay the callbacks run before this returns, and the object no longer counts as alive.
// Null and already destroyed objects are ignored.
void Object::Destroy(GameObject* obj, float delay) {
    if (!obj || !obj->alive()) return;
    if (delay > 0) {
        Engine::Get().DestroyLater(obj, delay);
        return;
    }
    obj->DestroyNow();
}

void Object::Destroy(Component* comp, float delay) {
    if (!comp || !comp->alive() || !comp->gameObject) return;
    // A game object and its tree links rely on the transform for as long as the object lives.
    if (dynamic_cast<Transform*>(comp)) {
        Debug::LogError("Destroying the transform component is not permitted; destroy the object instead.");
        return;
    }
    if (delay > 0) {
        Engine::Get().DestroyLater(comp, delay);
        return;
    }
    comp->gameObject->DestroyComponentNow(comp);
}

void Object::DontDestroyOnLoad(GameObject* obj) {
    if (!obj || !obj->alive()) return;
    // The mark goes on the root, because destroying a root takes its whole tree along.
    GameObject* root = obj->transform->root()->gameObject;
    root->persistent_ = true;
}

// ---------------------------------------------------------------- Component

const std::string& Component::name() const {
    // Gives the returned reference something to refer to when there is no game object.
    static const std::string empty;
    return gameObject ? gameObject->name : empty;
}
const std::string& Component::tag() const {
    static const std::string empty;
    return gameObject ? gameObject->tag : empty;
}
bool Component::CompareTag(const std::string& t) const {
    return gameObject && gameObject->tag == t;
}

// The flag changes even while the object is inactive or not yet awake, but then no callback runs;
// WakeAndEnable reads the flag when the object becomes active.
void Component::SetEnabled(bool e) {
    if (!isBehaviour() || enabled_ == e) return;
    enabled_ = e;
    Engine::Get().SyncRunnable(this);
    if (!alive() || !gameObject || !gameObject->activeInHierarchy() || !awoken_) return;
    // enabledCalled_ keeps OnEnable and OnDisable in pairs. It is set before the callback, so a
    // callback that comes back here does not run itself again.
    if (e && !enabledCalled_) {
        enabledCalled_ = true;
        OnEnable();
        if (!started_) Engine::Get().QueueStart(this);
    } else if (!e && enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}

// The name serves to cancel or query the call; `fn` is what it carries. The due time is in game
// time, and a negative delay counts as 0.
void Component::Invoke(const std::string& name, std::function<void()> fn, float delay) {
    InvokeEntry e;
    e.owner = this;
    e.ownerRaw = this;
    e.name = name;
    e.fn = std::move(fn);
    e.due = Time::time() + std::max(0.0f, delay);
    Engine::Get().AddInvoke(std::move(e));
}

void Component::InvokeRepeating(const std::string& name, std::function<void()> fn, float delay, float rate) {
    InvokeEntry e;
    e.owner = this;
    e.ownerRaw = this;
    e.name = name;
    e.fn = std::move(fn);
    e.due = Time::time() + std::max(0.0f, delay);
    e.rate = std::max(rate, 0.0f);
    Engine::Get().AddInvoke(std::move(e));
}

void Component::CancelInvoke() {
    // A null name stands for all of this component's invokes.
    Engine::Get().CancelInvokes(this, nullptr);
}
void Component::CancelInvoke(const std::string& name) {
    Engine::Get().CancelInvokes(this, &name);
}
bool Component::IsInvoking(const std::string& name) const {
    return Engine::Get().HasInvoke(this, name);
}
void Component::StopAllCoroutines() {
    Engine::Get().StopRoutinesOf(this);
}

// ---------------------------------------------------------------- Transform

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int i) const {
    if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
    return children_[i];
}

// Matches direct children one path step at a time, active or not. If several children share the
// first name, each is tried until one has the rest: "a/b" passes over an "a" without a "b".
Transform* Transform::Find(const std::string& path) const {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->gameObject->name != head) continue;
        if (slash == std::string::npos) return c;
        if (Transform* deeper = c->Find(path.substr(slash + 1))) return deeper;
    }
    return nullptr;
}

// Changes only the child list; the caller must set the child's parent_.
void Transform::RemoveChild(Transform* c) {
    auto it = std::find(children_.begin(), children_.end(), c);
    if (it != children_.end()) children_.erase(it);
}

// True for the transform itself as well, which SetParent relies on to refuse a transform as its
// own parent.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Transform::~Transform() {
    // The entry is set to null, not erased, because other transforms store their index in this
    // list. The comparison keeps an outdated index from wiping another's entry.
    if (movedIndex_ >= 0 && static_cast<size_t>(movedIndex_) < MovedList().size() &&
        MovedList()[movedIndex_] == this)
        MovedList()[movedIndex_] = nullptr;
}

// The count covers this transform and all below it, so a change has to reach every ancestor.
// SetParent takes a moved subtree's count off the old chain and adds it to the new one.
void Transform::AddMirrors(int delta) {
    for (Transform* t = this; t; t = t->parent_) t->mirrorsBelow_ += delta;
}

void Transform::UnlistMoved() {
    if (movedIndex_ < 0) return;
    auto i = static_cast<size_t>(movedIndex_);
    movedIndex_ = -1;
    if (i >= MovedList().size() || MovedList()[i] != this) return;
    // Only the last entry can be removed without shifting the others' indexes. Elsewhere a null is
    // left, which readers of the list must skip.
    if (i + 1 == MovedList().size())
        MovedList().pop_back();
    else
        MovedList()[i] = nullptr;
}

void Transform::ClearMoved() {
    for (Transform* t : MovedList())
        if (t) t->movedIndex_ = -1;
    MovedList().clear();
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    if (p == parent_) return;
    // A destroyed object's memory goes at the end of the frame: a link to or
    // from it would be left dangling.
    if (!alive() || (p && !p->alive())) {
        Debug::LogError("SetParent: a destroyed transform can neither be a child nor a parent.");
        return;
    }
    if (p && p->IsChildOf(this)) {
        Debug::LogError("SetParent: a transform cannot become a child of its own descendant.");
        return;
    }
    // Read before the link changes; afterwards these would give the pose under the new parent.
    bool wasActive = gameObject->activeInHierarchy();
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (parent_) {
        if (mirrorsBelow_) parent_->AddMirrors(-mirrorsBelow_);
        parent_->RemoveChild(this);
    }
    parent_ = p;
    // Poses cached in the subtree were worked out through the old parent. This must come before
    // the setters below.
    InvalidateWorldTree();
    if (p) {
        p->children_.push_back(this);
        if (mirrorsBelow_) p->AddMirrors(mirrorsBelow_);
    }
    // Otherwise the local pose is kept and the object moves in the world with its new parent.
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = p ? p->lossyScale() : Vector3::one();
        // World scale 2 under a parent of scale 4 gives local scale 0.5. On an axis where the
        // parent's scale is 0 the world value is kept, to avoid dividing by zero.
        auto safe = [](float a, float b) { return b != 0 ? a / b : a; };
        localScale_ = {safe(ws.x, ps.x), safe(ws.y, ps.y), safe(ws.z, ps.z)};
    }
    Touch();
    // The cached states of the whole subtree must be right before RefreshActivation runs callbacks
    // that may read them.
    gameObject->UpdateActiveCache();
    bool nowActive = gameObject->activeInHierarchy();
    if (wasActive != nowActive) gameObject->RefreshActivation(wasActive);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& c = parent_->children_;
    return static_cast<int>(std::find(c.begin(), c.end(), this) - c.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& c = parent_->children_;
    // Taken out first, so `index` counts among the remaining siblings: moving A to 1 in A, B, C
    // gives B, A, C.
    c.erase(std::find(c.begin(), c.end(), this));
    index = std::clamp(index, 0, static_cast<int>(c.size()));
    c.insert(c.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    // Far beyond any real count; the clamp turns it into the end of the list.
    SetSiblingIndex(1 << 30);
}
void Transform::SetAsFirstSibling() {
    SetSiblingIndex(0);
}

void Transform::DetachChildren() {
    // SetParent removes each child from children_, so the loop needs a copy.
    auto copy = children_;
    for (Transform* c : copy) c->SetParent(nullptr, true);
}

// Works out the world pose from the parent's and caches it. Needs a parent. While parallel work
// runs it writes nothing and returns false, so the cache is not changed from several threads.
bool Transform::RefreshWorld() const {
    if (Parallel::Active()) return false;
    const Vector3 pp = parent_->position();
    const Quaternion pr = parent_->rotation();
    const Vector3 ps = parent_->lossyScale();
    // The same operations, in the same order, as TransformPoint on the parent.
    Vector3 local = pr * Vector3::Scale(ps, localPosition_);
    // A parent at (10,0,0) with scale 2 and no rotation puts a local (1,0,0) at (12,0,0).
    world_.position = pp + local;
    world_.rotation = pr * localRotation_;
    world_.scale = Vector3::Scale(ps, localScale_);
    worldValid_ = true;
    // Tells the parent that a child now holds a cached pose; InvalidateChildren clears the mark
    // again.
    parent_->childrenValid_ = true;
    return true;
}

// The transform must not be listed already: its old entry would stay behind without an index
// pointing to it.
void Transform::ListMoved() {
    movedIndex_ = static_cast<int32_t>(MovedList().size());
    MovedList().push_back(this);
}

void Transform::InvalidateChildren() {
    childrenValid_ = false;
    for (Transform* c : children_) c->InvalidateWorld();
}

// Visits every descendant whatever the flags say, as needed after a change of parent.
void Transform::InvalidateWorldTree() {
    worldValid_ = false;
    childrenValid_ = false;
    for (Transform* c : children_) c->InvalidateWorldTree();
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    SetPosition(p);
    SetRotation(q);
}

Vector3 Transform::TransformPoint(Vector3 p) const {
    Vector3 local = rotation() * Vector3::Scale(lossyScale(), p);
    return position() + local;
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    Vector3 d = Quaternion::Inverse(rotation()) * (p - position());
    Vector3 s = lossyScale();
    // A zero scale flattens its axis and the original coordinate cannot be recovered, so 0 is
    // returned for it.
    auto safe = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {safe(d.x, s.x), safe(d.y, s.y), safe(d.z, s.z)};
}

void Transform::Translate(Vector3 v, Space space) {
    // Self turns the step into the transform's own directions but does not scale it.
    if (space == Space::Self) v = rotation() * v;
    SetPosition(position() + v);
}

void Transform::Rotate(Vector3 euler, Space space) {
    Quaternion q = Quaternion::Euler(euler);
    // Multiplying on the right turns about the object's own axes; on the left, about the world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float degrees, Space space) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
    Vector3 d = worldPoint - position();
    // A point within about a millionth of a unit gives no usable direction, so the rotation stays.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, up));
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string n) : name(std::move(n)) {
    auto t = std::make_unique<Transform>();
    transform = t.get();
    transform->gameObject = this;
    // Marked as awake and started, so WakeAndEnable neither calls Awake on the transform nor
    // queues a Start for it.
    transform->awoken_ = true;
    transform->started_ = true;
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Debug::LogError(
            "A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    if (layer == layer_) return;
    layer_ = layer;
    // Only objects that mirror into a system (physics) have anyone to tell.
    if (transform->mirrorsBelow() > 0)
        for (auto& c : components_)
            if (c->systemTag && c->alive()) c->OnLayerChanged();
}

// Uses the parent's cached state, so it must run from the top down. It calls no component
// callbacks; those are left to RefreshActivation.
void GameObject::UpdateActiveCache() {
    const Transform* p = transform->parent();
    const bool was = activeInHierarchy_;
    activeInHierarchy_ = !destroyed_ && activeSelf_ && (!p || p->gameObject->activeInHierarchy_);
    if (was != activeInHierarchy_) SyncRunnable();
    for (Transform* c : transform->children()) c->gameObject->UpdateActiveCache();
}

void GameObject::SyncRunnable() {
    Engine& eng = Engine::Get();
    for (auto& c : components_)
        if (c && c->isBehaviour()) eng.SyncRunnable(c.get());
}

void GameObject::SetActive(bool active) {
    if (destroyed_ || activeSelf_ == active) return;
    bool was = activeInHierarchy();
    activeSelf_ = active;
    UpdateActiveCache();
    // Under an inactive parent the effective state stays the same, so nothing is told.
    if (was != activeInHierarchy()) RefreshActivation(was);
}

// The hierarchy state of this object changed from `wasActive`; tell this object
// and every descendant that is itself active.
void GameObject::RefreshActivation(bool wasActive) {
    bool now = activeInHierarchy();
    if (now == wasActive) return;
    Engine& eng = Engine::Get();
    // Walked by index because a callback may attach a component and make the list grow.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c->alive() || !c->isBehaviour()) continue;
        if (now) {
            // While waking is deferred, components that are not yet awake are passed over.
            if (!c->awoken_ && eng.deferAwake > 0) continue;
            if (!WakeAndEnable(c)) return;
        } else {
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
            // Deactivating the object ends routines and pending invokes for good, and activating
            // it again does not restore them. Disabling just the component through SetEnabled
            // leaves them alone.
            eng.StopRoutinesOf(c);
            eng.CancelInvokes(c, nullptr);
        }
        if (destroyed_) return;
    }
    // A copy, since callbacks may reparent or destroy children during the loop.
    auto kids = transform->children();
    for (Transform* ch : kids) {
        if (!ch->alive() || ch->gameObject->destroyed_) continue;
        // A child switched off by itself was inactive before and still is, and so is all below it.
        if (ch->gameObject->activeSelf_) ch->gameObject->RefreshActivation(wasActive);
    }
}

// Takes ownership; on a destroyed object the component is freed on return. The engine hears of it
// before Awake runs. If waking is deferred or the object is inactive, Awake has to come later.
void GameObject::AttachComponent(std::unique_ptr<Component> c) {
    if (destroyed_) return;
    Component* raw = c.get();
    raw->gameObject = this;
    components_.push_back(std::move(c));
    Engine& eng = Engine::Get();
    eng.OnComponentAttached(raw);
    if (!raw->isBehaviour() || eng.deferAwake > 0 || !activeInHierarchy()) return;
    WakeAndEnable(raw);
}

// Calls Awake once, even on a disabled component, then OnEnable if it is enabled. False means that
// Awake destroyed the component or left the object inactive, so the caller should stop.
bool GameObject::WakeAndEnable(Component* c) {
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        if (!c->alive() || !activeInHierarchy()) return false;
    }
    if (c->enabled_ && !c->enabledCalled_) {
        c->enabledCalled_ = true;
        c->OnEnable();
        if (!c->started_) Engine::Get().QueueStart(c);
    }
    return true;
}

void GameObject::DestroyComponentNow(Component* c) {
    if (!c->alive()) return;
    Engine& eng = Engine::Get();
    if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
    }
    eng.StopRoutinesOf(c);
    eng.CancelInvokes(c, nullptr);
    if (c->awoken_) c->OnDestroy();
    // If a callback above destroyed this same component, the nested call has done the rest.
    if (!c->alive()) return;
    // The component stays in components_, which is why loops over that list test alive().
    c->destroyed_ = true;
    Registry::Remove(c->slot_);
    eng.OnComponentDestroyed(c);
}

void GameObject::DestroyNow() {
    if (destroyed_) return;
    bool wasActive = activeInHierarchy();
    // Set before any callback, so a nested Destroy or SetActive on this object returns at once.
    destroyed_ = true;
    activeInHierarchy_ = false;
    SyncRunnable();
    // Children go first, from a copy, because each removes itself from this transform's list.
    auto kids = transform->children();
    for (Transform* ch : kids) ch->gameObject->DestroyNow();
    Engine& eng = Engine::Get();
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c->alive()) continue;
        if (c->isBehaviour()) {
            if (c->enabledCalled_ && wasActive) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
            eng.StopRoutinesOf(c);
            eng.CancelInvokes(c, nullptr);
            if (c->awoken_) c->OnDestroy();
        }
        c->destroyed_ = true;
        Registry::Remove(c->slot_);
        eng.OnComponentDestroyed(c);
    }
    // Both directions are unlinked, so the living parent keeps no pointer to memory that will be
    // freed.
    if (transform->parent_) transform->parent_->RemoveChild(transform);
    transform->parent_ = nullptr;
    transform->children_.clear();
    Registry::Remove(slot_);
    // Ownership moves from the engine's list to the graveyard instead of ending here, as callers
    // further up may still be using the object.
    eng.Graveyard(eng.Unregister(this));
}

// A plain name matches at any depth and a path starts at a root. Only active objects are returned;
// roots sharing the first name are tried in turn.
GameObject* GameObject::Find(const std::string& n) {
    if (n.find('/') != std::string::npos) {
        // A path: the first name is a root object.
        size_t slash = n.find('/');
        std::string head = n.substr(0, slash);
        for (GameObject* g : Engine::Get().Objects())
            if (g && g->alive() && !g->transform->parent() && g->name == head && g->activeInHierarchy()) {
                Transform* t = g->transform->Find(n.substr(slash + 1));
                if (t && t->gameObject->activeInHierarchy()) return t->gameObject;
            }
        return nullptr;
    }
    for (GameObject* g : Engine::Get().Objects())
        if (g && g->alive() && g->name == n && g->activeInHierarchy()) return g;
    return nullptr;
}

GameObject* GameObject::FindIncludingInactive(const std::string& n) {
    for (GameObject* g : Engine::Get().Objects())
        if (g && g->alive() && g->name == n) return g;
    return nullptr;
}

GameObject* GameObject::FindWithTag(const std::string& t) {
    for (GameObject* g : Engine::Get().Objects())
        if (g && g->alive() && g->tag == t && g->activeInHierarchy()) return g;
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& t) {
    std::vector<GameObject*> out;
    for (GameObject* g : Engine::Get().Objects())
        if (g && g->alive() && g->tag == t && g->activeInHierarchy()) out.push_back(g);
    return out;
}

// Offers the message to every living behaviour without stopping at the first that takes it. Ends
// early if a handler destroys this object.
bool GameObject::SendMessage(const std::string& method, const std::string& arg) {
    bool handled = false;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->alive() && c->isBehaviour() && c->OnMessage(method, arg)) handled = true;
        if (destroyed_) break;
    }
    return handled;
}

// ---------------------------------------------------------------- layers

namespace LayerMask {
namespace {
// The engine's own layers; a game adds its names with RegisterLayer.
std::array<std::string, 32> DefaultNames() {
    std::array<std::string, 32> names;
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[kUILayer] = "UI";
    return names;
}
std::array<std::string, 32>& Names() {
    struct LayerNames {
        std::array<std::string, 32> names = DefaultNames();
    };
    return Context::Current().Part<LayerNames>().names;
}
}  // namespace
bool RegisterLayer(int layer, const std::string& name) {
    if (layer < 0 || layer > 31 || name.empty()) return false;
    Names()[static_cast<size_t>(layer)] = name;
    return true;
}
void ResetLayerNames() {
    Names() = DefaultNames();
}
int NameToLayer(const std::string& name) {
    // Layers without a name hold an empty string, so an empty name would otherwise match the first
    // of them.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (name == Names()[static_cast<size_t>(i)]) return i;
    return -1;
}
std::string LayerToName(int layer) {
    if (layer < 0 || layer > 31) return "";
    return Names()[static_cast<size_t>(layer)];
}
// "Default" and "Water" give 1 | 16 = 17. Unknown names add no bit.
int GetMask(std::initializer_list<const char*> names) {
    int mask = 0;
    for (const char* n : names) {
        int l = NameToLayer(n);
        if (l >= 0) mask |= 1 << l;
    }
    return mask;
}
}  // namespace LayerMask

GameObject* CreateGameObject(const std::string& name, Transform* parent) {
    auto obj = std::make_unique<GameObject>(name);
    GameObject* raw = obj.get();
    Engine::Get().Register(std::move(obj));
    // The local pose is kept, so the new object sits at the parent's origin instead of the
    // world's. The engine owns it; the caller gets a plain pointer.
    if (parent) raw->transform->SetParent(parent, false);
    return raw;
}

}  // namespace engine
