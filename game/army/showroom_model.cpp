/*
 * Turns a unit's template document into a display object for the store, copying names, transforms
 * and drawn components and leaving every other component out. BuildShowroomModel loads the
 * document and TeamLook picks its material, then BuildTemplateLook makes the root and hands the
 * children to the recursive BuildNode. Extent then measures the result, so that the body can be
 * scaled and set on its pedestal. A unit without a document or without any drawn height gets a
 * capsule instead.
 */
#include "game/army/showroom_model.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"
#include "game/session/game_constants.h"

namespace game {

namespace {

// Both builders filter through this list. A component type that is not named here is never
// created, so a new kind of drawn component has to be added before the store can show it.
bool IsLookComponent(const std::string& type) {
    return type == "MeshRenderer" || type == "SkinnedMeshRenderer" || type == "Animator";
}

// The team-A dress the battle would give the unit.
bool TeamLook(const engine::Json& doc, engine::Material* out) {
    // Only the root's own components are searched, and the first one carrying the key wins. On
    // false, `out` is untouched, so a caller can preload it with its fallback.
    auto comps = doc.find("components");
    if (comps == doc.end() || !comps->is_array()) return false;
    for (const engine::Json& c : *comps)
        if (auto it = c.find("MaterialTeamA"); c.is_object() && it != c.end()) {
            *out = engine::Material::FromJson(*it);
            return true;
        }
    return false;
}

// Builds `j` and then its subtree, depth first. `root` stays the same through the recursion
// because each component is created with a PrefabContext for the whole model. `firstChildOnly`
// limits the children of `j`, not `j` itself.
void BuildNode(const engine::Json& j, engine::Transform* parent, engine::GameObject* root,
               const engine::Material& look, bool firstChildOnly) {
    if (!j.is_object()) return;
    std::string name = j.value("name", std::string("GameObject"));
    engine::GameObject* g = root ? engine::CreateGameObject(name, parent) : nullptr;
    if (!g) return;
    // One variable serves all three reads. Each setter runs only when its own Read succeeds, so a
    // missing key leaves the new object's value alone and never reuses the previous vector.
    engine::Vector3 v;
    if (engine::Read(j, "position", v)) g->transform->SetLocalPosition(v);
    if (engine::Read(j, "rotation", v)) g->transform->SetLocalEulerAngles(v);
    if (engine::Read(j, "scale", v)) g->transform->SetLocalScale(v);
    engine::PrefabContext ctx{root};
    if (auto comps = j.find("components"); comps != j.end() && comps->is_array())
        for (const engine::Json& c : *comps) {
            std::string type = c.is_object() ? c.value("type", std::string()) : std::string();
            if (!IsLookComponent(type)) continue;
            // `made` can be an Animator, or null if nothing was created. The cast lets only
            // renderers take `look`, which replaces whatever material the template gave them.
            engine::Component* made = engine::ComponentFactory::Create(type, g, c, ctx);
            if (auto* r = dynamic_cast<engine::Renderer*>(made)) r->material = look;
        }
    auto kids = j.find("children");
    if (kids == j.end() || !kids->is_array()) return;
    for (const engine::Json& k : *kids) {
        // "Levels" holds one look per upgrade level; the store shows the first.
        BuildNode(k, g->transform, root, look, k.is_object() && k.value("name", std::string()) == "Levels");
        // Stops after the first array entry, even if that entry was no object and built nothing.
        if (firstChildOnly) break;
    }
}

// The extent of the drawn boxes below `g`, in `g`'s own frame (scale 1).
void Extent(engine::GameObject* g, engine::Vector3 at, engine::Vector3* lo, engine::Vector3* hi) {
    for (engine::Renderer* r : g->GetComponents<engine::Renderer>()) {
        // The box is its centre plus or minus half its size: an offset of 1 and a size of 2 in y
        // span 0 to 2. The absolute value keeps a negative size from swapping the two bounds.
        engine::Vector3 c = at + r->offset, h = r->size * 0.5f;
        *lo = {std::min(lo->x, c.x - std::fabs(h.x)), std::min(lo->y, c.y - std::fabs(h.y)),
               std::min(lo->z, c.z - std::fabs(h.z))};
        *hi = {std::max(hi->x, c.x + std::fabs(h.x)), std::max(hi->y, c.y + std::fabs(h.y)),
               std::max(hi->z, c.z + std::fabs(h.z))};
    }
    // Positions are summed on the way down, so all boxes end up in the frame of the object first
    // passed in. That object's own position is not counted when the caller starts from zero.
    for (engine::Transform* ch : g->transform->children())
        Extent(ch->gameObject, at + ch->localPosition(), lo, hi);
}

// The offset is half the height, so the body spans 0 to 2 above its origin instead of being
// centred on it.
engine::GameObject* StandIn(engine::Transform* parent, int id, const engine::Material& look) {
    engine::GameObject* model = engine::CreateGameObject(std::to_string(id), parent);
    auto* body = model->AddComponent<engine::MeshRenderer>();
    body->mesh = "capsule";
    body->size = {1.0f, 2.0f, 1.0f};
    body->offset = {0, 1.0f, 0};
    body->material = look;
    return model;
}

}  // namespace

// Non-finite frame times count as zero because a NaN would pass through the clamp into the
// rotation. The cap of 0.1 s means that a long stall turns the piece by at most 2 degrees at the
// default speed.
void TurnTable::Update() {
    float dt = std::isfinite(engine::Time::unscaledDeltaTime()) ? engine::Time::unscaledDeltaTime() : 0.0f;
    transform()->Rotate({0, 1, 0}, degreesPerSecond * std::clamp(dt, 0.0f, 0.1f));
}

// Of the document's root transform only the scale is applied; the caller does the placing. Null
// comes back only when `doc` is no object. An object without drawn parts still yields a root,
// which is why BuildShowroomModel checks the measured extent too.
engine::GameObject* BuildTemplateLook(const engine::Json& doc, engine::Transform* parent,
                                      const engine::Material& look) {
    if (!doc.is_object()) return nullptr;
    engine::GameObject* root = engine::CreateGameObject(doc.value("name", std::string("Model")), parent);
    engine::Vector3 v;
    if (engine::Read(doc, "scale", v)) root->transform->SetLocalScale(v);
    engine::PrefabContext ctx{root};
    if (auto comps = doc.find("components"); comps != doc.end() && comps->is_array())
        for (const engine::Json& c : *comps) {
            std::string type = c.is_object() ? c.value("type", std::string()) : std::string();
            if (!IsLookComponent(type)) continue;
            engine::Component* made = engine::ComponentFactory::Create(type, root, c, ctx);
            if (auto* r = dynamic_cast<engine::Renderer*>(made)) r->material = look;
        }
    if (auto kids = doc.find("children"); kids != doc.end() && kids->is_array())
        for (const engine::Json& k : *kids)
            BuildNode(k, root->transform, root, look,
                      k.is_object() && k.value("name", std::string()) == "Levels");
    return root;
}

engine::GameObject* BuildShowroomModel(engine::Transform* room, int id, const engine::Material& fallback) {
    engine::GameObject* model = engine::CreateGameObject(std::to_string(id), room);
    // The turning sits on the outer object, so body and pedestal rotate together and the body's
    // own position and scale stay free for the fitting below.
    model->AddComponent<TurnTable>();
    std::string path = UnitTemplatePath(id);
    const engine::Json* doc = engine::Resources::TryLoadJson(path);
    engine::Material look = fallback;
    if (doc) TeamLook(*doc, &look);
    engine::GameObject* body = doc ? BuildTemplateLook(*doc, model->transform, look) : nullptr;
    engine::Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    if (body) Extent(body, {}, &lo, &hi);
    if (!body || !(hi.y > lo.y)) {
        if (body) engine::Object::Destroy(body);
        engine::Debug::LogWarning("Store: unit " + std::to_string(id) + " has no template look at '" + path +
                                  "'; a stand-in is shown");
        // `look` may already hold the template's team material, so a unit whose template draws
        // nothing still wears its own dress.
        StandIn(model->transform, id, look);
    } else {
        // Big beasts shrink to the stand, small ones grow a little; flyers are
        // set down on it.
        float fit = std::min({1.5f, 2.6f / (hi.y - lo.y), 3.4f / std::max(hi.x - lo.x, hi.z - lo.z)});
        // The smallest limit wins. A body 5.2 high and 3.4 wide gives min(1.5, 0.5, 1.0) = 0.5,
        // and one that is 1 by 1 gives min(1.5, 2.6, 3.4) = 1.5.
        body->transform->SetLocalScale(body->transform->localScale() * fit);
        // Moves the lowest point to 0.1, half the pedestal's height. With a template scale of 1, a
        // flyer with `lo.y` 3 and a fit of 0.5 goes to y = -1.4, and its lowest point lands at
        // -1.4 + 1.5 = 0.1.
        body->transform->SetLocalPosition({0, 0.1f - lo.y * fit, 0});
    }
    engine::GameObject* pedestal = engine::CreateGameObject("Pedestal", model->transform);
    auto* stone = pedestal->AddComponent<engine::MeshRenderer>();
    stone->mesh = "cylinder";
    stone->size = {2.2f, 0.2f, 2.2f};
    stone->material.name = "Pedestal";
    stone->material.color = {0.3f, 0.3f, 0.32f, 1};
    return model;
}

}  // namespace game
