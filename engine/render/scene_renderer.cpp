#include "engine/render/scene_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <typeinfo>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/render_registry.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/physics/ragdoll.h"
#include "engine/physics/terrain.h"
#include "engine/render/scene_shaders.h"
#include "engine/services/animator.h"
#include "engine/view/camera.h"

namespace engine {

namespace {

// Colour of the flat ground plane that DrawCollected lays down when the ground is wanted but no
// terrain field can be drawn.
const Color kGround{0.37f, 0.52f, 0.3f, 1};

// The light of the field, in linear colour. The sun stands about 48 degrees
// high; the sky and fog colours are display colours, decoded once here.
const Vector3 kSunDir = Vector3{-0.5f, -0.75f, 0.45f}.normalized();  // the way the light travels
const Vector3 kSunColor{1.0f, 0.93f, 0.82f};
const Vector3 kSkyLight{0.34f, 0.4f, 0.5f};
const Vector3 kGroundLight{0.2f, 0.18f, 0.14f};
const Color kZenithSrgb{0.3f, 0.52f, 0.86f, 1};
const Color kHorizonSrgb{0.8f, 0.87f, 0.94f, 1};
// Placement tiles let the field show through, so units of the grid's own
// colour still stand out on it.
constexpr float kGridTileAlpha = 0.24f;
// Units nearer the eye than this get a contact patch under the sun's shadow;
// farther off it is under a pixel.
constexpr float kContactDistance = 45.0f;
// Shadows fall from casters within this distance of the eye.
constexpr float kShadowDistance = 140.0f;
// Units beyond this distance from the eye throw their shadow through the
// merged coarse mesh of their parts: at the shadow map's texel size a swinging
// limb does not show, and the shadow pass is mostly the units' vertex work.
constexpr float kShadowProxyDistance = 25.0f;

// Decodes a display colour with a plain 2.2 power curve, so 0.5 becomes about 0.22. Alpha is
// dropped, because the light uniforms take three components.
Vector3 Linear(Color c) {
    return {std::pow(c.r, 2.2f), std::pow(c.g, 2.2f), std::pow(c.b, 2.2f)};
}

// A steady clock in microseconds, with the nanosecond part kept as a fraction. One reading means
// nothing by itself; callers subtract two of them.
double NowMicros() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) /
           1000.0;
}

// Fills one instance record: 16 floats of matrix, 4 of colour, 4 of parameters. The order must
// agree with the six vec4 slots set up in UploadIndicesAndInstanceSlots. The second parameter is
// zeroed here, so Add and AddFar write the flash after this call, not before it.
void Store(InstanceData& d, const Mat4& m, Color c, bool unlit) {
    std::copy(m.m, m.m + 16, d.model);
    d.color[0] = c.r;
    d.color[1] = c.g;
    d.color[2] = c.b;
    d.color[3] = c.a;
    d.params[0] = unlit ? 1.0f : 0.0f;
    d.params[1] = d.params[2] = d.params[3] = 0;
}

// A colour as the shader's rim slot takes it: linear 8-bit channels in one float
// (exact below 2^24), plus one so that zero means no rim.
// The colour goes in linear already: no decoding per vertex.
float PackRim(Color c) {
    auto byte = [](float v) { return std::round(std::pow(std::clamp(v, 0.0f, 1.0f), 2.2f) * 255.0f); };
    return byte(c.r) * 65536.0f + byte(c.g) * 256.0f + byte(c.b) + 1.0f;
}

// The turn that takes the up axis onto `n`.
Quaternion TiltUpTo(Vector3 n) {
    Vector3 axis = Vector3::Cross(Vector3::up(), n);
    float len = axis.magnitude();
    // A normal along the up axis gives a cross product near zero, which cannot be divided into a
    // unit axis; no turn is used then.
    if (len < 1e-5f) return Quaternion::identity();
    // The cross product's length is the sine and n.y the cosine, both scaled by the length of `n`,
    // so `n` need not be a unit vector. For (1, 1, 0) both are 1 and the angle is 45 degrees.
    float angle = std::atan2(len, n.y) * Mathf::Rad2Deg;
    return Quaternion::AngleAxis(angle, axis / len);
}

// Own takes the piece's colour, Mix the average of piece and base (0.2 and 0.8 give 0.5), anything
// else the base. Alpha comes from the base in all cases, so fading a material fades the whole
// model.
Color PieceColor(const PartPiece& piece, Color base) {
    if (piece.paint == Paint::Own) return {piece.color.r, piece.color.g, piece.color.b, base.a};
    if (piece.paint == Paint::Mix)
        return {(base.r + piece.color.r) * 0.5f, (base.g + piece.color.g) * 0.5f,
                (base.b + piece.color.b) * 0.5f, base.a};
    return base;
}

// How far to lower a walker so its feet meet the ground: only small gaps,
// so fliers and machines stay where their templates put them.
float PlantHeight(const BodyShape& body) {
    if (body.legLength <= 0 || body.fourLegged) return 0;
    return body.footHeight > -0.4f && body.footHeight < 0.5f ? body.footHeight : 0.0f;
}

// `t` is not clamped; callers pass fractions from 0 to 1.
Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// What a component is to the renderer; decided once per type.
enum class Kind { Other, Renderer, Line, Animator, Ragdoll };
// The type is looked up by the object's dynamic type, so a derived component gets an entry of its
// own. `c` must point to a live object, since typeid reads through it.
Kind KindOf(const Component* c) {
    // A handful of component types exist; a flat list beats hashing here.
    struct Entry {
        const std::type_info* type;
        Kind kind;
    };
    // One table per thread: the parallel walk asks from every worker.
    thread_local std::vector<Entry> kinds;
    const std::type_info& t = typeid(*c);
    for (const Entry& e : kinds)
        if (e.type == &t || *e.type == t) return e.kind;
    // Slow path, taken once per type and thread. The first cast that succeeds wins, so a type that
    // matched two of these classes would get the earlier kind.
    Kind k = Kind::Other;
    if (dynamic_cast<const Renderer*>(c))
        k = Kind::Renderer;
    else if (dynamic_cast<const LineRenderer*>(c))
        k = Kind::Line;
    else if (dynamic_cast<const Animator*>(c))
        k = Kind::Animator;
    else if (dynamic_cast<const Ragdoll*>(c))
        k = Kind::Ragdoll;
    kinds.push_back({&t, k});
    return k;
}

// Pooled effects drawn as particles, chosen by the renderer's mesh name.
enum EffectKind { kBlood, kExplosion, kFire, kSmoke, kFlash, kDebris, kDust, kEffectCount };
// Names are matched whole, and -1 means an ordinary model. Debris and dust have no name here:
// AddRenderer and Visit add them as by-products, and a mesh called "dust" is drawn as smoke.
int EffectKindOf(const std::string& mesh) {
    if (mesh == "blood" || mesh == "effect.blood") return kBlood;
    if (mesh == "explosion" || mesh == "effect.explosion") return kExplosion;
    if (mesh == "fire" || mesh == "firebreath" || mesh == "fire.breath" || mesh == "effect.fire")
        return kFire;
    if (mesh == "muzzle.flash" || mesh == "flash") return kFlash;
    if (mesh == "smoke" || mesh == "effect.smoke" || mesh == "dust") return kSmoke;
    return -1;
}

// A repeatable random number from 0 to 1, both ends included. The same seed, particle index and
// salt give the same value in each frame, which lets EmitEffects work out a particle's path
// without storing it; the salt separates the uses within one particle.
float Hash01(int seed, int i, int salt) {
    uint32_t h = static_cast<uint32_t>(seed) * 73856093u ^ static_cast<uint32_t>(i) * 19349663u ^
                 static_cast<uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffff) / static_cast<float>(0xffffff);
}

// The index buffer of a bound vertex array and its per-instance slots (a
// model matrix and colour data, six vec4 attributes from location 2).
void UploadIndicesAndInstanceSlots(const std::vector<unsigned short>& indices, GLuint& ibo,
                                   GLsizei& indexCount, GLuint& instances) {
    // The caller's vertex array must be bound: it records both the index buffer binding and the
    // attribute pointers made below.
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned short)),
                 indices.data(), GL_STATIC_DRAW);
    indexCount = static_cast<GLsizei>(indices.size());
    glGenBuffers(1, &instances);
    // glVertexAttribPointer captures the buffer bound at this moment. SubmitList later refills the
    // same buffer object, so these pointers stay valid when its storage is replaced.
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    for (int i = 0; i < 6; ++i) {
        GLuint loc = static_cast<GLuint>(2 + i);
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(static_cast<size_t>(i) * 4 * sizeof(float)));
        // A divisor of 1 advances the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(loc, 1);
    }
    glBindVertexArray(0);
}

// Shapes with an inside nobody sees; planes and discs are seen from both sides.
bool IsClosed(Primitive p) {
    return p != Primitive::Plane && p != Primitive::Disc;
}

float Determinant3(const Mat4& m) {
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
           m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
           m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

}  // namespace

// Uses the same name list as AddRenderer, so callers agree with it on which meshes become
// particles instead of models.
bool IsEffectMesh(const std::string& mesh) {
    return EffectKindOf(mesh) >= 0;
}

// Levels at or below 0 share the lowest set and levels from 4 up the highest. The highest leaves
// out the last value, so that member keeps the default from its declaration.
RenderQuality QualityForLevel(int level) {
    if (level <= 0) return {0.6f, false, 0.3f, 0, false, 45.0f};
    if (level == 1) return {0.75f, false, 0.5f, 0, true, 80.0f};
    // The middle levels (the default is 2) keep full detail across a field
    // and draw armies beyond it coarser.
    if (level == 2) return {0.85f, true, 0.7f, 1024, true, 80.0f};
    if (level == 3) return {1.0f, true, 0.85f, 2048, true, 110.0f};
    return {1.0f, true, 1.0f, 2048, true};
}

SceneRenderer::~SceneRenderer() {
    Shutdown();
}

bool SceneRenderer::Init(std::string* error) {
    using namespace shaders;
    const std::string version = "#version 330 core\n";
    meshProgram_ = BuildProgram("mesh", kMeshVs, (version + kSkyGlsl + kMeshFs).c_str());
    depthProgram_ = BuildProgram("depth", kMeshVs, kDepthFs);
    skyProgram_ = BuildProgram("sky", kSkyVs, (version + kSkyGlsl + kSkyFs).c_str());
    lineProgram_ = BuildProgram("line", kLineVs, kLineFs);
    postProgram_ = BuildProgram("post", kPostVs, kPostFs);
    if (!meshProgram_ || !depthProgram_ || !skyProgram_ || !lineProgram_ || !postProgram_) {
        if (error) *error = "the scene shaders do not build on this driver";
        Shutdown();
        return false;
    }
    uViewProj_ = glGetUniformLocation(meshProgram_, "uViewProj");
    uEye_ = glGetUniformLocation(meshProgram_, "uEye");
    uFogDensity_ = glGetUniformLocation(meshProgram_, "uFogDensity");
    uShadows_ = glGetUniformLocation(meshProgram_, "uShadows");
    uLightViewProj_ = glGetUniformLocation(meshProgram_, "uLightViewProj");
    uShadowMap_ = glGetUniformLocation(meshProgram_, "uShadowMap");
    uShadowTexel_ = glGetUniformLocation(meshProgram_, "uShadowTexel");
    uDepthViewProj_ = glGetUniformLocation(depthProgram_, "uViewProj");
    uSkyLight_ = glGetUniformLocation(meshProgram_, "uSkyLight");
    uGroundLight_ = glGetUniformLocation(meshProgram_, "uGroundLight");
    uFogStart_ = glGetUniformLocation(meshProgram_, "uFogStart");
    uShadowBias_ = glGetUniformLocation(meshProgram_, "uShadowBias");
    meshLight_ = LightSlotsOf(meshProgram_);
    skyLight_ = LightSlotsOf(skyProgram_);
    uSkyRight_ = glGetUniformLocation(skyProgram_, "uRight");
    uSkyUp_ = glGetUniformLocation(skyProgram_, "uUp");
    uSkyForward_ = glGetUniformLocation(skyProgram_, "uForward");
    uPostSmooth_ = glGetUniformLocation(postProgram_, "uSmooth");
    uLineViewProj_ = glGetUniformLocation(lineProgram_, "uViewProj");
    uPostTex_ = glGetUniformLocation(postProgram_, "uTex");
    uPostGrade_ = glGetUniformLocation(postProgram_, "uGrade");
    uPostSat_ = glGetUniformLocation(postProgram_, "uSat");
    uPostContrast_ = glGetUniformLocation(postProgram_, "uContrast");
    uPostTint_ = glGetUniformLocation(postProgram_, "uTint");
    uPostUv_ = glGetUniformLocation(postProgram_, "uUv");

    for (int p = 0; p < kShapeLists; ++p) {
        const auto shape = static_cast<Primitive>(p % static_cast<int>(Primitive::Count));
        MeshData data =
            p < static_cast<int>(Primitive::Count) ? BuildPrimitive(shape) : BuildLowPrimitive(shape);
        GpuMesh& g = meshes_[p];
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(3 * sizeof(float)));
        UploadIndicesAndInstanceSlots(data.indices, g.ibo, g.indexCount, g.instances);
        g.closed = IsClosed(shape);
    }
    glGenVertexArrays(1, &lineVao_);
    glBindVertexArray(lineVao_);
    glGenBuffers(1, &lineVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glGenVertexArrays(1, &postVao_);
    glBindVertexArray(0);
    initialised_ = true;
    return true;
}

// May be called repeatedly: the handles are zeroed as they go, and the test below returns at once
// when nothing was built. The destructor calls it too, so the GL context must still be current
// when the renderer is destroyed after a successful Init.
void SceneRenderer::Shutdown() {
    if (!initialised_ && !meshProgram_ && !depthProgram_ && !skyProgram_ && !lineProgram_ && !postProgram_)
        return;
    ReleaseShadowMap();
    terrain_.Release();
    for (GpuMesh& g : meshes_) {
        if (g.vao) glDeleteVertexArrays(1, &g.vao);
        if (g.vbo) glDeleteBuffers(1, &g.vbo);
        if (g.ibo) glDeleteBuffers(1, &g.ibo);
        if (g.instances) glDeleteBuffers(1, &g.instances);
        // Also resets the upload record and the capacity, so a later Init does not mistake an
        // empty new buffer for a filled one.
        g = {};
    }
    // Moves the handles of uploaded far meshes into `staleFar_`, so the loop below deletes both
    // these and any still waiting from a model change.
    ForgetFarMeshes();
    for (GpuMesh& g : staleFar_) {
        if (g.vao) glDeleteVertexArrays(1, &g.vao);
        if (g.vbo) glDeleteBuffers(1, &g.vbo);
        if (g.ibo) glDeleteBuffers(1, &g.ibo);
        if (g.instances) glDeleteBuffers(1, &g.instances);
    }
    staleFar_.clear();
    if (lineVao_) glDeleteVertexArrays(1, &lineVao_);
    if (lineVbo_) glDeleteBuffers(1, &lineVbo_);
    if (postVao_) glDeleteVertexArrays(1, &postVao_);
    lineVao_ = lineVbo_ = postVao_ = 0;
    for (GLuint p : {meshProgram_, depthProgram_, skyProgram_, lineProgram_, postProgram_})
        if (p) glDeleteProgram(p);
    meshProgram_ = depthProgram_ = skyProgram_ = lineProgram_ = postProgram_ = 0;
    initialised_ = false;
}

// Turns a camera into matrices and a pixel rectangle. Unusable values fall back instead of
// reaching the projection: a field of view that is not finite becomes 60, a bad near plane 0.3,
// and a far plane not beyond the near one becomes near plus 1000. A camera without a transform
// looks from the origin.
ViewSetup SceneRenderer::ViewOf(const Camera& cam, int targetW, int targetH) {
    ViewSetup v;
    Transform* t = cam.transform();
    v.eye = t ? t->position() : Vector3::zero();
    v.view = Mat4::View(v.eye, t ? t->rotation() : Quaternion::identity());
    Rect r = cam.rect;
    // Both edges are clamped, not the width, so a rectangle that runs off the target is cut. With
    // x 0.5 and width 1, the view covers 0.5 to 1: 960 pixels of a 1920 target.
    float x0 = Mathf::Clamp01(r.x), y0 = Mathf::Clamp01(r.y);
    float x1 = Mathf::Clamp01(r.x + r.width), y1 = Mathf::Clamp01(r.y + r.height);
    v.x = static_cast<int>(x0 * static_cast<float>(targetW));
    v.y = static_cast<int>(y0 * static_cast<float>(targetH));
    // At least one pixel each way, so the aspect ratio below never divides by zero.
    v.width = std::max(1, static_cast<int>((x1 - x0) * static_cast<float>(targetW)));
    v.height = std::max(1, static_cast<int>((y1 - y0) * static_cast<float>(targetH)));
    float fov = std::isfinite(cam.fieldOfView) ? Mathf::Clamp(cam.fieldOfView, 1.0f, 170.0f) : 60.0f;
    float n = std::isfinite(cam.nearClipPlane) && cam.nearClipPlane > 0 ? cam.nearClipPlane : 0.3f;
    float f = std::isfinite(cam.farClipPlane) && cam.farClipPlane > n ? cam.farClipPlane : n + 1000.0f;
    v.proj = Mat4::Perspective(fov, static_cast<float>(v.width) / static_cast<float>(v.height), n, f);
    v.nearClip = n;
    v.farClip = f;
    v.clear = cam.backgroundColor;
    return v;
}

void SceneRenderer::BeginCollect() {
    // A changed model table is noticed before the walk, so nothing collected
    // this frame is dropped with the old meshes.
    unsigned generation = PartModelGeneration();
    // Another engine context (a replay played in the game's window, and back):
    // everything kept by pointer, id or version belongs to the one before.
    const uint64_t context = Context::Current().serial;
    if (context != contextSerial_) {
        contextSerial_ = context;
        modelGeneration_ = ~0u;
        effectSeen_.Clear();
        fallen_.Clear();
        terrain_.Release();
    }
    if (generation != modelGeneration_ || modelCache_.Size() > 200000) {
        modelCache_.Clear();
        ForgetFarMeshes();
        modelGeneration_ = generation;
    }
    if (blobModel_.pieces.empty()) {
        PartModelBuilder b("blob");
        b.Add(Primitive::Disc, {}, {1, 1, 1});
        blobModel_ = b.model;
    }
    for (GpuMesh& g : meshes_) g.uploaded = {};
    for (Batch& b : batches_) {
        b.opaque.clear();
        b.transparent.clear();
        b.unshadowed.clear();
    }
    for (FarMesh& f : farMeshes_) {
        f.gpu.uploaded = {};
        f.batch.opaque.clear();
        f.batch.transparent.clear();
        f.batch.shadowOnly.clear();
    }
    lines_.clear();
    effects_.clear();
    grids_.clear();
    stats_ = {};
    fieldOwner_ = nullptr;
    field_ = nullptr;
    ++collectFrame_;
}

// Writes straight into the shared batches, without a flash or a shadow choice. It must not run
// while slices are being walked in parallel; the walk uses Add with its own Collector.
void SceneRenderer::AddInstance(Primitive shape, const Mat4& model, Color color, bool unlit) {
    Batch& b = batches_[static_cast<int>(shape)];
    auto& list = color.a < 0.999f ? b.transparent : b.opaque;
    list.emplace_back();
    Store(list.back(), model, color, unlit);
}

void SceneRenderer::Add(Collector& c, Primitive shape, const Mat4& model, Color color, bool unlit) {
    // Only round shapes have fewer faces to give; discs stay whole (soft sprites).
    bool coarse =
        c.coarse && shape != Primitive::Cube && shape != Primitive::Plane && shape != Primitive::Disc;
    Batch& b = c.batches[static_cast<int>(shape) + (coarse ? static_cast<int>(Primitive::Count) : 0)];
    auto& list = color.a < 0.999f ? b.transparent : c.unshadowed ? b.unshadowed : b.opaque;
    list.emplace_back();
    Store(list.back(), model, color, unlit);
    list.back().params[1] = c.flash;
    list.back().params[2] = c.rim;
}

// The model table does not change during a walk (BeginCollect looks first).
const PartModel* SceneRenderer::ModelFor(Collector& c, const Renderer* r) {
    // The cached entry counts only if the mesh name still matches, which catches a renderer whose
    // mesh was changed and a new renderer at an old address.
    const PartModel* cached = modelCache_.With(r, [&](auto& map) -> const PartModel* {
        auto it = map.find(r);
        return it != map.end() && it->second.mesh == r->mesh ? it->second.model : nullptr;
    });
    if (cached) return cached;
    const PartModel* m = FindPartModel(r->mesh);
    if (!m) {
        c.unknownMeshes.push_back(r->mesh);  // said once, after the walk
        // The cube is cached under the unknown name, so the failed lookup is not repeated for this
        // renderer in later frames.
        m = FindPartModel("cube");
    }
    modelCache_.With(r, [&](auto& map) { map[r] = {r->mesh, m}; });
    return m;
}

// Adds a single model by name straight to the shared batches, without distance detail, effects or
// health bars. A null `pose` leaves the pieces at their rest placement, and an unknown name is
// drawn as a cube.
void SceneRenderer::AddRendererModel(const std::string& mesh, const Mat4& world, const Material& material,
                                     const Pose* pose, float side) {
    const PartModel* model = FindPartModel(mesh);
    if (!model) model = FindPartModel("cube");
    Color base = material.color;
    for (const PartPiece& piece : model->pieces) {
        Color c = base;
        if (piece.paint == Paint::Own)
            c = {piece.color.r, piece.color.g, piece.color.b, base.a};
        else if (piece.paint == Paint::Mix)
            c = {(base.r + piece.color.r) * 0.5f, (base.g + piece.color.g) * 0.5f,
                 (base.b + piece.color.b) * 0.5f, base.a};
        const Mat4 local = pose ? PosedPiece(piece, *pose, side) : piece.local;
        bool unlit = mesh == "fireball";
        AddInstance(piece.shape, world * local, c, unlit);
    }
}

float SceneRenderer::EffectAge(int objectId) {
    return effectSeen_.With(objectId, [&](auto& map) {
        auto it = map.find(objectId);
        // Not seen in the previous frame: a fresh spawn (pools reuse objects).
        if (it == map.end() || it->second.frame < collectFrame_ - 1) {
            map[objectId] = {Time::time(), collectFrame_};
            return 0.0f;
        }
        it->second.frame = collectFrame_;
        return static_cast<float>(Time::time() - it->second.since);
    });
}

void SceneRenderer::AddRenderer(Collector& c, const Renderer* r, const Mat4& world, const Pose* pose,
                                GameObject* obj, bool far) {
    ++c.renderers;
    int effect = EffectKindOf(r->mesh);
    if (effect >= 0) {
        Vector3 s = r->size;
        Effect e{effect, world * Mat4::Translate(r->offset), obj->GetInstanceID(),
                 EffectAge(obj->GetInstanceID()), std::cbrt(std::max(std::fabs(s.x * s.y * s.z), 1e-3f))};
        c.effects.push_back(e);
        if (effect == kExplosion) {
            // A blast throws debris and leaves a column of smoke.
            c.effects.push_back({kDebris, e.world, e.seed + 1, e.age, e.scale});
            if (e.age > 0.3f)
                c.effects.push_back({kSmoke, e.world, e.seed + 2, e.age - 0.3f, e.scale * 1.4f});
        }
        return;
    }
    const PartModel* model = ModelFor(c, r);
    // Units (posed figures) get a rim of their material's colour: the team.
    const float rimBefore = c.rim;
    if (pose && r->material.color.a >= 0.999f) c.rim = PackRim(r->material.color);
    struct RimBack {
        Collector& c;
        float was;
        ~RimBack() { c.rim = was; }
    } rimBack{c, rimBefore};
    if (far) {
        // Gear smaller than a head is lost at this distance anyway.
        if (std::fabs(r->size.x * r->size.y * r->size.z) < 0.02f) return;
        Mat4 m = world * Mat4::TRS(r->offset, Quaternion::identity(), r->size);
        bool unlit = r->mesh == "fireball";
        if (quality.mergedFar) {
            AddFar(c, model, m, r->material.color, unlit);
            return;
        }
        for (const PartPiece& piece : model->farPieces)
            Add(c, piece.shape, m * piece.local, PieceColor(piece, r->material.color), unlit);
        return;
    }
    Mat4 m = world;
    if (pose) m = m * WeaponPose(r->mesh, *pose, obj->transform->localPosition());
    m = m * Mat4::TRS(r->offset, Quaternion::identity(), r->size);
    float side = obj->transform->localPosition().x + r->offset.x < 0 ? -1.0f : 1.0f;
    // A rider keeps its legs still while its mount walks.
    Pose seated;
    if (pose && !pose->turned && (pose->legSwing != 0 || pose->legSwingRight != 0) &&
        Rides(*model, obj->transform->localPosition().y + r->offset.y, r->size.y, *pose)) {
        seated = *pose;
        seated.legSwing = seated.legSwingRight = seated.legLiftLeft = seated.legLiftRight = 0;
        pose = &seated;
    }
    bool unlit = r->mesh == "fireball";
    Color base = r->material.color;
    // The stand-in casts; the pieces drawn in the view do not.
    bool proxy = c.shadowProxy && base.a >= 0.999f;
    bool unshadowedBefore = c.unshadowed;
    if (proxy) {
        if (std::fabs(r->size.x * r->size.y * r->size.z) >= 0.02f)
            AddFar(c, model, world * Mat4::TRS(r->offset, Quaternion::identity(), r->size), base, unlit,
                   true);
        c.unshadowed = true;
    }
    for (const PartPiece& piece : model->pieces) {
        Color col = base;
        if (piece.paint == Paint::Own)
            col = {piece.color.r, piece.color.g, piece.color.b, base.a};
        else if (piece.paint == Paint::Mix)
            col = {(base.r + piece.color.r) * 0.5f, (base.g + piece.color.g) * 0.5f,
                   (base.b + piece.color.b) * 0.5f, base.a};
        if (pose && piece.role != PartRole::Static)
            Add(c, piece.shape, m * PosedPiece(piece, *pose, side, r->size), col, unlit);
        else
            Add(c, piece.shape, m * piece.local, col, unlit);
    }
    c.unshadowed = unshadowedBefore;
}

// Measures the body the first time an id is seen and keeps the result with its gait, so the
// measuring is not repeated each frame. The measuring comes before StepGait, which needs the body
// for its stride length.
float SceneRenderer::StepCycle(GameObject* obj, const Mat4& world, float* speed, BodyShape* body,
                               bool* turning) {
    int id = obj->GetInstanceID();
    return gaits_.With(id, [&](auto& map) {
        Gait& g = map[id];
        if (!g.measured) {
            g.body = MeasureBody(obj);
            g.measured = true;
        }
        *body = g.body;
        return StepGait(g, world, speed, turning);
    });
}

float SceneRenderer::StepGait(Gait& g, const Mat4& world, float* speed, bool* turning) const {
    Vector3 at = world.translation();
    Vector3 fwd = world.MultiplyVector({0, 0, 1});
    float yaw = std::atan2(fwd.x, fwd.z) * (180.0f / Mathf::PI);
    float dt = Time::deltaTime();
    *turning = false;
    if (g.frame == collectFrame_ - 1 && dt > 0) {
        Vector3 d{at.x - g.at.x, 0, at.z - g.at.z};
        float moved = d.magnitude();
        // Teleports (pool reuse, placement) are no steps.
        if (moved < 20.0f * dt + 0.5f) {
            g.speed = moved / dt;
            g.cycle += moved / StrideLength(g.body, g.speed);
        }
        if (g.speed <= 0.2f) {
            float turned = std::remainder(yaw - g.yaw, 360.0f);
            float step = TurnStep(turned, dt, g.body, g.turnOwed);
            g.cycle += step / StrideLength(g.body, TurnPace(g.body));
            *turning = step > 0;
        } else {
            g.turnOwed = 0;
        }
    } else if (g.frame != collectFrame_) {
        g.speed = 0;
    }
    g.yaw = yaw;
    g.at = at;
    g.frame = collectFrame_;
    *speed = g.speed;
    return g.cycle;
}

void SceneRenderer::Visit(Collector& c, GameObject* obj, const Mat4& parent, const Pose* pose, int depth,
                          bool far, bool lifted) {
    if (!obj->activeSelf() || !obj->alive() || depth > 64) return;
    Transform* t = obj->transform;
    Mat4 world = parent * Mat4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    if (field_ && !lifted && !fieldOwner_->worldOnSurface) {
        // The first drawn object of a branch stands on the field where it is;
        // everything below it moves with it.
        for (const auto& comp : obj->components()) {
            if (!comp->alive() || KindOf(comp.get()) == Kind::Other) continue;
            Vector3 p = world.translation();
            world = Mat4::Translate({0, field_->HeightAt(p.x, p.z), 0}) * world;
            lifted = true;
            break;
        }
    }

    // An animator poses everything below it; a body whose animator is gone
    // (removed after death) stays where it fell.
    Pose own;
    const auto& comps = obj->components();
    bool hasAnimator = false;
    // How far the feet of the legs that carry the unit stand above its
    // origin: the figure is drawn that much lower so it stands on the ground
    // (the templates' bodies stand a little above their colliders' base).
    float plant = 0;
    // A body that physics laid down is drawn where it lies.
    for (const auto& comp : comps) {
        if (!comp->alive() || KindOf(comp.get()) != Kind::Ragdoll) continue;
        auto* rd = static_cast<Ragdoll*>(comp.get());
        if (!rd->posed()) break;
        world = rd->RootWorld();
        own.turned = true;
        own.legLeftTurn = rd->legLeft;
        own.legRightTurn = rd->legRight;
        own.headTurn = rd->head;
        pose = &own;
        lifted = true;
        hasAnimator = true;
        break;
    }
    for (const auto& comp : comps) {
        if (hasAnimator) break;
        if (!comp->alive() || KindOf(comp.get()) != Kind::Animator) continue;
        auto* a = static_cast<Animator*>(comp.get());
        if (!a->enabled()) continue;
        MotionInput in;
        in.kind = ClassifyState(a->GetCurrentStateName(0));
        MotionKind& kind = in.kind;
        in.phase = kind == MotionKind::Idle || kind == MotionKind::Walk
                       ? static_cast<float>(obj->GetInstanceID() % 97) * 0.137f
                       : 0.0f;
        // The legs' pace follows the ground covered, not the clock.
        bool turning = false;
        in.cycle = StepCycle(obj, world, &in.speed, &in.body, &turning);
        in.stateTime = a->currentStateTime();
        in.blow = BlowClockOf(*a, Time::time());
        bool striking = in.blow.known() && StrikeCurve(in.blow, in.body.style) != 0;
        // A unit told to run but held in place stands: no treading the air.
        if (kind == MotionKind::Walk && in.speed <= 0.2f && !turning) kind = MotionKind::Idle;
        // A blow on its way shows even before the attack state starts.
        if (kind == MotionKind::Idle && striking) kind = MotionKind::Attack;
        // Turning on the spot between blows, the feet step round.
        if (turning && !striking && (kind == MotionKind::Idle || kind == MotionKind::Attack)) {
            kind = MotionKind::Walk;
            in.speed = TurnPace(in.body);
        }
        own = PoseFor(in);
        plant = PlantHeight(in.body);
        if (kind == MotionKind::Damage) c.flash = std::max(0.0f, 1.0f - a->currentStateTime() / 0.15f);
        if (kind == MotionKind::Walk && in.speed > 5.0f) {
            // Riders at the charge raise dust behind them.
            c.effects.push_back({kDust, world, obj->GetInstanceID(), static_cast<float>(Time::time()), 1.0f});
        }
        if (kind == MotionKind::Death) {
            int id = obj->GetInstanceID();
            fallen_.With(id, [&](auto& map) { map[id] = {collectFrame_, plant}; });
        }
        hasAnimator = true;
        break;
    }
    bool ragdolled = own.turned;
    if (!hasAnimator) {
        int id = obj->GetInstanceID();
        hasAnimator = fallen_.With(id, [&](auto& map) {
            auto it = map.find(id);
            if (it == map.end()) return false;
            it->second.frame = collectFrame_;
            plant = it->second.plant;
            return true;
        });
        if (hasAnimator) own = PoseFor(MotionKind::Death, 10.0f);
    }
    float barFraction = 0;
    Color barTint;
    bool bar = healthBars && hasAnimator && !ragdolled && own.fall <= 0 && Hurt(obj, &barFraction, &barTint);
    Vector3 barAt = world.translation();
    ListMark barCounts;
    if (bar) barCounts = InstanceCounts(c);
    bool proxyBefore = c.shadowProxy, coarseBefore = c.coarse;
    if (ragdolled) c.shadowProxy = false;
    if (hasAnimator && !ragdolled) {
        float distSq = (world.translation() - lodEye_).sqrMagnitude();
        far = distSq > lodDistanceSq_;
        c.shadowProxy = quality.shadows && quality.mergedFar && !far &&
                        distSq > kShadowProxyDistance * kShadowProxyDistance;
        c.coarse = !far && distSq > coarseDistanceSq_;
        // Blob shadows stand in for the sun's; with the sun's, a small soft
        // dark patch still grounds the feet of the units near by.
        if (own.fall < 45.0f && (!quality.shadows || distSq < kContactDistance * kContactDistance))
            AddShadow(c, world, far, quality.shadows);
        world = world * Mat4::Translate({0, -plant, 0}) * RootPose(own);
        pose = &own;
    }

    for (const auto& comp : comps) {
        if (!comp->alive() || !comp->enabled()) continue;
        Kind k = KindOf(comp.get());
        if (k == Kind::Renderer) {
            AddRenderer(c, static_cast<Renderer*>(comp.get()), world, pose, obj, far);
        } else if (k == Kind::Line) {
            auto* lr = static_cast<LineRenderer*>(comp.get());
            int n = lr->positionCount();
            for (int i = 0; i + 1 < n; ++i) {
                float f0 = static_cast<float>(i) / static_cast<float>(n - 1);
                float f1 = static_cast<float>(i + 1) / static_cast<float>(n - 1);
                Vector3 a = lr->GetPosition(i), b = lr->GetPosition(i + 1);
                if (!lr->useWorldSpace) {
                    a = world.MultiplyPoint(a);
                    b = world.MultiplyPoint(b);
                } else if (field_ && !fieldOwner_->worldOnSurface) {
                    a.y += GroundAt(a.x, a.z);
                    b.y += GroundAt(b.x, b.z);
                }
                c.lines.push_back({a, b, lr->startWidth + (lr->endWidth - lr->startWidth) * f0,
                                   lr->startWidth + (lr->endWidth - lr->startWidth) * f1,
                                   Lerp(lr->startColor, lr->endColor, f0),
                                   Lerp(lr->startColor, lr->endColor, f1)});
            }
        }
    }
    for (Transform* ch : t->children()) Visit(c, ch->gameObject, world, pose, depth + 1, far, lifted);
    if (hasAnimator) c.flash = 0;  // the unit's own flash ends with its subtree
    c.shadowProxy = proxyBefore;
    c.coarse = coarseBefore;
    if (bar)
        AddHealthBar(c, {barAt.x, std::max(TopSince(c, barCounts), barAt.y + 0.5f), barAt.z}, barFraction,
                     barTint);
}

// Compares health with the highest value seen for this object, not with a declared maximum. Seen
// first at 100 and now at 60 gives 0.6; healing to 120 raises the peak to 120. A unit at its peak,
// at zero or without a finite reading gets no bar.
bool SceneRenderer::Hurt(GameObject* obj, float* fraction, Color* tint) {
    const HealthReader& read = RenderRegistry::Health();
    float health = 0;
    if (!read || !read(*obj, &health, tint) || !std::isfinite(health)) return false;
    float most = healthPeaks_.With(obj->GetInstanceID(), [&](auto& map) {
        Peak& peak = map.try_emplace(obj->GetInstanceID(), Peak{health, collectFrame_}).first->second;
        peak.health = std::max(peak.health, health);
        peak.frame = collectFrame_;
        return peak.health;
    });
    if (!(health > 0) || health >= most) return false;
    *fraction = health / most;
    return true;
}

size_t SceneRenderer::BatchCount() const {
    return static_cast<size_t>(kShapeLists) + farMeshes_.size();
}

const SceneRenderer::Batch& SceneRenderer::BatchAt(size_t i) const {
    return i < static_cast<size_t>(kShapeLists) ? batches_[i]
                                                : farMeshes_[i - static_cast<size_t>(kShapeLists)].batch;
}

namespace {
template <class C>
size_t ListCount(const C& c) {
    return static_cast<size_t>(kShapeLists) + c.far.size();
}
template <class C>
const auto& ListAt(const C& c, size_t i) {
    return i < static_cast<size_t>(kShapeLists) ? c.batches[i]
                                                : c.far[i - static_cast<size_t>(kShapeLists)].second;
}
}  // namespace

// Three sizes per list, at 3 * i plus 0, 1 or 2; TopSince reads them with the same layout. Far
// lists are only appended during a walk, so an index noted here still means the same list later.
SceneRenderer::ListMark SceneRenderer::InstanceCounts(const Collector& c) {
    ListMark n;
    n.sizes.resize(3 * ListCount(c));
    for (size_t i = 0; i < ListCount(c); ++i) {
        n.sizes[3 * i] = ListAt(c, i).opaque.size();
        n.sizes[3 * i + 1] = ListAt(c, i).transparent.size();
        n.sizes[3 * i + 2] = ListAt(c, i).unshadowed.size();
    }
    return n;
}

// The highest point of the instances added since `counts` (a unit's own
// pieces), so the bar clears a giant as well as a dwarf.
float SceneRenderer::TopSince(const Collector& c, const ListMark& counts) {
    // Stays at this very low value when nothing was added; Visit then uses its own minimum height.
    float top = -1e9f;
    for (size_t i = 0; i < ListCount(c); ++i)
        for (size_t pass = 0; pass < 3; ++pass) {
            const auto& list = pass == 0   ? ListAt(c, i).opaque
                               : pass == 1 ? ListAt(c, i).transparent
                                           : ListAt(c, i).unshadowed;
            // Lists begun after the mark (a far model first seen) are new throughout.
            size_t from = 3 * i + pass < counts.sizes.size() ? counts.sizes[3 * i + pass] : 0;
            for (size_t k = from; k < list.size(); ++k) {
                const float* m = list[k].model;
                // Centre plus the half reach of the three axes upward.
                float reach = 0.5f * (std::fabs(m[1]) + std::fabs(m[5]) + std::fabs(m[9]));
                top = std::max(top, m[13] + reach);
            }
        }
    return top;
}

// Draws a dark frame and a coloured filling as two unlit boxes. Only the horizontal direction to
// the eye counts, so the bar stays upright; with the eye straight above there is no direction and
// it keeps the world's axes.
void SceneRenderer::AddHealthBar(Collector& c, Vector3 above, float fraction, Color tint) {
    constexpr float kWidth = 1.1f, kHeight = 0.14f;
    Vector3 at = above + Vector3{0, 0.3f, 0};
    Vector3 toEye = lodEye_ - at;
    toEye.y = 0;
    Quaternion face =
        toEye.sqrMagnitude() > 1e-6f ? Quaternion::LookRotation(toEye.normalized()) : Quaternion::identity();
    float saved = c.flash;
    // The bar is added while the unit's hit flash may still be set, and its colours must not flash
    // with it.
    c.flash = 0;
    // A bar is a mark for the player, not a thing in the field: no shadow.
    c.unshadowed = true;
    Mat4 frame = Mat4::TRS(at, face, Vector3::one());
    Add(c, Primitive::Cube, frame * Mat4::TRS({0, 0, 0}, Quaternion::identity(), {kWidth, kHeight, 0.03f}),
        {0.08f, 0.08f, 0.08f, 1}, true);
    // At a fraction of 0.5 the filling is 0.55 wide and shifted by -0.275, so it runs from -0.55,
    // the frame's edge, to the middle.
    float w = kWidth * std::clamp(fraction, 0.0f, 1.0f);
    // The filled part starts at the bar's left end (as the camera sees it), a
    // hair in front of the dark frame.
    Add(c, Primitive::Cube,
        frame *
            Mat4::TRS({(w - kWidth) * 0.5f, 0, 0.025f}, Quaternion::identity(), {w, kHeight * 0.7f, 0.03f}),
        {tint.r, tint.g, tint.b, 1}, true);
    // Plain false is enough here, because AddRenderer has put its own change back before Visit
    // adds the bar.
    c.unshadowed = false;
    c.flash = saved;
}

int SceneRenderer::FarMeshFor(const PartModel* model) {
    auto it = farIndex_.find(model);
    if (it != farIndex_.end()) return it->second;
    FarMesh f;
    f.model = model;
    const std::vector<PartPiece>& pieces = model->farPieces.empty() ? model->pieces : model->farPieces;
    auto volume = [](const PartPiece& p) {
        return p.local.MultiplyVector({1, 0, 0}).magnitude() * p.local.MultiplyVector({0, 1, 0}).magnitude() *
               p.local.MultiplyVector({0, 0, 1}).magnitude();
    };
    float biggest = 0;
    for (const PartPiece& piece : pieces) biggest = std::max(biggest, volume(piece));
    for (const PartPiece& piece : pieces) {
        // A merged far mesh keeps the pieces that make the outline (a
        // soldier's torso and legs, not its arm).
        if (volume(piece) < 0.35f * biggest) continue;
        MeshData shape = BuildLowPrimitive(piece.shape);
        // A mirrored piece turns its faces inside out; a flat one shows both sides.
        if (!IsClosed(piece.shape) || Determinant3(piece.local) < 0) f.gpu.closed = false;
        // The same colour rule as the per-piece path, kept per vertex.
        float share = piece.paint == Paint::Own ? 1.0f : piece.paint == Paint::Mix ? 0.5f : 0.0f;
        auto base = static_cast<unsigned short>(f.vertices.size());
        for (const MeshVertex& v : shape.vertices) {
            Vector3 p = piece.local.MultiplyPoint({v.px, v.py, v.pz});
            // Normals as the shader treats a piece's own matrix: the linear
            // part, renormalised there.
            Vector3 n = piece.local.MultiplyVector({v.nx, v.ny, v.nz});
            f.vertices.push_back(
                {p.x, p.y, p.z, n.x, n.y, n.z, {piece.color.r, piece.color.g, piece.color.b, share}});
        }
        for (unsigned short i : shape.indices) f.indices.push_back(static_cast<unsigned short>(base + i));
    }
    int index = static_cast<int>(farMeshes_.size());
    farMeshes_.push_back(std::move(f));
    farIndex_[model] = index;
    return index;
}

// Parks the GL handles instead of deleting them, since this runs while collecting. SubmitBatches
// or Shutdown deletes them when a context is in use.
void SceneRenderer::ForgetFarMeshes() {
    for (FarMesh& f : farMeshes_)
        if (f.gpu.vao) staleFar_.push_back(f.gpu);
    farMeshes_.clear();
    farIndex_.clear();
}

void SceneRenderer::AddFar(Collector& c, const PartModel* model, const Mat4& m, Color color, bool unlit,
                           bool shadowOnly) {
    auto [it, added] = c.farSlot.try_emplace(model, c.far.size());
    if (added) c.far.push_back({model, {}});
    Batch& b = c.far[it->second].second;
    auto& list = shadowOnly ? b.shadowOnly : color.a < 0.999f ? b.transparent : b.opaque;
    list.emplace_back();
    Store(list.back(), m, color, unlit);
    list.back().params[1] = c.flash;
    list.back().params[2] = c.rim;
}

void SceneRenderer::UploadFar(FarMesh& f) {
    GpuMesh& g = f.gpu;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(f.vertices.size() * sizeof(FarVertex)),
                 f.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FarVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(FarVertex),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    // Attribute 8 carries the piece's colour and its share against the instance colour. Locations
    // 2 to 7 belong to the instance slots. Primitive meshes leave this array off and take a
    // constant from SubmitBatches.
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(FarVertex),
                          reinterpret_cast<void*>(6 * sizeof(float)));
    UploadIndicesAndInstanceSlots(f.indices, g.ibo, g.indexCount, g.instances);
}

// Adds one tree to whatever is already collected, using the first slice and no threads. It does
// not clear the batches or choose the eye for the detail distance; it uses the values set earlier.
void SceneRenderer::CollectTree(GameObject* root, const Mat4& parent) {
    if (!root) return;
    if (slices_.empty()) slices_.resize(1);
    Collector& c = slices_[0];
    c.Clear();
    Visit(c, root, parent, nullptr, 0);
    Merge(c);
}

void SceneRenderer::Collector::Clear() {
    for (Batch& b : batches) {
        b.opaque.clear();
        b.transparent.clear();
        b.unshadowed.clear();
    }
    far.clear();
    farSlot.clear();
    lines.clear();
    effects.clear();
    unknownMeshes.clear();
    flash = 0;
    unshadowed = false;
    shadowProxy = false;
    coarse = false;
    renderers = 0;
    rim = 0;
}

namespace {
template <class T>
void Append(std::vector<T>& to, std::vector<T>& from) {
    // The swap hands the target's old, empty storage back to the collector, so both keep memory to
    // reuse. In the copying case `from` stays filled until the next Clear.
    if (to.empty())
        to.swap(from);  // the one-slice case moves nothing
    else
        to.insert(to.end(), from.begin(), from.end());
}
}  // namespace

void SceneRenderer::Merge(Collector& c) {
    for (int p = 0; p < kShapeLists; ++p) {
        Append(batches_[p].opaque, c.batches[p].opaque);
        Append(batches_[p].transparent, c.batches[p].transparent);
        Append(batches_[p].unshadowed, c.batches[p].unshadowed);
    }
    // Far meshes are made here, in walk order, so their draw order does not
    // depend on how the walk was sliced.
    for (auto& [model, batch] : c.far) {
        Batch& to = farMeshes_[static_cast<size_t>(FarMeshFor(model))].batch;
        Append(to.opaque, batch.opaque);
        Append(to.transparent, batch.transparent);
        Append(to.shadowOnly, batch.shadowOnly);
    }
    Append(lines_, c.lines);
    Append(effects_, c.effects);
    stats_.renderers += c.renderers;
    for (const std::string& mesh : c.unknownMeshes)
        if (unknownMeshes_.insert(mesh).second)
            Debug::LogWarning("Renderer: no model named \"" + mesh + "\"; drawn as a cube");
}

// Plain holders (team folders) are opened up so the walk can be shared out
// unit by unit; what they pass down is only their placement.
void SceneRenderer::GatherItems(GameObject* obj, const Mat4& parent, int depth) {
    // Builds the list of items that WalkItems shares out. An object with several children and no
    // component the renderer knows is opened, down to three levels, so two folders of 100 units
    // give 200 items and not two.
    if (!obj->activeSelf() || !obj->alive()) return;
    bool holder = depth < 3 && obj->transform->children().size() > 1;
    for (const auto& comp : obj->components())
        if (holder && comp->alive() && KindOf(comp.get()) != Kind::Other) holder = false;
    if (!holder) {
        // Stores the parent's matrix, not the object's own, because Visit applies the object's
        // transform itself. The depth goes along so that its limit counts from the root.
        items_.push_back({obj, parent, depth});
        return;
    }
    Transform* t = obj->transform;
    Mat4 world = parent * Mat4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    for (Transform* ch : t->children()) GatherItems(ch->gameObject, world, depth + 1);
}

void SceneRenderer::WalkItems() {
    size_t threads = static_cast<size_t>(std::max(1, Parallel::ThreadCount()));
    // Slices of at least a few dozen units, a few per thread for balance.
    size_t count = threads <= 1 ? 1 : std::clamp<size_t>(items_.size() / 32, 1, threads * 4);
    // Resized before the threads start, because they hold references into it. It does not shrink,
    // so the loops below go by `count` and not by its size.
    if (slices_.size() < count) slices_.resize(count);
    size_t n = items_.size();
    Parallel::For(
        count,
        [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                Collector& c = slices_[k];
                c.Clear();
                // Splits n items into nearly equal runs without gaps or overlap. With 1000 items
                // on 8 threads there are 31 slices: the first takes 0 to 31, the next 32 to 63.
                for (size_t i = n * k / count; i < n * (k + 1) / count; ++i)
                    Visit(c, items_[i].obj, items_[i].parent, nullptr, items_[i].depth);
            }
        },
        1);
    for (size_t k = 0; k < count; ++k) Merge(slices_[k]);
}

void SceneRenderer::AddShadow(Collector& c, const Mat4& world, bool far, bool contact) {
    Vector3 p = world.translation();
    Vector3 sx = world.MultiplyVector({1, 0, 0}), sz = world.MultiplyVector({0, 0, 1});
    float r = std::clamp(std::max(sx.magnitude(), sz.magnitude()) * 0.9f, 0.3f, 6.0f);
    if (contact) r *= 0.75f;
    Mat4 m = Mat4::TRS({p.x, GroundAt(p.x, p.z) + 0.02f, p.z}, Quaternion::identity(), {r, 1, r});
    const Color shade{0.05f, 0.07f, 0.05f, contact ? 0.3f : 0.45f};
    // Soft round edges: solid in the middle, fading out.
    const float core = 1.0f + (contact ? 0.0f : 0.3f);
    if (far && quality.mergedFar) {
        AddFar(c, &blobModel_, m, shade, true);
        c.far[c.farSlot[&blobModel_]].second.transparent.back().params[3] = core;
    } else {
        Add(c, Primitive::Disc, m, shade, true);
        c.batches[static_cast<int>(Primitive::Disc)].transparent.back().params[3] = core;
    }
}

void SceneRenderer::CollectGrids() {
    // Placement surfaces: active objects with a grid tag the game registered
    // and holding a box.
    for (const GridTag& grid : RenderRegistry::GridTags()) {
        for (GameObject* g : GameObject::FindGameObjectsWithTag(grid.tag)) {
            auto* box = g->GetComponent<BoxCollider>();
            if (!box || !box->enabled()) continue;
            Bounds b = box->bounds();
            if (!(b.extents.x > 0.01f && b.extents.z > 0.01f)) {
                // Not in the physics world (yet): work it out from the pose.
                Transform* t = g->transform;
                Vector3 s = Vector3::Scale(t->lossyScale(), box->size()) * 0.5f;
                b.center = t->TransformPoint(box->center());
                b.extents = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
            }
            if (b.extents.x > 500 || b.extents.z > 500) continue;
            grids_.push_back({b.min(), b.max(), grid.color});
        }
    }
    for (const GridBox& g : grids_) {
        float y = g.max.y + 0.03f;
        if (field_) {
            AddGridCells(g, y);
            continue;
        }
        Vector3 c{(g.min.x + g.max.x) * 0.5f, y, (g.min.z + g.max.z) * 0.5f};
        Vector3 size{g.max.x - g.min.x, 1, g.max.z - g.min.z};
        AddInstance(Primitive::Plane, Mat4::TRS(c, Quaternion::identity(), size),
                    {g.color.r, g.color.g, g.color.b, kGridTileAlpha}, true);
        Color lc{g.color.r * 0.6f + 0.4f, g.color.g * 0.6f + 0.4f, g.color.b * 0.6f + 0.4f, 0.85f};
        int nx = std::min(200, static_cast<int>(std::ceil(size.x)));
        int nz = std::min(200, static_cast<int>(std::ceil(size.z)));
        for (int i = 0; i <= nx; ++i) {
            float x = g.min.x + size.x * static_cast<float>(i) / static_cast<float>(std::max(nx, 1));
            lines_.push_back({{x, y + 0.01f, g.min.z}, {x, y + 0.01f, g.max.z}, 0.05f, 0.05f, lc, lc});
        }
        for (int i = 0; i <= nz; ++i) {
            float z = g.min.z + size.z * static_cast<float>(i) / static_cast<float>(std::max(nz, 1));
            lines_.push_back({{g.min.x, y + 0.01f, z}, {g.max.x, y + 0.01f, z}, 0.05f, 0.05f, lc, lc});
        }
    }
}

// A grid laid over the field: one tile per cell and lines bent over the
// ground every metre, a little above it so the hills do not swallow them.
void SceneRenderer::AddGridCells(const GridBox& g, float y) {
    Vector3 size{g.max.x - g.min.x, 1, g.max.z - g.min.z};
    int nx = std::clamp(static_cast<int>(std::ceil(size.x)), 1, 200);
    int nz = std::clamp(static_cast<int>(std::ceil(size.z)), 1, 200);
    float cx = size.x / static_cast<float>(nx), cz = size.z / static_cast<float>(nz);
    auto lift = [&](float x, float z) { return y + GroundAt(x, z); };
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            float x = g.min.x + cx * (static_cast<float>(i) + 0.5f),
                  z = g.min.z + cz * (static_cast<float>(k) + 0.5f);
            Quaternion tilt = TiltUpTo(field_->NormalAt(x, z));
            AddInstance(Primitive::Plane, Mat4::TRS({x, lift(x, z), z}, tilt, {cx, 1, cz}),
                        {g.color.r, g.color.g, g.color.b, kGridTileAlpha}, true);
        }
    Color lc{g.color.r * 0.6f + 0.4f, g.color.g * 0.6f + 0.4f, g.color.b * 0.6f + 0.4f, 0.85f};
    // A line every cell is a hatch the eye cannot count (and shimmers far
    // off): lines about every other metre, or eight or so across a big grid;
    // the tiles still show each cell.
    int stepX = std::max(nx > 4 ? 2 : 1, (nx + 4) / 8), stepZ = std::max(nz > 4 ? 2 : 1, (nz + 4) / 8);
    for (int i = 0; i <= nx; ++i) {
        if (i % stepX != 0 && i != nx) continue;
        float x = g.min.x + cx * static_cast<float>(i);
        for (int k = 0; k < nz; ++k) {
            float za = g.min.z + cz * static_cast<float>(k), zb = za + cz;
            lines_.push_back(
                {{x, lift(x, za) + 0.01f, za}, {x, lift(x, zb) + 0.01f, zb}, 0.05f, 0.05f, lc, lc});
        }
    }
    for (int k = 0; k <= nz; ++k) {
        if (k % stepZ != 0 && k != nz) continue;
        float z = g.min.z + cz * static_cast<float>(k);
        for (int i = 0; i < nx; ++i) {
            float xa = g.min.x + cx * static_cast<float>(i), xb = xa + cx;
            lines_.push_back(
                {{xa, lift(xa, z) + 0.01f, z}, {xb, lift(xb, z) + 0.01f, z}, 0.05f, 0.05f, lc, lc});
        }
    }
}

void SceneRenderer::EmitEffects() {
    struct Look {
        int count;
        float life, speed, gravity, size;
        Color from, to;
        bool loops;
        float core;  // the solid middle of a sprite, as a share of its radius
    };
    static const Look looks[kEffectCount] = {
        {24, 0.7f, 3.0f, 9.0f, 0.12f, {0.75f, 0.02f, 0.02f, 1}, {0.4f, 0.0f, 0.0f, 0}, false, 0.45f},
        // A hot white-yellow core cooling to sooty brown.
        {48, 1.1f, 5.0f, -1.0f, 0.5f, {1.0f, 0.92f, 0.6f, 1}, {0.3f, 0.26f, 0.24f, 0}, false, 0.15f},
        {40, 0.6f, 7.0f, -1.5f, 0.38f, {1.0f, 0.8f, 0.35f, 1}, {0.75f, 0.18f, 0.05f, 0}, true, 0.15f},
        {20, 1.6f, 1.2f, -0.8f, 0.6f, {0.55f, 0.55f, 0.56f, 0.7f}, {0.42f, 0.42f, 0.44f, 0}, true, 0.0f},
        {8, 0.12f, 4.0f, 0.0f, 0.5f, {1.0f, 0.97f, 0.75f, 1}, {1.0f, 0.6f, 0.1f, 0}, false, 0.2f},
        // Clods and splinters of a blast: thrown out, falling back hard.
        {18, 1.3f, 7.5f, 14.0f, 0.16f, {0.3f, 0.24f, 0.18f, 1}, {0.25f, 0.2f, 0.15f, 1}, false, 0.0f},
        // Dust kicked up under hooves and wheels: slow, low, fading.
        {6, 0.9f, 0.9f, -0.3f, 0.6f, {0.62f, 0.55f, 0.42f, 0.4f}, {0.62f, 0.55f, 0.42f, 0}, true, 0.0f},
    };
    for (const Effect& e : effects_) {
        const Look& L = looks[e.kind];
        int n = std::max(1, static_cast<int>(static_cast<float>(L.count) * quality.particleScale));
        Vector3 origin = e.world.translation();
        Vector3 fwd = e.world.MultiplyVector({0, 0, 1}).normalized();
        for (int i = 0; i < n; ++i) {
            // Looping effects stagger their particles over one lifetime.
            float age = L.loops ? std::fmod(e.age + L.life * Hash01(e.seed, i, 0), L.life) : e.age;
            if (age > L.life) continue;
            float u = age / L.life;
            Vector3 dir{Hash01(e.seed, i, 1) * 2 - 1, Hash01(e.seed, i, 2) * 2 - 1,
                        Hash01(e.seed, i, 3) * 2 - 1};
            if (e.kind == kFire || e.kind == kFlash) dir = fwd * 1.5f + dir * 0.25f;  // a cone forward
            if (e.kind == kBlood || e.kind == kExplosion || e.kind == kDebris)
                dir.y = std::fabs(dir.y) + 0.2f;
            if (e.kind == kDust) dir.y = std::fabs(dir.y) * 0.3f;
            float speed = L.speed * (0.5f + 0.5f * Hash01(e.seed, i, 4)) * e.scale;
            Vector3 p = origin + dir * (speed * age) + Vector3{0, -0.5f * L.gravity * age * age, 0};
            float floor = GroundAt(p.x, p.z) + 0.02f;
            if (p.y < floor) p.y = floor;
            bool shrinks = e.kind == kBlood || e.kind == kDebris;
            float s = L.size * e.scale * (shrinks ? 1.0f - 0.5f * u : 0.6f + 0.8f * u);
            ++stats_.particles;
            if (e.kind == kDebris) {
                // Clods are solid bits that tumble.
                AddInstance(Primitive::Cube,
                            Mat4::TRS(p, Quaternion::Euler(age * 200.0f, i * 37.0f, 0), {s, s, s}),
                            Lerp(L.from, L.to, u), true);
                continue;
            }
            // The rest are round soft sprites turned to the eye; never in the
            // opaque pass, so they blend and throw no shadow.
            Color col = Lerp(L.from, L.to, u);
            col.a = std::min(col.a, 0.97f);
            Vector3 toEye = lodEye_ - p;
            Quaternion face =
                toEye.sqrMagnitude() > 1e-6f ? TiltUpTo(toEye.normalized()) : Quaternion::identity();
            float d = s * 1.7f;  // a disc as wide as the cube looked
            AddInstance(Primitive::Disc, Mat4::TRS(p, face, {d, 1, d}), col, true);
            batches_[static_cast<int>(Primitive::Disc)].transparent.back().params[3] = 1.0f + L.core;
        }
    }
}

void SceneRenderer::CollectScene() {
    BeginCollect();
    double t0 = NowMicros();
    Camera* eye = Camera::main();
    Transform* et = eye ? eye->transform() : nullptr;
    lodEye_ = et ? et->position() : Vector3::zero();
    lodDistanceSq_ = std::isfinite(quality.lodDistance) ? quality.lodDistance * quality.lodDistance : 1e18f;
    coarseDistanceSq_ =
        std::isfinite(quality.coarseDistance) ? quality.coarseDistance * quality.coarseDistance : 1e18f;
    fieldOwner_ = TerrainField::Active();
    field_ = fieldOwner_ ? &fieldOwner_->map() : nullptr;
    if (field_ && field_->hasWater)
        AddInstance(
            Primitive::Plane,
            Mat4::TRS({0, field_->waterLevel, 0}, Quaternion::identity(), {field_->sizeX, 1, field_->sizeZ}),
            field_->waterColor, false);
    items_.clear();
    for (GameObject* root : Engine::Get().RootObjects()) GatherItems(root, Mat4::Identity(), 0);
    WalkItems();
    CollectGrids();
    EmitEffects();
    // Forget effects and bodies that left the scene.
    if (collectFrame_ % 120 == 0) {
        effectSeen_.EraseIf([&](const auto& kv) { return kv.second.frame < collectFrame_ - 2; });
        fallen_.EraseIf([&](const auto& kv) { return kv.second.frame < collectFrame_ - 2; });
        gaits_.EraseIf([&](const auto& kv) { return kv.second.frame < collectFrame_ - 2; });
        healthPeaks_.EraseIf([&](const auto& kv) { return kv.second.frame < collectFrame_ - 2; });
    }
    stats_.gatherMicros = NowMicros() - t0;
}

int SceneRenderer::collectedInstances() const {
    size_t n = 0;
    for (size_t i = 0; i < BatchCount(); ++i)
        n += BatchAt(i).opaque.size() + BatchAt(i).transparent.size() + BatchAt(i).unshadowed.size() +
             BatchAt(i).shadowOnly.size();
    return static_cast<int>(n);
}

void SceneRenderer::SetLightUniforms(const LightSlots& at) {
    auto set3 = [](GLint loc, Vector3 v) { glUniform3f(loc, v.x, v.y, v.z); };
    set3(at.sunDir, kSunDir);
    set3(at.sunColor, kSunColor);
    set3(at.zenith, Linear(kZenithSrgb));
    set3(at.horizon, Linear(kHorizonSrgb));
}

SceneRenderer::LightSlots SceneRenderer::LightSlotsOf(GLuint program) {
    // Looked up once: a query per frame would make a threaded driver wait.
    return {glGetUniformLocation(program, "uSunDir"), glGetUniformLocation(program, "uSunColor"),
            glGetUniformLocation(program, "uZenith"), glGetUniformLocation(program, "uHorizon")};
}

void SceneRenderer::DrawSky(const ViewSetup& v) {
    // The view's axes and the half extents of its image plane at distance 1.
    Vector3 right{v.view.at(0, 0), v.view.at(0, 1), v.view.at(0, 2)};
    Vector3 up{v.view.at(1, 0), v.view.at(1, 1), v.view.at(1, 2)};
    Vector3 fwd{v.view.at(2, 0), v.view.at(2, 1), v.view.at(2, 2)};
    float sx = v.proj.at(0, 0) != 0 ? 1.0f / v.proj.at(0, 0) : 1.0f;
    float sy = v.proj.at(1, 1) != 0 ? 1.0f / v.proj.at(1, 1) : 1.0f;
    right = right * sx;
    up = up * sy;
    glUseProgram(skyProgram_);
    SetLightUniforms(skyLight_);
    glUniform3f(uSkyRight_, right.x, right.y, right.z);
    glUniform3f(uSkyUp_, up.x, up.y, up.z);
    glUniform3f(uSkyForward_, fwd.x, fwd.y, fwd.z);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBindVertexArray(postVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

bool SceneRenderer::EnsureShadowMap(int size) {
    if (shadowFbo_ && shadowSize_ == size) return true;
    ReleaseShadowMap();
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    // Unsigned ints: the one type GLES 3 takes for a 24-bit depth texture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    const GLenum none = GL_NONE;  // glDrawBuffer is not in GLES 3
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) {
        Debug::LogWarning("Renderer: no shadow map on this driver; units get blob shadows");
        ReleaseShadowMap();
        shadowSize_ = -1;  // do not try again every frame
        return false;
    }
    shadowSize_ = size;
    return true;
}

void SceneRenderer::ReleaseShadowMap() {
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    shadowFbo_ = shadowTex_ = 0;
    shadowSize_ = 0;
}

Mat4 SceneRenderer::LightViewProj(const ViewSetup& v) const {
    // Corners of the part of the view that receives shadows, in the sun's frame.
    Vector3 right{v.view.at(0, 0), v.view.at(0, 1), v.view.at(0, 2)};
    Vector3 up{v.view.at(1, 0), v.view.at(1, 1), v.view.at(1, 2)};
    Vector3 fwd{v.view.at(2, 0), v.view.at(2, 1), v.view.at(2, 2)};
    // Half extents of the image plane at distance 1; multiplied by the distance `d` below, they
    // give the corners of the near and the far end of the shadowed part.
    float sx = v.proj.at(0, 0) != 0 ? 1.0f / v.proj.at(0, 0) : 1.0f;
    float sy = v.proj.at(1, 1) != 0 ? 1.0f / v.proj.at(1, 1) : 1.0f;
    // The light's view sits at the origin, since an orthographic box can lie anywhere in its
    // frame. Its depth grows along the sunlight.
    Mat4 lightView = Mat4::View(Vector3::zero(), Quaternion::LookRotation(kSunDir));
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (float d : {v.nearClip, std::min(v.farClip, kShadowDistance)})
        for (float x : {-1.0f, 1.0f})
            for (float y : {-1.0f, 1.0f}) {
                Vector3 p = lightView.MultiplyPoint(v.eye + (fwd + right * (x * sx) + up * (y * sy)) * d);
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
    // Snapped to whole texels so shadow edges do not crawl as the camera moves.
    float size = static_cast<float>(std::max(shadowSize_, 1));
    float step = std::max(hi.x - lo.x, hi.y - lo.y) / size;
    if (step > 0) {
        lo.x = std::floor(lo.x / step) * step;
        lo.y = std::floor(lo.y / step) * step;
        hi.x = std::ceil(hi.x / step) * step;
        hi.y = std::ceil(hi.y / step) * step;
    }
    // Casters up the sun's way (towers, flying units) still throw shadows in.
    return Mat4::Ortho(lo.x, hi.x, lo.y, hi.y, lo.z - 120.0f, hi.z + 5.0f) * lightView;
}

Vector2 SceneRenderer::ShadowBias(const Mat4& lightViewProj) const {
    // The ortho matrix scales metres to [-1, 1]: its diagonal gives a texel's
    // width in metres and the map's depth units per metre.
    Vector3 xRow{lightViewProj.at(0, 0), lightViewProj.at(0, 1), lightViewProj.at(0, 2)};
    float sx = xRow.magnitude();
    Vector3 zRow{lightViewProj.at(2, 0), lightViewProj.at(2, 1), lightViewProj.at(2, 2)};
    float depthPerMetre = 0.5f * zRow.magnitude();
    float texel = sx > 0 ? 2.0f / (sx * static_cast<float>(std::max(shadowSize_, 1))) : 0.0f;
    // A few centimetres in depth: enough for the map's rounding, too little
    // to lift a shadow off the feet that cast it.
    return {texel, 0.05f * depthPerMetre};
}

void SceneRenderer::DrawShadowMap(const ViewSetup& v) {
    shadowReady_ = false;
    if (!quality.shadows || quality.shadowMapSize <= 0 || shadowSize_ < 0) return;
    GLint previousFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    bool ready = EnsureShadowMap(quality.shadowMapSize);
    if (!ready) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
        return;
    }
    lightViewProj_ = LightViewProj(v);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // A small slope term only: a large one pushes a thin leg's depth far
    // enough back that the ground beside the foot reads as lit.
    glPolygonOffset(0.4f, 2.0f);
    glUseProgram(depthProgram_);
    glUniformMatrix4fv(uDepthViewProj_, 1, GL_FALSE, lightViewProj_.m);
    shadowPass_ = true;
    SubmitBatches(false);
    shadowPass_ = false;
    if (drawTerrain_) DrawTerrain();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    glViewport(v.x, v.y, v.width, v.height);
    shadowReady_ = true;
}

void SceneRenderer::DrawBatches(const ViewSetup& v, bool transparentPass) {
    Mat4 vp = v.proj * v.view;
    glUseProgram(meshProgram_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, vp.m);
    SetLightUniforms(meshLight_);
    glUniform3f(uSkyLight_, kSkyLight.x, kSkyLight.y, kSkyLight.z);
    glUniform3f(uGroundLight_, kGroundLight.x, kGroundLight.y, kGroundLight.z);
    glUniform3f(uEye_, v.eye.x, v.eye.y, v.eye.z);
    // Clear air over the battle, thick enough towards the far plane that the
    // scene is gone into the sky before it ends.
    float fogStart = 0.15f * std::max(v.farClip, 1.0f);
    glUniform1f(uFogStart_, fogStart);
    glUniform1f(uFogDensity_, 2.0f / std::max(v.farClip - fogStart, 1.0f));
    glUniform1i(uShadows_, shadowReady_ ? 1 : 0);
    glUniformMatrix4fv(uLightViewProj_, 1, GL_FALSE, lightViewProj_.m);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowReady_ ? shadowTex_ : 0);
    glUniform1i(uShadowMap_, 1);
    float texel = shadowSize_ > 0 ? 1.0f / static_cast<float>(shadowSize_) : 0.0f;
    glUniform2f(uShadowTexel_, texel, texel);
    Vector2 bias = ShadowBias(lightViewProj_);
    glUniform2f(uShadowBias_, bias.x, bias.y);
    glActiveTexture(GL_TEXTURE0);
    SubmitBatches(transparentPass);
    if (!transparentPass && drawTerrain_) DrawTerrain();
}

void SceneRenderer::DrawTerrain() {
    // The field has no instance data: plain lit ground, no rim, no sprite.
    glVertexAttrib4f(7, 0, 0, 0, 0);
    terrain_.Draw();
}

void SceneRenderer::SubmitList(GpuMesh& g, const std::vector<InstanceData>& list, bool transparentPass) {
    // Closed shapes lose their back faces before the rasteriser sees them:
    // about half the triangles of a frame. Not for see-through ones (their
    // far side shows), nor a list holding a mirrored instance, whose faces
    // wind the other way.
    bool cull = quality.cullBackFaces && g.closed && !transparentPass && !AnyMirrored(list);
    if (cull != culling_) {
        if (cull) {
            glEnable(GL_CULL_FACE);
            glFrontFace(shadowPass_ || !mirroredView_ ? GL_CW : GL_CCW);
            glCullFace(GL_BACK);
        } else
            glDisable(GL_CULL_FACE);
        culling_ = cull;
    }
    if (drawOnePerPart) {
        glBindVertexArray(g.vao);
        DrawOneByOne(g, list);
        (shadowPass_ ? stats_.shadowInstances : stats_.instances) += static_cast<int>(list.size());
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, g.instances);
    // The shadow pass already sent this frame's opaque instances.
    Uploaded now{collectFrame_, transparentPass, list.size(), list.data()};
    if (!(g.uploaded == now)) {
        size_t bytes = list.size() * sizeof(InstanceData);
        // Orphan and refill: the driver need not wait for last frame's draw.
        if (bytes > g.capacity) g.capacity = bytes * 3 / 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.capacity), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.data());
        g.uploaded = now;
    }
    glBindVertexArray(g.vao);
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(list.size()));
    // The view's count: the shadow map's copy of the same instances is apart.
    (shadowPass_ ? stats_.shadowInstances : stats_.instances) += static_cast<int>(list.size());
    ++stats_.drawCalls;
}

void SceneRenderer::DrawOneByOne(const GpuMesh& g, const std::vector<InstanceData>& list) {
    // The instance inputs as constant attributes, one draw per part: the
    // same shader, meshes and data as the instanced draw.
    for (GLuint loc = 2; loc < 8; ++loc) glDisableVertexAttribArray(loc);
    for (const InstanceData& d : list) {
        for (GLuint c = 0; c < 4; ++c) glVertexAttrib4fv(2 + c, d.model + 4 * c);
        glVertexAttrib4fv(6, d.color);
        glVertexAttrib4fv(7, d.params);
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_SHORT, nullptr);
        ++stats_.drawCalls;
    }
    for (GLuint loc = 2; loc < 8; ++loc) glEnableVertexAttribArray(loc);
}

bool SceneRenderer::AnyMirrored(const std::vector<InstanceData>& list) {
    for (const InstanceData& d : list) {
        const float* m = d.model;  // columns: x axis 0..2, y axis 4..6, z axis 8..10
        float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                    m[8] * (m[1] * m[6] - m[2] * m[5]);
        if (det < 0) return true;
    }
    return false;
}

void SceneRenderer::SubmitBatches(bool transparentPass) {
    for (GpuMesh& g : staleFar_) {
        if (g.vao) glDeleteVertexArrays(1, &g.vao);
        if (g.vbo) glDeleteBuffers(1, &g.vbo);
        if (g.ibo) glDeleteBuffers(1, &g.ibo);
        if (g.instances) glDeleteBuffers(1, &g.instances);
    }
    staleFar_.clear();
    // Primitive meshes carry no paint: the instance colour holds throughout.
    glVertexAttrib4f(8, 0, 0, 0, 0);
    for (int p = 0; p < kShapeLists; ++p) {
        const auto& list = transparentPass ? batches_[p].transparent : batches_[p].opaque;
        if (!list.empty()) SubmitList(meshes_[p], list, transparentPass);
    }
    // After the casters: a second list through the same buffer.
    if (!transparentPass && !shadowPass_)
        for (int p = 0; p < kShapeLists; ++p)
            if (!batches_[p].unshadowed.empty()) SubmitList(meshes_[p], batches_[p].unshadowed, false);
    for (FarMesh& f : farMeshes_) {
        const auto& list = transparentPass ? f.batch.transparent : f.batch.opaque;
        const bool stand = shadowPass_ && !f.batch.shadowOnly.empty();
        if (list.empty() && !stand) continue;
        if (!f.gpu.vao) UploadFar(f);
        if (!list.empty()) SubmitList(f.gpu, list, transparentPass);
        if (stand) SubmitList(f.gpu, f.batch.shadowOnly, false);
    }
    glBindVertexArray(0);
    // The field, sky and lines are drawn from either side.
    glDisable(GL_CULL_FACE);
    culling_ = false;
}

void SceneRenderer::DrawLines(const ViewSetup& v) {
    if (lines_.empty()) return;
    lineVerts_.clear();
    // A metre's width in pixels at distance 1: lines never get thinner than
    // about a pixel and a half, fading instead, so far grid lines stay whole
    // rather than breaking into dashes where they fall between pixel centres.
    float pixelAtOne = v.proj.at(1, 1) > 0 ? 2.0f / (v.proj.at(1, 1) * static_cast<float>(v.height)) : 0.0f;
    auto widen = [&](Vector3 p, float w, Color c, float* out) {
        float least = 1.5f * pixelAtOne * (p - v.eye).magnitude();
        if (w >= least || least <= 0) {
            *out = w;
            return c;
        }
        *out = least;
        c.a *= std::max(std::sqrt(w / least), 0.5f);
        return c;
    };
    for (const Line& l : lines_) {
        // A flat ribbon turned towards the eye.
        Vector3 dir = l.b - l.a;
        Vector3 side = Vector3::Cross(dir, v.eye - l.a);
        float m = side.magnitude();
        if (m < 1e-6f) continue;
        side = side / m;
        float wa = 0, wb = 0;
        Color ca = widen(l.a, l.wa, l.ca, &wa), cb = widen(l.b, l.wb, l.cb, &wb);
        Vector3 a0 = l.a - side * (wa * 0.5f), a1 = l.a + side * (wa * 0.5f);
        Vector3 b0 = l.b - side * (wb * 0.5f), b1 = l.b + side * (wb * 0.5f);
        auto put = [&](Vector3 p, Color c) { lineVerts_.push_back({p.x, p.y, p.z, c.r, c.g, c.b, c.a}); };
        put(a0, ca);
        put(a1, ca);
        put(b1, cb);
        put(a0, ca);
        put(b1, cb);
        put(b0, cb);
        ++stats_.lineSegments;
    }
    if (lineVerts_.empty()) return;
    Mat4 vp = v.proj * v.view;
    glUseProgram(lineProgram_);
    glUniformMatrix4fv(uLineViewProj_, 1, GL_FALSE, vp.m);
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineVerts_.size() * sizeof(LineVertex)),
                 lineVerts_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lineVerts_.size()));
    ++stats_.drawCalls;
    glBindVertexArray(0);
}

void SceneRenderer::DrawCollected(const ViewSetup& v, bool drawGround) {
    double t0 = NowMicros();
    glViewport(v.x, v.y, v.width, v.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(v.x, v.y, v.width, v.height);
    if (v.clearColor) {
        glClearColor(v.clear.r, v.clear.g, v.clear.b, v.clear.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    culling_ = false;
    // The world is left-handed: a face turned to the eye winds clockwise on
    // the screen, unless the projection mirrors the picture (icons are drawn
    // upside down). The sun's projection never does.
    mirroredView_ = v.proj.at(0, 0) * v.proj.at(1, 1) < 0;
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    drawTerrain_ = drawGround && fieldOwner_;
    if (drawTerrain_) terrain_.Update(fieldOwner_);
    drawTerrain_ = drawTerrain_ && terrain_.ready();
    DrawShadowMap(v);
    const bool sky = drawGround && v.clearColor;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    size_t groundAt = 0;
    // With a field drawn, its skirt is the ground out to the horizon.
    if (drawGround && drawTerrain_) drawGround = false;
    if (drawGround) {
        // The field the scenes stand on, out to where the fog has swallowed
        // it; their own planes draw over it.
        auto& list = batches_[static_cast<int>(Primitive::Plane)].opaque;
        groundAt = list.size();
        list.emplace_back();
        Store(list.back(), Mat4::TRS({0, -0.03f, 0}, Quaternion::identity(), {6000, 1, 6000}), kGround,
              false);
    }
    DrawBatches(v, false);
    if (drawGround) {
        auto& list = batches_[static_cast<int>(Primitive::Plane)].opaque;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(groundAt));
    }
    // After the opaque scene, at the far plane: only pixels nothing covers
    // pay for the sky.
    if (sky) DrawSky(v);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    DrawBatches(v, true);
    DrawLines(v);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    stats_.submitMicros += NowMicros() - t0;
}

// Draws the source texture over the currently bound framebuffer and viewport, which the caller
// sets. The four coordinates choose the part of the texture to show. A null `grading` turns colour
// grading off; edge smoothing depends on the quality setting alone.
void SceneRenderer::Composite(GLuint sourceTexture, float u0, float v0, float u1, float v1,
                              const PostProcessVolume* grading) {
    glUseProgram(postProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    glUniform1i(uPostTex_, 0);
    glUniform1i(uPostGrade_, grading ? 1 : 0);
    glUniform1i(uPostSmooth_, quality.smoothEdges ? 1 : 0);
    if (grading) {
        glUniform1f(uPostSat_, grading->saturation);
        glUniform1f(uPostContrast_, grading->contrast);
        glUniform4f(uPostTint_, grading->tint.r, grading->tint.g, grading->tint.b, grading->tint.a);
    }
    glUniform4f(uPostUv_, u0, v0, u1, v1);
    glBindVertexArray(postVao_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

}  // namespace engine
