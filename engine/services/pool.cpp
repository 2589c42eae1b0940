/*
 * Recycles prefab instances: Spawn hands out a free entry of instances_ or builds one, and
 * DespawnNow switches it off and takes it back. byId_ maps an object's instance id to its index in
 * instances_, so both must change together, and Prune rebuilds the map when destroyed objects are
 * dropped. Delayed returns wait in timers_ until RunTimers, matched by id and serial. Pools sit in
 * a list held by the current Context, which PoolManager searches by name. Game callbacks run in
 * the middle of spawning and returning, so state is updated before them and object references are
 * checked again after.
 */
#include "engine/services/pool.h"

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"

namespace engine {

namespace {
// Same allowance as the engine's own timers: a 0.5 s return at 60 frames per
// second lands on the 30th frame despite float rounding.
constexpr double kTimeEpsilon = 1e-6;

std::vector<SpawnPool*>& PoolList() {
    struct PoolListPart {
        std::vector<SpawnPool*> list{};
    };
    return Context::Current().Part<PoolListPart>().list;
}

void CallOnSpawned(GameObject* g) {
    // An earlier callback may destroy a component further along the list, so each is checked just
    // before its call.
    for (Component* c : g->GetComponentsInChildren<Component>(true))
        if (c->alive()) c->OnSpawned();
}

void CallOnDespawned(GameObject* g) {
    for (Component* c : g->GetComponentsInChildren<Component>(true))
        if (c->alive()) c->OnDespawned();
}
}  // namespace

// ---------------------------------------------------------------- PoolManager

namespace PoolManager {
// Where two pools share a name the one registered first wins, since Register appends and the
// search runs from the front.
SpawnPool* Get(const std::string& name) {
    // By the current name, so a pool renamed after Awake is found too.
    for (SpawnPool* p : PoolList())
        if (p->alive() && p->poolName == name) return p;
    Debug::LogWarning("PoolManager: no pool named '" + name + "'");
    return nullptr;
}

bool Exists(const std::string& name) {
    for (SpawnPool* p : PoolList())
        if (p->alive() && p->poolName == name) return true;
    return false;
}

bool Register(SpawnPool* pool) {
    if (!pool) return false;
    auto& l = PoolList();
    if (std::find(l.begin(), l.end(), pool) == l.end()) l.push_back(pool);
    return true;
}

void Unregister(SpawnPool* pool) {
    auto& l = PoolList();
    // Does nothing for a pool already removed, so OnDestroy and the destructor can both call it.
    l.erase(std::remove(l.begin(), l.end(), pool), l.end());
}

const std::vector<SpawnPool*>& All() {
    return PoolList();
}
}  // namespace PoolManager

// ---------------------------------------------------------------- SpawnPool

// Pools are known from construction, so an inactive pool object or a name set
// after Awake still finds its pool.
SpawnPool::SpawnPool() {
    registered_ = PoolManager::Register(this);
}

void SpawnPool::Awake() {
    for (SpawnPool* p : PoolManager::All())
        if (p != this && p->alive() && p->poolName == poolName) {
            Debug::LogWarning("PoolManager: a second pool named '" + poolName + "'; the first one is used");
            break;
        }
}

void SpawnPool::OnDestroy() {
    PoolManager::Unregister(this);
    registered_ = false;
}

SpawnPool::~SpawnPool() {
    PoolManager::Unregister(this);
}

void SpawnPool::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "poolName", poolName);
}

// The index from byId_ is checked twice, against the size of instances_ and against the object
// stored there, so an outdated map entry yields null and not another object's entry.
SpawnPool::Instance* SpawnPool::Find(const Transform* t) {
    if (!t || !t->gameObject) return nullptr;
    auto it = byId_.find(t->gameObject->GetInstanceID());
    if (it == byId_.end() || it->second >= instances_.size()) return nullptr;
    Instance& inst = instances_[it->second];
    return inst.obj.get() == t->gameObject ? &inst : nullptr;
}

const SpawnPool::Instance* SpawnPool::Find(const Transform* t) const {
    return const_cast<SpawnPool*>(this)->Find(t);
}

bool SpawnPool::IsSpawned(const Transform* t) const {
    const Instance* i = Find(t);
    return i && i->spawned;
}

bool SpawnPool::Owns(const Transform* t) const {
    return Find(t) != nullptr;
}

int SpawnPool::activeCount() const {
    int n = 0;
    for (auto& i : instances_)
        if (i.spawned && i.obj.get()) ++n;
    return n;
}

int SpawnPool::instanceCount() const {
    int n = 0;
    for (auto& i : instances_)
        if (i.obj.get()) ++n;
    return n;
}

void SpawnPool::Prune() {
    bool any = false;
    for (auto& i : instances_)
        if (!i.obj.get()) any = true;
    if (!any) return;
    instances_.erase(
        std::remove_if(instances_.begin(), instances_.end(), [](const Instance& i) { return !i.obj.get(); }),
        instances_.end());
    // Erasing shifts the entries behind a gap: with the middle one of three gone, index 2 becomes
    // 1, so the whole map is rebuilt.
    byId_.clear();
    for (size_t k = 0; k < instances_.size(); ++k) byId_[instances_[k].obj.id()] = k;
}

Transform* SpawnPool::Spawn(const Prefab* prefab, Vector3 pos, Quaternion rot, Transform* parent) {
    if (!prefab) {
        Debug::LogError("SpawnPool '" + poolName + "': cannot spawn a null template");
        return nullptr;
    }
    if (!alive()) return nullptr;
    Prune();
    Transform* under = parent ? parent : transform();
    // The size stands for "no free entry"; the loop lowers it to the first free instance built
    // from the same prefab pointer.
    size_t idx = instances_.size();
    for (size_t k = 0; k < instances_.size(); ++k)
        if (instances_[k].prefab == prefab && !instances_[k].spawned && instances_[k].obj.get()) {
            idx = k;
            break;
        }
    GameObject* g = nullptr;
    if (idx == instances_.size()) {
        g = Instantiate(prefab, pos, rot, under);
        if (!g) {
            Debug::LogError("SpawnPool '" + poolName + "': could not build '" + prefab->name + "'");
            return nullptr;
        }
        ++builtCount_;
        Instance inst;
        inst.obj = g;
        inst.prefab = prefab;
        // Taken after Instantiate, in case building the object spawned from this pool and
        // lengthened the list.
        idx = instances_.size();
        instances_.push_back(inst);
        byId_[g->GetInstanceID()] = idx;
    } else {
        g = instances_[idx].obj.get();
        g->transform->SetParent(under, false);
        g->transform->SetPositionAndRotation(pos, rot);
    }
    // Marked before any callback, so OnEnable or OnSpawned may already return it.
    instances_[idx].spawned = true;
    ++instances_[idx].serial;
    ++spawnedCount_;
    // SetActive, OnSpawned and the spawned callback may each destroy the object, so the Ref is
    // asked after each one before g is used again.
    Ref<GameObject> ref(g);
    g->SetActive(true);
    if (!ref.get()) return nullptr;
    CallOnSpawned(g);
    if (!ref.get()) return nullptr;
    if (spawned) spawned(g->transform);
    return ref.get() ? g->transform : nullptr;
}

Transform* SpawnPool::Spawn(const Prefab* prefab) {
    return Spawn(prefab, Vector3::zero(), Quaternion::identity(), nullptr);
}

Transform* SpawnPool::Spawn(const std::string& prefabPath, Vector3 pos, Quaternion rot, Transform* parent) {
    const Prefab* p = Resources::LoadPrefab(prefabPath);
    if (!p) {
        Debug::LogError("SpawnPool '" + poolName + "': no template '" + prefabPath + "'");
        return nullptr;
    }
    return Spawn(p, pos, rot, parent);
}

void SpawnPool::Despawn(Transform* instance, float delay) {
    if (!instance || !instance->alive()) {
        Debug::LogWarning("SpawnPool '" + poolName + "': cannot despawn an instance that is gone");
        return;
    }
    Instance* inst = Find(instance);
    if (!inst) {
        Debug::LogWarning("SpawnPool '" + poolName + "': '" + instance->name() +
                          "' was not spawned by this pool");
        return;
    }
    if (!inst->spawned) return;  // already back in the pool
    // A zero, negative, infinite or NaN delay returns the instance at once.
    if (std::isfinite(delay) && delay > 0) {
        // Despawn at time 10 with delay 2 stores due 12 and the present serial, say 1. If the
        // object goes back early and is spawned again, its serial is 2 and RunTimers skips this
        // timer.
        timers_.push_back({inst->obj.id(), inst->serial, Time::time() + delay});
        return;
    }
    DespawnNow(*inst);
}

void SpawnPool::DespawnNow(Instance& inst) {
    GameObject* g = inst.obj.get();
    if (!g || !inst.spawned) return;
    // Cleared before the callbacks, so a Despawn of the same object from inside them stops at the
    // spawned check and is counted once.
    inst.spawned = false;
    ++despawnedCount_;
    Ref<GameObject> ref(g);
    // `inst` may move from here on: callbacks may spawn more instances.
    g->SetActive(false);
    if (!ref.get()) return;
    CallOnDespawned(g);
    if (!ref.get()) return;
    if (alive() && transform()) g->transform->SetParent(transform(), false);
    if (despawned) despawned(g->transform);
}

void SpawnPool::DespawnAll() {
    for (size_t k = 0; k < instances_.size(); ++k)
        if (instances_[k].spawned) DespawnNow(instances_[k]);
}

void SpawnPool::RunTimers() {
    if (timers_.empty()) return;
    std::vector<Timer> due;
    // Timers not yet due move to the front and the rest are taken out before any return runs,
    // since callbacks may add to timers_. Due ones keep the order they were requested in, not the
    // order of their due times.
    auto it = std::stable_partition(timers_.begin(), timers_.end(),
                                    [](const Timer& t) { return Time::time() + kTimeEpsilon < t.due; });
    due.assign(it, timers_.end());
    timers_.erase(it, timers_.end());
    for (const Timer& t : due) {
        auto found = byId_.find(t.instanceId);
        if (found == byId_.end() || found->second >= instances_.size()) continue;
        Instance& inst = instances_[found->second];
        // A timer of an earlier spawn never returns the instance's newer use.
        if (inst.obj.id() != t.instanceId || inst.serial != t.serial || !inst.spawned) continue;
        DespawnNow(inst);
    }
}

}  // namespace engine
