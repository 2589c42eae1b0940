/*
 * Generates the vertices and indices of the primitive shapes in code, and keeps a table of named
 * models composed of those shapes. The shapes are put together from four helpers (quad, sphere
 * band, disc, wall) that append to one mesh. The table starts with the primitive names, and
 * lookups and registrations reach it through Models(), which first reads in the art asset the game
 * has named. Table and generation counter belong to the current context; the counter rises with
 * each change, so a caller that keeps a model pointer can tell when to look it up again.
 */
#include "engine/render/meshes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/context.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/render_registry.h"
#include "engine/core/resources.h"

namespace engine {

namespace {

void AddVertex(MeshData& m, Vector3 p, Vector3 n) {
    m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z});
}
// The index the next vertex will get, so it has to be taken before a helper adds its own. Indices
// are 16 bits wide, which limits one mesh to 65536 vertices.
unsigned short Base(const MeshData& m) {
    return static_cast<unsigned short>(m.vertices.size());
}

// The corners go round the edge and are split into a, b, c and a, c, d. Their order must make (b -
// a) cross (c - b) point along n, or the face is culled; n itself does not affect the winding.
void AddQuad(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    unsigned short i = Base(m);
    AddVertex(m, a, n);
    AddVertex(m, b, n);
    AddVertex(m, c, n);
    AddVertex(m, d, n);
    m.indices.insert(m.indices.end(),
                     {i, static_cast<unsigned short>(i + 1), static_cast<unsigned short>(i + 2), i,
                      static_cast<unsigned short>(i + 2), static_cast<unsigned short>(i + 3)});
}

// Six quads with 24 vertices in all: corners are not shared, because each face needs its own
// normal for a hard edge.
MeshData Cube() {
    MeshData m;
    const float h = 0.5f;
    AddQuad(m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    AddQuad(m, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
    AddQuad(m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    AddQuad(m, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
    AddQuad(m, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
    AddQuad(m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    return m;
}

// Latitude/longitude sphere; `squashY` < 1 with `shiftY` builds capsule caps.
void AddSphereBand(MeshData& m, int rings, int segments, float latFrom, float latTo, float radius,
                   float yScale, float yShift) {
    // Each row has segments + 1 vertices, the last repeating the first at a full turn, so the
    // index arithmetic below needs no wrap-around. Six rings of ten segments make 7 * 11 = 77
    // vertices.
    unsigned short start = Base(m);
    for (int r = 0; r <= rings; ++r) {
        float lat = latFrom + (latTo - latFrom) * static_cast<float>(r) / rings;
        for (int s = 0; s <= segments; ++s) {
            float lon = 2.0f * Mathf::PI * static_cast<float>(s) / segments;
            Vector3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            // The scale and shift change the position only; the normal stays that of the round
            // sphere.
            AddVertex(m, {n.x * radius, n.y * radius * yScale + yShift, n.z * radius}, n);
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // b lies one row after a. The triangles face outwards only if latTo is above latFrom,
            // so both capsule caps are built from the lower latitude to the higher. In Sphere the
            // first pair is a = 0, b = 11.
            auto a = static_cast<unsigned short>(start + r * (segments + 1) + s);
            auto b = static_cast<unsigned short>(a + segments + 1);
            m.indices.insert(m.indices.end(),
                             {a, b, static_cast<unsigned short>(a + 1), static_cast<unsigned short>(a + 1), b,
                              static_cast<unsigned short>(b + 1)});
        }
}

MeshData Sphere() {
    MeshData m;
    AddSphereBand(m, 6, 10, -Mathf::PI / 2, Mathf::PI / 2, 0.5f, 1.0f, 0.0f);
    return m;
}

// A fan round a centre vertex. The sign of normalY also picks the side the disc can be seen from.
void AddDisc(MeshData& m, int segments, float y, float radius, float normalY) {
    unsigned short centre = Base(m);
    AddVertex(m, {0, y, 0}, {0, normalY, 0});
    for (int s = 0; s <= segments; ++s) {
        float a = 2.0f * Mathf::PI * static_cast<float>(s) / segments;
        AddVertex(m, {std::cos(a) * radius, y, std::sin(a) * radius}, {0, normalY, 0});
    }
    // Wound like every other face, the cross of its edges along its normal:
    // the scene culls back faces.
    for (int s = 0; s < segments; ++s) {
        auto a = static_cast<unsigned short>(centre + 1 + s), b = static_cast<unsigned short>(centre + 2 + s);
        // The rim runs from +x towards +z, and x cross z is -y, so the triangles face down unless
        // two corners are swapped.
        if (normalY > 0) std::swap(a, b);
        m.indices.insert(m.indices.end(), {centre, a, b});
    }
}

// A side wall between two radii (cylinder when equal, cone when the top is 0).
void AddWall(MeshData& m, int segments, float y0, float r0, float y1, float r1) {
    unsigned short start = Base(m);
    // How far the normal tilts upwards: 0 for a cylinder, 0.5 for a cone going from radius 0.5 to
    // 0 over height 1. y0 and y1 must differ, and y1 must be the upper one for the wall to face
    // outwards.
    float slope = (r0 - r1) / (y1 - y0);
    for (int s = 0; s <= segments; ++s) {
        float a = 2.0f * Mathf::PI * static_cast<float>(s) / segments;
        Vector3 n = Vector3{std::cos(a), slope, std::sin(a)}.normalized();
        // Bottom and top vertices alternate, so a is a bottom one, a + 1 the top above it and a +
        // 2 the next bottom. At a cone's tip the top vertices share a place but keep their own
        // normals.
        AddVertex(m, {std::cos(a) * r0, y0, std::sin(a) * r0}, n);
        AddVertex(m, {std::cos(a) * r1, y1, std::sin(a) * r1}, n);
    }
    for (int s = 0; s < segments; ++s) {
        auto a = static_cast<unsigned short>(start + s * 2);
        m.indices.insert(m.indices.end(),
                         {a, static_cast<unsigned short>(a + 1), static_cast<unsigned short>(a + 2),
                          static_cast<unsigned short>(a + 1), static_cast<unsigned short>(a + 3),
                          static_cast<unsigned short>(a + 2)});
    }
}

MeshData Cylinder() {
    MeshData m;
    AddWall(m, 10, -0.5f, 0.5f, 0.5f, 0.5f);
    AddDisc(m, 10, 0.5f, 0.5f, 1);
    AddDisc(m, 10, -0.5f, 0.5f, -1);
    return m;
}

// The tip has radius 0, so only the base needs a disc.
MeshData Cone() {
    MeshData m;
    AddWall(m, 10, -0.5f, 0.5f, 0.5f, 0.0f);
    AddDisc(m, 10, -0.5f, 0.5f, -1);
    return m;
}

// The wall covers y from -0.25 to 0.25. Each cap is a half sphere of radius 0.5 squashed to a
// height of 0.25 and shifted by as much, so the whole ends exactly at -0.5 and 0.5.
MeshData Capsule() {
    MeshData m;
    AddWall(m, 10, -0.25f, 0.5f, 0.25f, 0.5f);
    AddSphereBand(m, 3, 10, 0, Mathf::PI / 2, 0.5f, 0.5f, 0.25f);
    AddSphereBand(m, 3, 10, -Mathf::PI / 2, 0, 0.5f, 0.5f, -0.25f);
    return m;
}

// One quad facing up; with back faces culled it does not show from below.
MeshData Plane() {
    MeshData m;
    AddQuad(m, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
    return m;
}

MeshData Disc() {
    MeshData m;
    AddDisc(m, 20, 0, 0.5f, 1);
    return m;
}

// Coarser shapes for units far off, where a handful of pixels shows no
// curve and the software driver's vertex work is what a frame waits on.
MeshData LowSphere() {
    // Two rings of six segments give 21 vertices and 24 triangles, against 77 and 120 for the full
    // sphere.
    MeshData m;
    AddSphereBand(m, 2, 6, -Mathf::PI / 2, Mathf::PI / 2, 0.5f, 1.0f, 0.0f);
    return m;
}

// Radius and height match the full shape, so switching between the two does not change a unit's
// size.
MeshData LowCylinder() {
    MeshData m;
    AddWall(m, 6, -0.5f, 0.5f, 0.5f, 0.5f);
    AddDisc(m, 6, 0.5f, 0.5f, 1);
    AddDisc(m, 6, -0.5f, 0.5f, -1);
    return m;
}

MeshData LowCone() {
    MeshData m;
    AddWall(m, 6, -0.5f, 0.5f, 0.5f, 0.0f);
    AddDisc(m, 6, -0.5f, 0.5f, -1);
    return m;
}

MeshData LowCapsule() {
    MeshData m;
    AddWall(m, 6, -0.25f, 0.5f, 0.25f, 0.5f);
    // With a single ring each cap becomes a six-sided point that still reaches the full height.
    AddSphereBand(m, 1, 6, 0, Mathf::PI / 2, 0.5f, 0.5f, 0.25f);
    AddSphereBand(m, 1, 6, -Mathf::PI / 2, 0, 0.5f, 0.5f, -0.25f);
    return m;
}

MeshData LowDisc() {
    MeshData m;
    AddDisc(m, 6, 0, 0.5f, 1);
    return m;
}

// One-piece models for the primitive names; a game adds its own art as a JSON
// asset it names at start-up, or with RegisterPartModel.
std::map<std::string, PartModel> PrimitiveModels() {
    std::map<std::string, PartModel> all;
    for (auto [name, shape] : {std::pair<const char*, Primitive>{"cube", Primitive::Cube},
                               {"sphere", Primitive::Sphere},
                               {"cylinder", Primitive::Cylinder},
                               {"cone", Primitive::Cone},
                               {"capsule", Primitive::Capsule},
                               {"plane", Primitive::Plane},
                               {"quad", Primitive::Plane},
                               {"disc", Primitive::Disc}}) {
        // Centre zero and size one leave the shape filling the unit box. The far pieces are still
        // empty here; Models() fills them in.
        PartModelBuilder b(name);
        b.Add(shape, {}, {1, 1, 1});
        all[name] = b.model;
    }
    return all;
}

// Turns a name into the enum value at the same position in names. False means the field is there
// but is not a string or not a known name, which makes the whole piece unreadable.
template <class E, size_t N>
bool ReadName(const Json& j, const char* key, const char* const (&names)[N], E& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;  // absent: the default stays
    if (!it->is_string()) return false;
    const std::string text = it->get<std::string>();
    for (size_t i = 0; i < N; ++i)
        if (text == names[i]) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

// The order in these three lists must follow Primitive, Paint and PartRole, since ReadName casts
// the position to the enum: "cone" is at 3, which is Primitive::Cone.
const char* const kShapeNames[] = {"cube", "sphere", "cylinder", "cone", "capsule", "plane", "disc"};
const char* const kPaintNames[] = {"material", "own", "mix"};
const char* const kRoleNames[] = {"static", "legLeft",  "legRight",  "armLeft", "armRight",
                                  "head",   "wingLeft", "wingRight", "tail"};

bool ReadPiece(const Json& j, PartModelBuilder& b) {
    if (!j.is_object()) return false;
    Primitive shape = Primitive::Cube;
    Paint paint = Paint::Material;
    PartRole role = PartRole::Static;
    Vector3 centre, size = Vector3::one(), pivot, euler;
    Color color = Color::white();
    if (!ReadName(j, "shape", kShapeNames, shape) || !ReadName(j, "paint", kPaintNames, paint) ||
        !ReadName(j, "role", kRoleNames, role))
        return false;
    Read(j, "centre", centre);
    Read(j, "size", size);
    Read(j, "color", color);
    Read(j, "pivot", pivot);
    Read(j, "rotation", euler);
    b.Add(shape, centre, size, paint, color, role, pivot, euler);
    return true;
}

// A model with a piece it cannot read is left out whole (and said once), so a
// typo shows as the cube placeholder rather than a model missing a limb.
void AddAssetModels(const Json& doc, const std::string& asset, std::map<std::string, PartModel>& all) {
    auto parts = doc.find("parts");
    if (parts != doc.end() && parts->is_object())
        for (auto it = parts->begin(); it != parts->end(); ++it) {
            PartModelBuilder b(it.key());
            bool ok = it->is_array() && !it->empty();
            // After the first bad piece the rest are not read, and the half-filled builder is
            // dropped.
            if (ok)
                for (const Json& piece : *it) ok = ok && ReadPiece(piece, b);
            if (ok)
                all[it.key()] = b.model;
            else
                Debug::LogWarning(asset + ": part model \"" + it.key() + "\" is malformed; skipped");
        }
    // Aliases come after the parts so that they can name models from the same document, as well as
    // primitives and aliases already added.
    auto aliases = doc.find("aliases");
    if (aliases != doc.end() && aliases->is_object())
        for (auto it = aliases->begin(); it != aliases->end(); ++it) {
            auto base = it->is_string() ? all.find(it->get<std::string>()) : all.end();
            if (base == all.end()) {
                Debug::LogWarning(asset + ": alias \"" + it.key() + "\" names no model; skipped");
                continue;
            }
            PartModel copy = base->second;
            copy.name = it.key();
            all[it.key()] = std::move(copy);
        }
}

// The lengths of the three transformed unit axes give the size of the piece's box, however it is
// turned: size (0.5, 0.4, 0.2) gives 0.04. The shape is not considered, so a sphere counts as its
// box.
float PieceVolume(const PartPiece& p) {
    Vector3 x = p.local.MultiplyVector({1, 0, 0}), y = p.local.MultiplyVector({0, 1, 0}),
            z = p.local.MultiplyVector({0, 0, 1});
    return x.magnitude() * y.magnitude() * z.magnitude();
}

// Far away only the bulk reads: up to four pieces of at least a fifth of the
// biggest one's volume (a soldier keeps torso and legs, drops belt and arms).
void PickFarPieces(PartModel& m) {
    std::vector<const PartPiece*> order;
    for (const PartPiece& p : m.pieces) order.push_back(&p);
    // Pointers are sorted so that the pieces keep their own order; a stable sort leaves equally
    // big pieces in model order.
    std::stable_sort(order.begin(), order.end(), [](const PartPiece* a, const PartPiece* b) {
        return PieceVolume(*a) > PieceVolume(*b);
    });
    float biggest = order.empty() ? 0.0f : PieceVolume(*order.front());
    m.farPieces.clear();
    for (const PartPiece* p : order) {
        // The order is falling, so the first piece that is too small ends the search. Volumes
        // 0.10, 0.05, 0.03 and 0.01 have a limit of 0.02 and keep the first three.
        if (m.farPieces.size() >= 4 || PieceVolume(*p) < biggest * 0.2f) break;
        m.farPieces.push_back(*p);
    }
}

struct ModelTable {
    std::map<std::string, PartModel> models = PrimitiveModels();
    std::string loadedAsset;
    // Needed beside loadedAsset, because an empty asset name would otherwise look as if it had
    // been handled already.
    bool loaded = false;
};

ModelTable& Table() {
    return Context::Current().Part<ModelTable>();
}

// Bumped on every change, so holders of model pointers know to look again.
unsigned& Generation() {
    // Kept apart from ModelTable, because ResetPartModels replaces the whole table and a counter
    // inside it would start again at 0, matching numbers callers may still hold.
    struct GenerationPart {
        unsigned generation = 0;
    };
    return Context::Current().Part<GenerationPart>().generation;
}

// The table with the game's art asset read in; read again when the game names
// another asset.
std::map<std::string, PartModel>& Models() {
    ModelTable& t = Table();
    const std::string& asset = RenderRegistry::PartModelAsset();
    if (!t.loaded || t.loadedAsset != asset) {
        // Marked before the load, so a missing or malformed asset is not tried again on every
        // lookup. The document is laid over the present table: equal names are replaced, others
        // stay.
        t.loaded = true;
        t.loadedAsset = asset;
        ++Generation();
        if (!asset.empty()) {
            const Json* doc = Resources::LoadJson(asset);
            if (doc && doc->is_object()) AddAssetModels(*doc, asset, t.models);
        }
        // Models read from the asset have no far pieces until this pass, and aliases are covered
        // by it as well.
        for (auto& [name, model] : t.models) PickFarPieces(model);
    }
    return t.models;
}

}  // namespace

MeshData BuildPrimitive(Primitive p) {
    switch (p) {
        case Primitive::Cube:
            return Cube();
        case Primitive::Sphere:
            return Sphere();
        case Primitive::Cylinder:
            return Cylinder();
        case Primitive::Cone:
            return Cone();
        case Primitive::Capsule:
            return Capsule();
        case Primitive::Plane:
            return Plane();
        case Primitive::Disc:
            return Disc();
        // Count is not a shape; it and any value outside the enum end up as a cube.
        case Primitive::Count:
            break;
    }
    return Cube();
}

MeshData BuildLowPrimitive(Primitive p) {
    switch (p) {
        case Primitive::Sphere:
            return LowSphere();
        case Primitive::Cylinder:
            return LowCylinder();
        case Primitive::Cone:
            return LowCone();
        case Primitive::Capsule:
            return LowCapsule();
        case Primitive::Disc:
            return LowDisc();
        // Cube and plane have no curve to simplify, so they keep their usual mesh.
        default:
            return BuildPrimitive(p);
    }
}

PartModelBuilder::PartModelBuilder(std::string name) {
    model.name = std::move(name);
}

PartModelBuilder& PartModelBuilder::Add(Primitive shape, Vector3 centre, Vector3 size, Paint paint,
                                        Color color, PartRole role, Vector3 pivot, Vector3 euler) {
    PartPiece p;
    p.shape = shape;
    // Centre, rotation and size are packed into one matrix; PieceVolume later gets the size back
    // from it.
    p.local = Mat4::TRS(centre, Quaternion::Euler(euler), size);
    p.paint = paint;
    p.color = color;
    p.role = role;
    p.pivot = pivot;
    model.pieces.push_back(p);
    return *this;
}

bool RegisterPartModel(PartModel model) {
    if (model.name.empty() || model.pieces.empty()) return false;
    // The name is copied out because the model is moved into the table under it. Far pieces are
    // picked here, as Models() does that only when it loads.
    std::string name = model.name;
    PickFarPieces(model);
    Models()[name] = std::move(model);
    ++Generation();
    return true;
}

bool RegisterPartAlias(const std::string& alias, const std::string& existing) {
    const PartModel* base = FindPartModel(existing);
    if (!base || alias.empty()) return false;
    // A full copy, far pieces included: registering the existing name again later does not change
    // the alias.
    PartModel copy = *base;
    copy.name = alias;
    Models()[alias] = std::move(copy);
    ++Generation();
    return true;
}

void ResetPartModels() {
    // The new table is not marked as loaded, so the next lookup reads the named asset again if
    // there is one. Model pointers handed out before now dangle.
    Table() = ModelTable{};
    ++Generation();
}

unsigned PartModelGeneration() {
    // Any pending asset load has to happen first, or the number returned would be out of date by
    // the next lookup.
    Models();
    return Generation();
}

const PartModel* FindPartModel(const std::string& mesh) {
    const auto& m = Models();
    auto it = m.find(mesh);
    // Map entries do not move, so adding other names leaves this pointer valid; a reset destroys
    // the entry, and registering the same name changes the model behind it.
    return it == m.end() ? nullptr : &it->second;
}

// The names come out in the map's sorted order, primitives and aliases included.
std::vector<std::string> PartModelNames() {
    std::vector<std::string> names;
    for (const auto& [name, model] : Models()) names.push_back(name);
    return names;
}

}  // namespace engine
