/*
 * Turns unit template documents into sprite textures. CollectIconParts flattens a template's node
 * tree into a list of meshes with world matrices and materials, using Walk for the recursion.
 * BuildUnitIcons then frames each list with a camera, draws it into one shared render target and
 * copies the result into a texture of its own, registered as a sprite. It needs a current GL
 * context and the icon source already registered.
 */
#include "engine/render/icons.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/render_registry.h"
#include "engine/core/resources.h"
#include "engine/render/gl_device.h"
#include "engine/render/scene_renderer.h"

namespace engine {

namespace {

// Scale starts at one, since a zero scale would collapse a node that does not give its own.
Mat4 LocalOf(const Json& node) {
    Vector3 p, r, s = Vector3::one();
    Read(node, "position", p);
    Read(node, "rotation", r);
    Read(node, "scale", s);
    return Mat4::TRS(p, Quaternion::Euler(r), s);
}

// Appends the parts of `node` and everything under it to `out`, carrying the accumulated matrix
// down. The depth limit counts children and nested templates alike, so a template that includes
// itself ends instead of recursing forever.
void Walk(const Json& node, const Mat4& parent, const Material* team, std::vector<IconPart>& out, int depth) {
    if (depth > 16 || !node.is_object()) return;
    bool active = true;
    Read(node, "active", active);
    // An inactive node hides its whole subtree, not just its own meshes.
    if (!active) return;
    Mat4 world = parent * LocalOf(node);
    auto prefab = node.find("prefab");
    if (prefab != node.end() && prefab->is_string()) {
        const auto* nested =
            dynamic_cast<const JsonPrefab*>(Resources::LoadPrefab(prefab->get<std::string>()));
        // The nested root's own pose is applied on top of this node's. The return that follows
        // means components and children written beside a "prefab" key are not read.
        if (nested) Walk(nested->doc(), world, team, out, depth + 1);
        return;
    }
    auto comps = node.find("components");
    if (comps != node.end() && comps->is_array()) {
        for (const Json& c : *comps) {
            std::string type;
            Read(c, "type", type);
            if (type != "MeshRenderer" && type != "SkinnedMeshRenderer") continue;
            bool enabled = true;
            Read(c, "enabled", enabled);
            if (!enabled) continue;
            IconPart part;
            part.mesh = "cube";
            Vector3 size = Vector3::one(), offset;
            Read(c, "mesh", part.mesh);
            Read(c, "size", size);
            Read(c, "offset", offset);
            auto m = c.find("material");
            if (m != c.end()) part.material = Material::FromJson(*m);
            // The team material replaces the part's own one entirely, and comes after it so that
            // it wins.
            if (team) part.material = *team;
            // Size and offset shape this mesh alone. Children get `world` without them, so a
            // stretched body does not stretch what hangs on it.
            part.world = world * Mat4::TRS(offset, Quaternion::identity(), size);
            out.push_back(part);
        }
    }
    auto kids = node.find("children");
    if (kids != node.end() && kids->is_array())
        for (const Json& k : *kids) Walk(k, world, team, out, depth + 1);
}

}  // namespace

// If several root components carry the team field, the last one wins. With an empty field name, or
// no component that has it, parts keep their own materials.
std::vector<IconPart> CollectIconParts(const Json& doc, const std::string& teamMaterialField) {
    std::vector<IconPart> out;
    std::optional<Material> team;
    auto comps = doc.find("components");
    if (!teamMaterialField.empty() && doc.is_object() && comps != doc.end() && comps->is_array())
        for (const Json& c : *comps) {
            auto m = c.find(teamMaterialField);
            if (m != c.end()) team = Material::FromJson(*m);
        }
    // The root's own pose is where the unit stands, not part of its look.
    Json root = doc;
    // Works on a copy because the document is shared and const. The root's scale is kept, so it
    // still affects the parts.
    if (root.is_object()) {
        root.erase("position");
        root.erase("rotation");
    }
    Walk(root, Mat4::Identity(), team ? &*team : nullptr, out, 0);
    return out;
}

// An id without a template, or whose template has no drawable part, is skipped and leaves a gap;
// the ids after it are still tried.
int BuildUnitIcons(SceneRenderer& renderer, int size) {
    const IconSource& source = RenderRegistry::Icons();
    if (!source.templatePath || !source.spriteName) return 0;
    RenderTarget target;
    if (!target.Ensure(size, size)) return 0;
    int made = 0;
    for (int id = 0; id < source.maxId; ++id) {
        std::string path = source.templatePath(id);
        if (!Resources::Exists(path)) continue;
        const auto* prefab = dynamic_cast<const JsonPrefab*>(Resources::LoadPrefab(path));
        if (!prefab) continue;
        std::vector<IconPart> parts = CollectIconParts(prefab->doc(), source.teamMaterialField);
        if (parts.empty()) continue;
        renderer.BeginCollect();
        // The box starts inside out, so the first part sets both corners. The check for empty
        // `parts` above guarantees there is one.
        Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const IconPart& p : parts) {
            renderer.AddRendererModel(p.mesh, p.world, p.material, nullptr, 1);
            Vector3 c = p.world.translation();
            Vector3 e{p.world.MultiplyVector({0.5f, 0, 0}).magnitude(),
                      p.world.MultiplyVector({0, 0.5f, 0}).magnitude(),
                      p.world.MultiplyVector({0, 0, 0.5f}).magnitude()};
            lo = {std::min(lo.x, c.x - e.x), std::min(lo.y, c.y - e.y), std::min(lo.z, c.z - e.z)};
            hi = {std::max(hi.x, c.x + e.x), std::max(hi.y, c.y + e.y), std::max(hi.z, c.z + e.z)};
        }
        Vector3 centre = (lo + hi) * 0.5f;
        // Half the box's diagonal is the radius of a sphere around it. The floor of 0.1 keeps the
        // eye apart from the centre for a tiny model.
        float radius = std::max(0.1f, (hi - lo).magnitude() * 0.5f);
        // Three-quarter view from the front, slightly above.
        Vector3 eye =
            centre + Vector3{0.55f, 0.4f, 0.75f}.normalized() * (radius / std::sin(15.0f * Mathf::Deg2Rad));
        ViewSetup v;
        v.eye = eye;
        v.view = Mat4::View(eye, Quaternion::LookRotation(centre - eye));
        // Drawn upside down so the texture's rows run top down like every
        // other UI texture.
        v.proj = Mat4::Scale({1, -1, 1}) * Mat4::Perspective(30.0f, 1.0f, 0.05f, radius * 20.0f + 10.0f);
        v.width = v.height = size;
        // Zero alpha leaves the area around the unit transparent in the icon.
        v.clear = {0, 0, 0, 0};
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        renderer.DrawCollected(v, false);
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Copies from the framebuffer still bound, so it must come before the unbind below. Each
        // icon needs its own copy, because the next unit draws over the target and the target is
        // freed on return.
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, size, size, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::string name = source.spriteName(id);
        Sprite s;
        s.name = name;
        s.width = s.height = size;
        // The sprite carries the GL name on, and the texture is not deleted here, since it has to
        // outlive this function.
        s.textureId = static_cast<int>(tex);
        Resources::RegisterSprite(name, s);
        ++made;
    }
    renderer.BeginCollect();
    return made;
}

}  // namespace engine
