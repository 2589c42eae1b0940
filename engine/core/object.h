// Scene objects and components. Long because Object, Ref, Component,
// Transform and GameObject refer to one another's inline members; one header
// keeps them in the order the compiler needs.
//
// Every GameObject and Component has a process-unique instance id and a slot in
// the object registry. A Ref<T> remembers (slot, id) and finds its target in
// constant time; it turns empty the moment the target is destroyed, while the
// memory itself is freed at the end of the frame so raw pointers on the current
// call stack stay valid until then.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/math.h"

namespace engine {

class GameObject;
class Transform;
class Component;
class Behaviour;
struct Collision;
class Collider;

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int GetInstanceID() const { return instanceId_; }
    uint32_t registrySlot() const { return slot_; }
    // False once Destroy ran on it (its memory may still be there this frame).
    bool alive() const { return !destroyed_; }

    // Destroys an object (with its children) or a single component. With a delay,
    // the destruction happens that many seconds of scaled time later.
    static void Destroy(GameObject* obj, float delay = 0.0f);
    static void Destroy(Component* comp, float delay = 0.0f);
    static void DontDestroyOnLoad(GameObject* obj);

protected:
    friend class Engine;
    friend class GameObject;
    int instanceId_ = 0;
    uint32_t slot_ = 0;
    bool destroyed_ = false;
};

// Registry of live objects, indexed by slot, one per engine context. Slots
// are reused, ids never are.
namespace Registry {
using Slot = RegistrySlot;
// Inline: every Ref::get comes through here.
inline std::vector<Slot>& Slots() {
    return Context::Current().registry.slots;
}
uint32_t Add(Object* obj, int id);
void Remove(uint32_t slot);
int NextId();
inline Object* Lookup(uint32_t slot, int id) {
    auto& s = Slots();
    if (slot < s.size() && s[slot].id == id) return s[slot].ptr;
    return nullptr;
}
}  // namespace Registry

// Weak handle to an object or component. `if (auto* t = ref.get())` is the test
// for "gone" before use.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    void reset(T* p = nullptr) {
        if (p && p->alive()) {
            slot_ = p->registrySlot();
            id_ = p->GetInstanceID();
        } else {
            slot_ = 0;
            id_ = 0;
        }
    }
    Ref& operator=(T* p) {
        reset(p);
        return *this;
    }
    T* get() const {
        if (id_ == 0) return nullptr;
        return static_cast<T*>(Registry::Lookup(slot_, id_));
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return id_ == o.id_; }
    bool operator==(const T* p) const { return get() == p; }
    int id() const { return id_; }
    uint32_t slot() const { return slot_; }

private:
    uint32_t slot_ = 0;
    int id_ = 0;
};

class Component : public Object {
public:
    // `gameObject`, the component's object, is declared at the end: the small
    // fields first fill the room Object leaves after its own.
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Lifecycle. Every component type overrides what it needs.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The plain forms say "nothing to do here", and the engine stops calling
    // them: most components use none of the three loops.
    virtual void Update() { unusedLoops_ |= 1u << kUpdateLoop; }
    virtual void FixedUpdate() { unusedLoops_ |= 1u << kFixedUpdateLoop; }
    virtual void LateUpdate() { unusedLoops_ |= 1u << kLateUpdateLoop; }
    enum Loop { kUpdateLoop, kFixedUpdateLoop, kLateUpdateLoop, kLoopCount };
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Physics notifications, delivered after the physics step.
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}

    // Pool notifications.
    virtual void OnSpawned() {}
    virtual void OnDespawned() {}

    // A message by name (host notices, SendMessage). Returns true if handled.
    virtual bool OnMessage(const std::string& /*method*/, const std::string& /*arg*/) { return false; }

    // Components that are always enabled (Transform) say so.
    virtual bool isBehaviour() const { return true; }

    // Set by an engine system on its own component types, so that it can pick
    // them out of an object's components without a dynamic_cast.
    uint8_t systemTag = 0;
    // Told to a system's components (systemTag set) on an object that mirrors
    // into a system, when the object's layer changes.
    virtual void OnLayerChanged() {}

    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool isActiveAndEnabled() const;

    // Timed routines and delayed calls live in the engine; these are convenience
    // forms owned by this component (see routine.h for StartCoroutine).
    void Invoke(const std::string& name, std::function<void()> fn, float delay);
    void InvokeRepeating(const std::string& name, std::function<void()> fn, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(const std::string& name);
    bool IsInvoking(const std::string& name) const;
    void StopAllCoroutines();

protected:
    friend class GameObject;
    friend class Engine;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;           // OnEnable ran and OnDisable has not yet
    uint8_t unusedLoops_ = 0;              // loops whose plain form ran
    uint32_t loopIndex_[kLoopCount] = {};  // places in the engine's loop lists
    uint32_t attachOrder_ = 0;             // the order of attaching among behaviours

public:
    GameObject* gameObject = nullptr;
};

// Behaviour is the base of game components; it is a Component with the full
// lifecycle. Kept as a separate name to match what game code expects.
class Behaviour : public Component {};
using MonoBehaviour = Behaviour;

enum class Space { World, Self };

class Transform : public Component {
public:
    ~Transform() override;
    bool isBehaviour() const override { return false; }

    Transform* parent() const { return parent_; }
    Transform* root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const;
    const std::vector<Transform*>& children() const { return children_; }
    // Finds a child by name; "a/b" walks down a path.
    Transform* Find(const std::string& path) const;
    void SetParent(Transform* p, bool worldPositionStays = true);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    bool IsChildOf(const Transform* other) const;
    void DetachChildren();

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        Touch();
    }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = Unit(q);
        Touch();
    }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        Touch();
    }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    // World values are kept from the last read until this transform or a parent
    // moves; they are the very floats the walk up the parent chain gives.
    Vector3 position() const {
        if (!parent_) return localPosition_;
        if (!worldValid_ && !RefreshWorld()) return parent_->TransformPoint(localPosition_);
        return world_.position;
    }
    Quaternion rotation() const {
        if (!parent_) return localRotation_;
        if (!worldValid_ && !RefreshWorld()) return parent_->rotation() * localRotation_;
        return world_.rotation;
    }
    Vector3 lossyScale() const {
        if (!parent_) return localScale_;
        if (!worldValid_ && !RefreshWorld()) return Vector3::Scale(parent_->lossyScale(), localScale_);
        return world_.scale;
    }
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    // Inline: the crowd and physics write back thousands of poses a frame.
    void SetPosition(Vector3 p) {
        localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
        Touch();
    }
    void SetRotation(Quaternion q) {
        localRotation_ = Unit(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
        Touch();
    }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    // SetPositionAndRotation for a transform without a parent, written by a
    // system that sets many disjoint trees' poses on several threads: it
    // neither lists the transform as moved nor bumps changeCount(), so the
    // caller lists what it must and bumps the count afterwards (NoteChanges).
    void SetRootPoseQuietly(Vector3 p, Quaternion q) {
        localPosition_ = p;
        localRotation_ = Unit(q);
        ++version_;
        InvalidateWorld();
    }
    static void NoteChanges(uint64_t n) { changeCount() += n; }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(Vector3 p) const;
    Vector3 InverseTransformPoint(Vector3 p) const;
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }

    void Translate(Vector3 v, Space space = Space::Self);
    void Rotate(Vector3 euler, Space space = Space::Self);
    void Rotate(Vector3 axis, float degrees, Space space = Space::Self);
    void LookAt(Vector3 worldPoint, Vector3 up = Vector3::up());
    void LookAt(const Transform* target) { LookAt(target->position()); }

    // Bumped on every change of this transform's own pose; systems that mirror
    // transforms (physics) compare it to skip work.
    uint32_t version() const { return version_; }

private:
    friend class GameObject;
    // Quaternion::normalized, the same operations in the same order, inline:
    // the call took the quaternion through memory, and reading it back whole
    // right after it was written in halves stalled every pose write.
    // The four divisions go as one vector division: each lane is rounded as
    // its own division would be.
    static Quaternion Unit(Quaternion q) {
        float m = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (m < 1e-12f) return Quaternion::identity();
        typedef float Lanes __attribute__((vector_size(16)));
        Lanes v = Lanes{q.x, q.y, q.z, q.w} / m;
        return {v[0], v[1], v[2], v[3]};
    }
    void Touch() {
        ++version_;
        ++changeCount();
        if (movedIndex_ < 0) ListMoved();
        InvalidateWorld();
    }
    // Out of line, with InvalidateChildren, so that Touch inlines: a unit's
    // root is listed once a frame but written several times.
    void ListMoved();
    // Fills the world values from the parent's; false (and nothing written)
    // inside parallel work, where readers compute them afresh instead.
    bool RefreshWorld() const;
    // A transform whose world values are stale has stale descendants too (a
    // refresh always refreshes the parent first), so the walk stops there.
    void InvalidateWorld() {
        if (parent_) {
            if (!worldValid_) return;
            worldValid_ = false;
        }
        // Most moves are of units whose parts nobody has asked about.
        if (!childrenValid_) return;
        InvalidateChildren();
    }
    // Out of line, so that a move (Touch) inlines where it is called.
    void InvalidateChildren();
    // After a change of parent, when the flags below say nothing.
    void InvalidateWorldTree();

public:
    // Bumped on every pose change of any transform; lets mirrors skip a scan
    // when nothing moved.
    static uint64_t& changeCount() { return Context::Current().transformChanges; }

    // Every transform whose own pose changed since the last ClearMoved, each
    // once (children of a moved one are not listed: they moved with it). A
    // transform freed in between leaves a null. The physics world reads and
    // clears it at each sync, so it only looks at what moved.
    static const std::vector<Transform*>& Moved() { return MovedList(); }
    static void ClearMoved();
    bool listedAsMoved() const { return movedIndex_ >= 0; }
    // Takes this transform off the moved list: for a system that wrote the
    // pose itself and mirrors all there is below it (physics writing back a
    // body), so that its next sync does not look at its own write.
    void UnlistMoved();

    // How many components on this transform and below mirror its pose into a
    // system (physics); a system adds and removes its own. Lets it skip the
    // parts of a moved tree that hold none.
    int mirrorsBelow() const { return mirrorsBelow_; }
    void AddMirrors(int delta);
    // Where that system keeps the list of its mirrors on this transform (-1:
    // none), so a moved transform finds them without a lookup by address. The
    // system checks the slot still names this transform before using it.
    int32_t mirrorSlot() const { return mirrorSlot_; }
    void SetMirrorSlot(int32_t slot) { mirrorSlot_ = slot; }

private:
    void RemoveChild(Transform* c);
    // What position() reads comes first, so that it spans as few cache lines
    // as it can: the search reads thousands of positions per frame.
    mutable bool worldValid_ = false;     // unused while there is no parent
    mutable bool childrenValid_ = false;  // some child may hold valid world values
    // Beside the flags a move writes, so that a move of a unit's root touches
    // two cache lines of it, not three.
    uint32_t version_ = 0;
    int32_t movedIndex_ = -1;  // place in the moved list, -1 when not in it
    Transform* parent_ = nullptr;
    Vector3 localPosition_;
    struct WorldPose {
        Vector3 position;
        Quaternion rotation;
        Vector3 scale = Vector3::one();
    };
    mutable WorldPose world_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    std::vector<Transform*> children_;
    int32_t mirrorsBelow_ = 0;
    int32_t mirrorSlot_ = -1;
    static std::vector<Transform*>& MovedList() { return Context::Current().movedTransforms; }
};

class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    Transform* transform;

    int layer() const { return layer_; }
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    // Cached: kept up to date by SetActive, SetParent and destruction, because
    // every frame phase asks it of every component.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    bool persistent() const { return persistent_; }
    bool CompareTag(const std::string& t) const { return tag == t; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    void AttachComponent(std::unique_ptr<Component> c);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* ch : transform->children())
            if (auto* t = ch->gameObject->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = transform; t; t = t->parent())
            if (auto* c = t->gameObject->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Active objects only, as game code expects.
    static GameObject* Find(const std::string& name);
    static GameObject* FindWithTag(const std::string& tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);
    // Also inactive objects; for tools and tests.
    static GameObject* FindIncludingInactive(const std::string& name);

    // Sends a message to every component of this object; true if one handled it.
    bool SendMessage(const std::string& method, const std::string& arg = "");

private:
    friend class Object;
    friend class Engine;
    friend class Transform;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        auto mine = GetComponents<T>();
        out.insert(out.end(), mine.begin(), mine.end());
        for (Transform* ch : transform->children())
            ch->gameObject->CollectInChildren<T>(out, includeInactive);
    }
    void RefreshActivation(bool wasActive);
    // A component's Awake (once), then OnEnable and its place in the start
    // queue, in that order; false when Awake destroyed it or deactivated this
    // object, and the caller must stop.
    bool WakeAndEnable(Component* c);
    void DestroyNow();
    void DestroyComponentNow(Component* c);

    std::vector<std::unique_ptr<Component>> components_;
    int layer_ = 0;
    void UpdateActiveCache();
    void SyncRunnable();  // tells the engine's loops the active state changed
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool persistent_ = false;
    uint32_t ownerIndex_ = 0;  // index in the engine's object table
};

// The layer UI objects live on: only they are hit by the event system, and
// physics never hits them.
constexpr int kUILayer = 5;

// Layer names: the engine's defaults (0 "Default", 5 "UI", ...) and the names a
// game registers at start-up.
namespace LayerMask {
// False for a layer outside 0..31 or an empty name.
bool RegisterLayer(int layer, const std::string& name);
// Back to the engine's defaults only (tests).
void ResetLayerNames();
int NameToLayer(const std::string& name);
std::string LayerToName(int layer);
int GetMask(std::initializer_list<const char*> names);
inline int Of(int layer) {
    return layer >= 0 && layer < 32 ? (1 << layer) : 0;
}
constexpr int Everything = ~0;
}  // namespace LayerMask

inline Transform* Component::transform() const {
    return gameObject ? gameObject->transform : nullptr;
}
// Inline: systems ask it of thousands of components a frame.
inline bool Component::isActiveAndEnabled() const {
    return alive() && enabled_ && gameObject && gameObject->activeInHierarchy();
}
template <class T>
T* Component::GetComponent() const {
    return gameObject ? gameObject->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject ? gameObject->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject ? gameObject->GetComponentInParent<T>() : nullptr;
}

}  // namespace engine
