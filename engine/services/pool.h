// Named object pools. A SpawnPool keeps the instances it built for each
// template and hands them out again: a returned instance is reused, never
// destroyed. Delayed returns count scaled time and belong to one spawn, so a
// timer left from an earlier use never returns the instance's newer use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class SpawnPool : public Behaviour {
public:
    std::string poolName = "Pool";

    // Called after an instance is spawned / after it was returned.
    std::function<void(Transform*)> spawned;
    std::function<void(Transform*)> despawned;

    // A free instance of `prefab` (built when none is free), placed, parented
    // (under the pool when `parent` is null), activated; then OnSpawned() on
    // every component of its tree. Null with a log line for a null template.
    Transform* Spawn(const Prefab* prefab, Vector3 pos, Quaternion rot, Transform* parent = nullptr);
    Transform* Spawn(const Prefab* prefab);
    Transform* Spawn(const std::string& prefabPath, Vector3 pos, Quaternion rot, Transform* parent = nullptr);

    // Returns an instance (now or after `delay` seconds of scaled time):
    // deactivates it, calls OnDespawned() on its tree, parents it under the pool.
    // Not ours: a log line. Already returned: ignored.
    void Despawn(Transform* instance, float delay = 0.0f);
    void DespawnAll();

    bool IsSpawned(const Transform* instance) const;
    bool Owns(const Transform* instance) const;
    int spawnedCount() const { return spawnedCount_; }      // spawns so far
    int despawnedCount() const { return despawnedCount_; }  // returns so far
    int activeCount() const;                                // currently out of the pool
    int instanceCount() const;                              // built and still alive
    int builtCount() const { return builtCount_; }

    SpawnPool();
    ~SpawnPool() override;
    void Awake() override;
    void OnDestroy() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

    // Runs due delayed returns; the services hook calls it every frame.
    void RunTimers();

private:
    struct Instance {
        Ref<GameObject> obj;
        const Prefab* prefab = nullptr;
        bool spawned = false;
        uint64_t serial = 0;  // bumps on every spawn
    };
    struct Timer {
        int instanceId;
        uint64_t serial;
        double due;
    };
    Instance* Find(const Transform* t);
    const Instance* Find(const Transform* t) const;
    void DespawnNow(Instance& inst);
    void Prune();

    std::vector<Instance> instances_;
    std::unordered_map<int, size_t> byId_;
    std::vector<Timer> timers_;
    int spawnedCount_ = 0;
    int despawnedCount_ = 0;
    int builtCount_ = 0;
    bool registered_ = false;
};

namespace PoolManager {
// The pool of that name; null with a log line when there is none.
SpawnPool* Get(const std::string& name);
bool Exists(const std::string& name);
// Pools register themselves when made; used by SpawnPool.
bool Register(SpawnPool* pool);
void Unregister(SpawnPool* pool);
// Every registered pool; the services hook runs their timers.
const std::vector<SpawnPool*>& All();
}  // namespace PoolManager

}  // namespace engine
