/*
 * Builds object trees from JSON templates in two passes, then wakes them. The first pass creates
 * every object and queues the component lists it meets; the second turns those lists into
 * components through functions registered by type name. A nested template goes through its own
 * Build while the outer first pass is still running. The public entry points share one routine
 * that holds waking back until the tree is built, posed and parented. The type table and the
 * nesting depth belong to the current engine context.
 */
#include "engine/core/prefab.h"

#include <map>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace engine {

namespace {
std::map<std::string, ComponentFactory::Fn>& Factories() {
    struct FactoriesPart {
        std::map<std::string, ComponentFactory::Fn> f{};
    };
    return Context::Current().Part<FactoriesPart>().f;
}

// Nested templates may refer to each other; stop runaway recursion.
constexpr int kMaxPrefabDepth = 16;
// Counts the nested builds open right now, not those made in total: it goes up before a nested
// Build and down after, so siblings don't add up.
int& BuildDepth() {
    struct BuildDepthPart {
        int d = 0;
    };
    return Context::Current().Part<BuildDepthPart>().d;
}

// One object's component list, waiting for the second pass. `list` points into the template's
// document, which must stay unchanged until Build returns.
struct PendingComponents {
    GameObject* obj;
    const Json* list;
    GameObject* root;
};

GameObject* BuildObject(const Json& j, Transform* parent, std::vector<PendingComponents>& pending,
                        GameObject* root);

GameObject* BuildNode(const Json& j, Transform* parent, std::vector<PendingComponents>& pending,
                      GameObject* root) {
    if (!j.is_object()) return nullptr;
    auto pit = j.find("prefab");
    if (pit != j.end() && pit->is_string()) {
        const Prefab* nested = Resources::LoadPrefab(pit->get<std::string>());
        if (!nested) return nullptr;
        // The outermost template builds at depth 0, so references at depths 0 to 15 are followed
        // and one met at 16 is refused. A template that names itself therefore stops after 16
        // nested copies.
        if (BuildDepth() >= kMaxPrefabDepth) {
            Debug::LogError("Template nesting too deep at '" + pit->get<std::string>() + "'");
            return nullptr;
        }
        ++BuildDepth();
        // A nested JSON template adds its components inside this call, with paths starting at its
        // own root, so `pending` and `root` are not passed on and the overrides below come after
        // those components.
        GameObject* g = nested->Build(parent);
        --BuildDepth();
        if (!g) return nullptr;
        // Members beside "prefab" override the nested template's root.
        std::string s;
        if (Read(j, "name", s)) g->name = s;
        if (Read(j, "tag", s)) g->tag = s;
        int layer;
        if (Read(j, "layer", layer)) g->SetLayer(layer);
        Vector3 v;
        if (Read(j, "position", v)) g->transform->SetLocalPosition(v);
        if (Read(j, "rotation", v)) g->transform->SetLocalEulerAngles(v);
        if (Read(j, "scale", v)) g->transform->SetLocalScale(v);
        bool active;
        // Works both ways, so a reference can switch on a root that its template leaves off.
        if (Read(j, "active", active)) g->SetActive(active);
        return g;
    }
    return BuildObject(j, parent, pending, root);
}

GameObject* BuildObject(const Json& j, Transform* parent, std::vector<PendingComponents>& pending,
                        GameObject* root) {
    std::string name = "GameObject";
    Read(j, "name", name);
    GameObject* g = CreateGameObject(name, parent);
    // Only the call from Build passes no root; its object becomes the path root for all
    // descendants built here.
    if (!root) root = g;
    std::string s;
    if (Read(j, "tag", s)) g->tag = s;
    int layer;
    if (Read(j, "layer", layer)) g->SetLayer(layer);
    Vector3 v;
    if (Read(j, "position", v)) g->transform->SetLocalPosition(v);
    if (Read(j, "rotation", v)) g->transform->SetLocalEulerAngles(v);
    if (Read(j, "scale", v)) g->transform->SetLocalScale(v);
    bool active = true;
    if (Read(j, "active", active) && !active) g->SetActive(false);
    auto cit = j.find("components");
    if (cit != j.end() && cit->is_array()) pending.push_back({g, &*cit, root});
    auto kit = j.find("children");
    // A child that yields null is dropped and its siblings are still built.
    if (kit != j.end() && kit->is_array())
        for (const Json& child : *kit) BuildNode(child, g->transform, pending, root);
    return g;
}
}  // namespace

GameObject* JsonPrefab::Build(Transform* parent) const {
    std::vector<PendingComponents> pending;
    GameObject* root = BuildObject(doc_, parent, pending, nullptr);
    // Components are added once every object exists, so paths between them resolve.
    for (auto& p : pending) {
        // Paths start at the template's root even for a component on a deep child. The context
        // lasts for one list only, so a component must keep the objects it resolved, not a
        // reference to `ctx`.
        PrefabContext ctx{p.root};
        for (const Json& cj : *p.list) {
            std::string type;
            if (!Read(cj, "type", type)) {
                Debug::LogWarning("Template '" + name + "': a component without \"type\" on '" + p.obj->name +
                                  "'");
                continue;
            }
            if (!ComponentFactory::Create(type, p.obj, cj, ctx))
                Debug::LogWarning("Template '" + name + "': unknown component type '" + type + "' on '" +
                                  p.obj->name + "'");
        }
    }
    return root;
}

GameObject* PrefabContext::Resolve(const std::string& path) const {
    if (!root) return nullptr;
    if (path.empty() || path == ".") return root;
    Transform* t = root->transform->Find(path);
    return t ? t->gameObject : nullptr;
}

GameObject* PrefabContext::ResolveMember(const Json& j, const char* key) const {
    std::string path;
    if (!Read(j, key, path)) return nullptr;
    GameObject* g = Resolve(path);
    if (!g) Debug::LogWarning(std::string("Template: no object at path '") + path + "' for " + key);
    return g;
}

namespace ComponentFactory {
void Register(const std::string& type, Fn fn) {
    // A second registration under the same name replaces the first.
    Factories()[type] = std::move(fn);
}
bool Has(const std::string& type) {
    return Factories().count(type) > 0;
}
Component* Create(const std::string& type, GameObject* obj, const Json& fields, const PrefabContext& ctx) {
    auto it = Factories().find(type);
    if (it == Factories().end()) return nullptr;
    return it->second(obj, fields, ctx);
}
}  // namespace ComponentFactory

static GameObject* RunPrefab(const Prefab* prefab, Transform* parent, const Vector3* pos,
                             const Quaternion* rot) {
    if (!prefab) {
        Debug::LogError("The Object you want to instantiate is null.");
        return nullptr;
    }
    Engine& eng = Engine::Get();
    // A counter, not a flag, because building may call Instantiate again. Only the call that
    // brings it back to 0 runs the deferred wake-up; an inner one returns its tree without doing
    // so.
    ++eng.deferAwake;
    GameObject* g = prefab->Build(nullptr);
    if (g) {
        if (pos) g->transform->SetLocalPosition(*pos);
        if (rot) g->transform->SetLocalRotation(*rot);
        // The tree was built without a parent, so a given position and rotation were set in world
        // terms. The flag is true only in that case; without a position the template's own local
        // pose is to be kept.
        if (parent) g->transform->SetParent(parent, pos != nullptr);
    }
    --eng.deferAwake;
    if (g && eng.deferAwake == 0) eng.RunDeferredAwake(g);
    return g;
}

GameObject* Instantiate(const Prefab* prefab, Vector3 position, Quaternion rotation, Transform* parent) {
    return RunPrefab(prefab, parent, &position, &rotation);
}

GameObject* Instantiate(const Prefab* prefab, Transform* parent) {
    return RunPrefab(prefab, parent, nullptr, nullptr);
}

}  // namespace engine
