/*
 * Makes UI sprites in two ways and registers them with Resources by name. Unit icons come from
 * prefab documents: the node tree is flattened into parts with world matrices, which the scene
 * renderer draws into an offscreen target that is copied to one texture per unit. Flat icons need
 * no model: shapes in the unit square are stacked as layers, sampled on the CPU and uploaded. Both
 * builders need a current GL context and create textures that nothing here deletes; the optional
 * sprite list hands them to the caller.
 */
#include "engine/render/icons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/render_registry.h"
#include "engine/core/resources.h"
#include "engine/render/gl_device.h"
#include "engine/render/scene_renderer.h"

namespace engine {

namespace {

Mat4 LocalOf(const Json& node) {
    Vector3 p, r, s = Vector3::one();
    Read(node, "position", p);
    Read(node, "rotation", r);
    Read(node, "scale", s);
    return Mat4::TRS(p, Quaternion::Euler(r), s);
}

// Flattens a node and what hangs below it into out, carrying the parent's matrix down. An inactive
// node drops its whole subtree. A non-null team material replaces the material of every part, in
// nested prefabs too.
void Walk(const Json& node, const Mat4& parent, const Material* team, std::vector<IconPart>& out, int depth) {
    // Levels 0 to 16 are visited; the limit also ends the recursion when a prefab contains itself.
    if (depth > 16 || !node.is_object()) return;
    bool active = true;
    Read(node, "active", active);
    if (!active) return;
    Mat4 world = parent * LocalOf(node);
    auto prefab = node.find("prefab");
    if (prefab != node.end() && prefab->is_string()) {
        // A node that names a prefab stands for that prefab alone: its own components and children
        // are not read. The nested root keeps its pose, applied on top of this node's matrix.
        const auto* nested =
            dynamic_cast<const JsonPrefab*>(Resources::LoadPrefab(prefab->get<std::string>()));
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
            if (team) part.material = *team;
            // Size and offset belong to this part alone, so they go into its matrix and not into
            // world, which the children inherit. The offset is not scaled by size.
            part.world = world * Mat4::TRS(offset, Quaternion::identity(), size);
            out.push_back(part);
        }
    }
    auto kids = node.find("children");
    if (kids != node.end() && kids->is_array())
        for (const Json& k : *kids) Walk(k, world, team, out, depth + 1);
}

}  // namespace

// Looks for the team material on the root's own components, where the last one carrying the field
// wins. An empty field name leaves each part with its own material.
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
    // Erased from a copy, so the caller's document is untouched. The root's scale stays and still
    // affects the parts.
    if (root.is_object()) {
        root.erase("position");
        root.erase("rotation");
    }
    Walk(root, Mat4::Identity(), team ? &*team : nullptr, out, 0);
    return out;
}

// Returns the number of icons made. Ids without a file, a JSON prefab or any parts are skipped, so
// the count can be below maxId. One target serves all units and is freed on return.
int BuildUnitIcons(SceneRenderer& renderer, int size, std::vector<Sprite>* madeSprites) {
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
        Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const IconPart& p : parts) {
            renderer.AddRendererModel(p.mesh, p.world, p.material, nullptr, 1);
            Vector3 c = p.world.translation();
            // The length of each half axis after the world matrix gives the extent: a part scaled
            // to 2 along x has e.x = 1. This takes meshes to fit a unit cube about their origin.
            Vector3 e{p.world.MultiplyVector({0.5f, 0, 0}).magnitude(),
                      p.world.MultiplyVector({0, 0.5f, 0}).magnitude(),
                      p.world.MultiplyVector({0, 0, 0.5f}).magnitude()};
            lo = {std::min(lo.x, c.x - e.x), std::min(lo.y, c.y - e.y), std::min(lo.z, c.z - e.z)};
            hi = {std::max(hi.x, c.x + e.x), std::max(hi.y, c.y + e.y), std::max(hi.z, c.z + e.z)};
        }
        Vector3 centre = (lo + hi) * 0.5f;
        // Half the box's diagonal is the radius of a sphere around it. The eye sits radius /
        // sin(15 degrees) away, 15 being half the 30 degree view angle, so the sphere just fits
        // the picture: radius 1 gives a distance of about 3.86. The floor of 0.1 keeps the eye off
        // the centre.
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
        v.clear = {0, 0, 0, 0};
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        renderer.DrawCollected(v, false);
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // The copy reads the bound framebuffer, so the target must stay bound until it is done.
        // Each unit gets its own texture, leaving the target free for the next.
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, size, size, 0);
        // No mipmaps are made, and GL's default minifying filter would need them to sample the
        // texture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::string name = source.spriteName(id);
        Sprite s;
        s.name = name;
        s.width = s.height = size;
        s.textureId = static_cast<int>(tex);
        Resources::RegisterSprite(name, s);
        if (madeSprites) madeSprites->push_back(s);
        ++made;
    }
    renderer.BeginCollect();
    return made;
}

}  // namespace engine

// ---- flat UI icons -----------------------------------------------------------

namespace engine {

namespace {

// A shape as coverage of a point in the unit square (y down), 0 or 1; edges
// are smoothed by sampling each pixel several times.
using Shape = std::function<bool(float x, float y)>;
// Layers are listed bottom to top. UiIconPixels uses the colour's r, g and b but not its alpha.
struct Layer {
    Shape shape;
    Color color;
};

bool InCircle(float x, float y, float cx, float cy, float r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Distance from a point to the segment a-b.
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    // t is the nearest point's place along the segment, clamped so that points past an end measure
    // to that end. The 1e-6 floor avoids dividing by zero when both ends coincide; t is then 0.
    float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / std::max(dx * dx + dy * dy, 1e-6f), 0.0f, 1.0f);
    float px = ax + t * dx - x, py = ay + t * dy - y;
    return std::sqrt(px * px + py * py);
}

// Even-odd test: each edge crossed by a ray towards +x flips the answer. The first condition also
// rules out horizontal edges, for which the division would be by zero.
bool InPolygon(float x, float y, const std::vector<Vector2>& pts) {
    bool in = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
        if ((pts[i].y > y) != (pts[j].y > y) &&
            x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
            in = !in;
    return in;
}

Shape Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return InCircle(x, y, cx, cy, r); };
}
// The width grows inwards: r = 0.24 and w = 0.08 cover distances from 0.16 to 0.24.
Shape Ring(float cx, float cy, float r, float w) {
    return [=](float x, float y) { return InCircle(x, y, cx, cy, r) && !InCircle(x, y, cx, cy, r - w); };
}
// Measuring distance to the segment gives round ends that reach w / 2 past each end point.
Shape Line(float ax, float ay, float bx, float by, float w) {
    return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) <= w * 0.5f; };
}
Shape Polygon(std::vector<Vector2> pts) {
    return [pts = std::move(pts)](float x, float y) { return InPolygon(x, y, pts); };
}

// Begins at -90 degrees, which points up because y runs down, then alternates outer and inner
// corners. Five points give ten corners 36 degrees apart.
std::vector<Vector2> Star(float cx, float cy, float outer, float inner, int points) {
    std::vector<Vector2> pts;
    for (int i = 0; i < points * 2; ++i) {
        float a = -Mathf::PI * 0.5f + Mathf::PI * static_cast<float>(i) / static_cast<float>(points);
        float r = i % 2 == 0 ? outer : inner;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

const Color kInk{0.12f, 0.1f, 0.08f, 1};
const Color kGold{1.0f, 0.8f, 0.22f, 1};
const Color kGoldDark{0.78f, 0.52f, 0.1f, 1};
const Color kSteel{0.86f, 0.9f, 0.95f, 1};
const Color kWood{0.66f, 0.42f, 0.2f, 1};

// An unknown name gives no layers, which UiIconPixels turns into an empty result.
std::vector<Layer> IconLayers(const std::string& name) {
    if (name == "Cash")
        return {{Circle(0.5f, 0.5f, 0.46f), kGoldDark},
                {Circle(0.5f, 0.5f, 0.38f), kGold},
                {Line(0.5f, 0.28f, 0.5f, 0.72f, 0.1f), kGoldDark},
                {Line(0.38f, 0.5f, 0.62f, 0.5f, 0.08f), kGoldDark}};
    if (name == "Gems")
        return {{Polygon({{0.2f, 0.36f}, {0.34f, 0.16f}, {0.66f, 0.16f}, {0.8f, 0.36f}, {0.5f, 0.88f}}),
                 {0.2f, 0.62f, 0.95f, 1}},
                {Polygon({{0.34f, 0.36f}, {0.42f, 0.18f}, {0.58f, 0.18f}, {0.66f, 0.36f}, {0.5f, 0.78f}}),
                 {0.55f, 0.85f, 1.0f, 1}}};
    if (name == "Units")
        return {{Circle(0.5f, 0.3f, 0.16f), kSteel},
                {[](float x, float y) { return y > 0.5f && InCircle(x, y, 0.5f, 0.95f, 0.38f); }, kSteel}};
    // The body comes after the ring and hides its lower part, leaving a shackle above y = 0.44.
    if (name == "Lock")
        return {{Ring(0.5f, 0.4f, 0.24f, 0.08f), kSteel},
                {Polygon({{0.22f, 0.44f}, {0.78f, 0.44f}, {0.78f, 0.9f}, {0.22f, 0.9f}}), kGold},
                {Circle(0.5f, 0.64f, 0.07f), kInk}};
    if (name == "Ranged")  // a bow and its arrow
        return {{[](float x, float y) {
                     // Keeping only x > 0.42 turns the ring into an arc on the right; at mid
                     // height it lies between x = 0.64 and 0.72.
                     return InCircle(x, y, 0.28f, 0.5f, 0.44f) && !InCircle(x, y, 0.28f, 0.5f, 0.36f) &&
                            x > 0.42f;
                 },
                 kWood},
                {Line(0.64f, 0.12f, 0.64f, 0.88f, 0.03f), kSteel},
                {Line(0.12f, 0.5f, 0.86f, 0.5f, 0.06f), kSteel},
                {Polygon({{0.92f, 0.5f}, {0.8f, 0.42f}, {0.8f, 0.58f}}), kSteel}};
    if (name == "Melee")  // a sword
        return {{Line(0.3f, 0.7f, 0.82f, 0.18f, 0.12f), kSteel},
                {Line(0.18f, 0.58f, 0.42f, 0.82f, 0.08f), kGold},
                {Line(0.14f, 0.86f, 0.3f, 0.7f, 0.09f), kWood}};
    if (name == "Cavalry")  // a horseshoe
        return {{[](float x, float y) {
                     // The ring is cut off at y = 0.72 and two legs carry it down to 0.88. Their x
                     // ranges, 0.14 to 0.3 and 0.7 to 0.86, match the ring's band at its centre
                     // height.
                     return InCircle(x, y, 0.5f, 0.45f, 0.36f) && !InCircle(x, y, 0.5f, 0.45f, 0.2f) &&
                            y < 0.72f;
                 },
                 kSteel},
                {Polygon({{0.14f, 0.45f}, {0.3f, 0.45f}, {0.3f, 0.88f}, {0.14f, 0.88f}}), kSteel},
                {Polygon({{0.7f, 0.45f}, {0.86f, 0.45f}, {0.86f, 0.88f}, {0.7f, 0.88f}}), kSteel}};
    if (name == "Heavy")  // a shield
        return {
            {Polygon({{0.16f, 0.14f}, {0.84f, 0.14f}, {0.84f, 0.5f}, {0.5f, 0.92f}, {0.16f, 0.5f}}), kSteel},
            {Polygon({{0.26f, 0.24f}, {0.74f, 0.24f}, {0.74f, 0.5f}, {0.5f, 0.8f}, {0.26f, 0.5f}}),
             {0.3f, 0.48f, 0.85f, 1}}};
    if (name == "Special") return {{Polygon(Star(0.5f, 0.54f, 0.44f, 0.18f, 5)), kGold}};
    if (name == "Epic")  // a crown
        return {{Polygon({{0.12f, 0.78f},
                          {0.12f, 0.3f},
                          {0.32f, 0.52f},
                          {0.5f, 0.2f},
                          {0.68f, 0.52f},
                          {0.88f, 0.3f},
                          {0.88f, 0.78f}}),
                 kGold},
                {Circle(0.5f, 0.62f, 0.07f), {0.85f, 0.2f, 0.3f, 1}}};
    return {};
}

}  // namespace

// Returns RGBA rows, top row first, with colour not multiplied by alpha. The result is empty for
// an unknown name or a size of 0 or less.
std::vector<unsigned char> UiIconPixels(const std::string& name, int size) {
    std::vector<Layer> layers = IconLayers(name);
    if (layers.empty() || size <= 0) return {};
    std::vector<unsigned char> px(static_cast<size_t>(size) * size * 4, 0);
    constexpr int kSamples = 4;  // per axis
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    float u = (static_cast<float>(x) + (sx + 0.5f) / kSamples) / static_cast<float>(size);
                    float v = (static_cast<float>(y) + (sy + 0.5f) / kSamples) / static_cast<float>(size);
                    // The topmost layer that covers the sample gives its colour.
                    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
                        if (it->shape(u, v)) {
                            r += it->color.r;
                            g += it->color.g;
                            b += it->color.b;
                            a += 1;
                            break;
                        }
                }
            size_t i = (static_cast<size_t>(y) * size + x) * 4;
            if (a <= 0) continue;
            // Colour is averaged over the covered samples alone, so edges do not darken: 4 hits of
            // 16 in kGold give 255, 204, 56 with alpha 64.
            px[i] = static_cast<unsigned char>(std::lround(255 * r / a));
            px[i + 1] = static_cast<unsigned char>(std::lround(255 * g / a));
            px[i + 2] = static_cast<unsigned char>(std::lround(255 * b / a));
            px[i + 3] = static_cast<unsigned char>(std::lround(255 * a / (kSamples * kSamples)));
        }
    return px;
}

// Registers each icon as UI/Icon/ plus its name. A size of 0 or less yields no pixels, so nothing
// is made and the result is 0.
int BuildUiIcons(int size, std::vector<Sprite>* madeSprites) {
    int made = 0;
    for (const char* name :
         {"Cash", "Gems", "Units", "Lock", "Ranged", "Melee", "Cavalry", "Heavy", "Special", "Epic"}) {
        std::vector<unsigned char> px = UiIconPixels(name, size);
        if (px.empty()) continue;
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Rows are size * 4 bytes, so 4-byte alignment adds no padding. Setting it here removes
        // any dependence on what earlier uploads left.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        Sprite s;
        s.name = std::string("UI/Icon/") + name;
        s.width = s.height = size;
        s.textureId = static_cast<int>(tex);
        Resources::RegisterSprite(s.name, s);
        if (madeSprites) madeSprites->push_back(s);
        ++made;
    }
    return made;
}

}  // namespace engine
