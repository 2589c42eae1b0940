// Templates are recipes: a Prefab builds a fresh object tree each time it is
// instantiated, either from code or from a JSON asset. There is no deep copy of
// live objects.
//
// JSON form:
//   { "name": "Knight", "tag": "Untagged", "layer": 0, "active": true,
//     "position": [x,y,z], "rotation": [pitch,yaw,roll], "scale": [x,y,z],
//     "components": [ { "type": "BoxCollider", ...fields... } ],
//     "children": [ { ...same form... }, { "prefab": "Other/Path", "name": "..." } ] }
// Component fields that name other objects of the template use paths from the
// template's root ("" is the root, "Body/Head" a descendant).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"

namespace engine {

class Prefab {
public:
    virtual ~Prefab() = default;
    std::string name;
    // Builds the tree under `parent` (may be null). Awake is deferred by the caller.
    virtual GameObject* Build(Transform* parent) const = 0;
};

class FunctionPrefab : public Prefab {
public:
    using Fn = std::function<GameObject*(Transform* parent)>;
    FunctionPrefab(std::string n, Fn fn) : fn_(std::move(fn)) { name = std::move(n); }
    GameObject* Build(Transform* parent) const override { return fn_ ? fn_(parent) : nullptr; }

private:
    Fn fn_;
};

class JsonPrefab : public Prefab {
public:
    JsonPrefab(std::string n, Json doc) : doc_(std::move(doc)) { name = std::move(n); }
    GameObject* Build(Transform* parent) const override;
    const Json& doc() const { return doc_; }

private:
    Json doc_;
};

struct PrefabContext {
    GameObject* root = nullptr;
    // "" is the root; otherwise a path below it. Null when absent.
    GameObject* Resolve(const std::string& path) const;
    // Reads a member naming an object path; null when absent or unresolved.
    GameObject* ResolveMember(const Json& j, const char* key) const;
};

namespace ComponentFactory {
using Fn = std::function<Component*(GameObject* obj, const Json& fields, const PrefabContext& ctx)>;
void Register(const std::string& type, Fn fn);
bool Has(const std::string& type);
Component* Create(const std::string& type, GameObject* obj, const Json& fields, const PrefabContext& ctx);

// Registers a component type whose JSON fields are read by `T::FromJson(const Json&, const PrefabContext&)`
// when it has one.
template <class T>
void RegisterType(const std::string& type) {
    Register(type, [](GameObject* obj, const Json& j, const PrefabContext& ctx) -> Component* {
        T* c = obj->AddComponent<T>();
        if constexpr (requires(T * t) { t->FromJson(j, ctx); }) c->FromJson(j, ctx);
        return c;
    });
}
}  // namespace ComponentFactory

// Runs a template: builds it, poses it, then wakes its components.
GameObject* Instantiate(const Prefab* prefab, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);
// Keeps the template's own local pose.
GameObject* Instantiate(const Prefab* prefab, Transform* parent = nullptr);

}  // namespace engine
