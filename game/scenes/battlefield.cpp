/*
 * Chooses the field asset for a level and reshapes the flat ground object into that field. The
 * name comes first, fixed for the sandbox or read from the level's JSON. The build then loads the
 * height map, swaps the box colliders for a terrain collider, enters the nav surfaces again and
 * places trees and rocks at the sampled ground height. An empty name or a failed load returns
 * before colliders and surfaces are touched, so the caller's plane stays in use.
 */
#include "game/scenes/battlefield.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/nav/nav_surface.h"
#include "engine/physics/physics.h"
#include "engine/physics/terrain.h"
#include "engine/physics/terrain_collider.h"

namespace game {

namespace {

// The name becomes part of an asset path, so only 1 to 64 ASCII letters, digits and underscores
// pass. A slash or a dot fails, which keeps the path inside Fields.
bool SafeFieldName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

engine::Material Paint(const char* name, engine::Color c) {
    engine::Material m;
    m.name = name;
    m.color = c;
    return m;
}

// k only varies the look and is repeatable. With k = 4 the side pines get factors 0.65 + 0.1 * 2 =
// 0.85 and 0.65, and the green is 0.34 + 0.03 = 0.37.
void AddTree(engine::Transform* parent, const engine::HeightMap::Prop& p, int k) {
    engine::GameObject* tree = engine::CreateGameObject("Tree", parent);
    tree->transform->SetPosition({p.x, engine::TerrainField::GroundAt(p.x, p.z), p.z});
    float s = p.scale;
    auto* trunk = tree->AddComponent<engine::MeshRenderer>();
    trunk->mesh = "cylinder";
    trunk->size = {0.5f * s, 2.0f * s, 0.5f * s};
    trunk->offset = {0, 1.0f * s, 0};
    trunk->material = Paint("Bark", {0.4f, 0.28f, 0.16f, 1});
    // A group: a tall pine with two smaller ones beside it.
    const engine::Vector3 spots[] = {{0, 0, 0}, {2.2f, 0, 1.1f}, {-1.6f, 0, 1.9f}};
    for (int i = 0; i < 3; ++i) {
        float f = i == 0 ? 1.0f : 0.65f + 0.1f * static_cast<float>((k + i) % 3);
        engine::GameObject* crown = i == 0 ? tree : engine::CreateGameObject("Pine", tree->transform);
        if (i > 0) crown->transform->SetLocalPosition(spots[i] * s);
        auto* cone = crown->AddComponent<engine::MeshRenderer>();
        cone->mesh = "cone";
        cone->size = {3.2f * s * f, 6.5f * s * f, 3.2f * s * f};
        // Half the cone's height (6.5 / 2 = 3.25) is added to 2.0, so with a mesh centred on its
        // origin each crown starts at 2.0 * s, the trunk's top, whatever f is.
        cone->offset = {0, (2.0f + 3.25f * f) * s, 0};
        cone->material = Paint("Pine", {0.16f, 0.34f + 0.03f * static_cast<float>(k % 3), 0.18f, 1});
    }
}

void AddRock(engine::Transform* parent, const engine::HeightMap::Prop& p, int k) {
    engine::GameObject* rock = engine::CreateGameObject("Rock", parent);
    rock->transform->SetPosition({p.x, engine::TerrainField::GroundAt(p.x, p.z), p.z});
    rock->transform->SetRotation(engine::Quaternion::Euler(0, static_cast<float>(k * 47 % 360), 0));
    auto* r = rock->AddComponent<engine::MeshRenderer>();
    r->mesh = "rock";
    r->size = {2.4f * p.scale, 1.6f * p.scale, 2.0f * p.scale};
    r->offset = {0, 0.5f * p.scale, 0};
    r->material = Paint("Stone", {0.6f, 0.58f, 0.55f, 1});
    // Units walk round a rock, not through it.
    auto* block = rock->AddComponent<engine::NavSurface>();
    block->walkable = false;
    block->size = {2.4f * p.scale, 1.6f * p.scale, 2.0f * p.scale};
    block->center = {0, 0.5f * p.scale, 0};
}

}  // namespace

std::string FieldOfLevel(int level, bool sandbox) {
    if (sandbox) return "Fields/Meadow";
    const engine::Json* doc = engine::Resources::TryLoadJson("Levels/Level_" + std::to_string(level));
    std::string name;
    if (!doc || !engine::Read(*doc, "field", name) || name.empty()) return {};
    if (!SafeFieldName(name)) {
        engine::Debug::LogWarning("Level_" + std::to_string(level) + ": field name \"" + name +
                                  "\" is not a field; the field is flat");
        return {};
    }
    return "Fields/" + name;
}

bool BuildBattlefield(engine::GameObject* ground, const std::string& fieldAsset) {
    if (!ground || fieldAsset.empty()) return false;
    auto* field = ground->AddComponent<engine::TerrainField>();
    if (!field->Load(fieldAsset)) return false;
    // The battle stands on the surface: its ground collider and navmesh are
    // the field's, so everything placed, walking or falling meets the hills.
    field->worldOnSurface = true;
    // Disabled rather than removed; left on, the flat boxes would still be hit beside the terrain.
    for (auto* box : ground->GetComponents<engine::BoxCollider>()) box->SetEnabled(false);
    ground->AddComponent<engine::TerrainCollider>()->SetField(field->map());
    // Entered again, so a navmesh already built over the plane is built anew.
    for (auto* surface : ground->GetComponents<engine::NavSurface>()) {
        // A surface that was off stays off at the end; the flag changes while the surface is
        // disabled.
        bool on = surface->enabled();
        surface->SetEnabled(false);
        surface->followsField = true;
        surface->SetEnabled(on);
    }
    engine::GameObject* scenery = engine::CreateGameObject("FieldScenery");
    // The count runs on from trees to rocks, so adding a tree also turns the rocks: after 10 trees
    // the first rock gets 470 % 360 = 110 degrees.
    int k = 0;
    for (const auto& t : field->map().trees) AddTree(scenery->transform, t, k++);
    for (const auto& r : field->map().rocks) AddRock(scenery->transform, r, k++);
    return true;
}

}  // namespace game
