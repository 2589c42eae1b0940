#include "engine/render/scene_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <typeinfo>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/render_registry.h"
#include "engine/core/time.h"
#include "engine/physics/camera.h"
#include "engine/physics/physics.h"
#include "engine/services/animator.h"

namespace engine {

namespace {

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColor;
out vec3 vWorld;
out float vUnlit;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = mat3(m) * aNormal;
    vColor = iColor;
    vUnlit = iParams.x;
    gl_Position = uViewProj * w;
})";

const char* kMeshFs = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec3 vWorld;
in float vUnlit;
uniform vec3 uSunDir;
uniform vec3 uSky;
uniform vec3 uEye;
out vec4 fragColor;
void main() {
    vec3 col = vColor.rgb;
    if (vUnlit < 0.5) {
        float len = length(vNormal);
        vec3 n = len > 1e-6 ? vNormal / len : vec3(0.0, 1.0, 0.0);
        float sun = max(dot(n, -uSunDir), 0.0);
        float hemi = mix(0.38, 0.58, n.y * 0.5 + 0.5);
        col = col * (hemi + 0.62 * sun);
    }
    float dist = length(vWorld - uEye);
    float fog = clamp((dist - 70.0) / 230.0, 0.0, 1.0) * 0.7;
    fragColor = vec4(mix(col, uSky, fog), vColor.a);
})";

const char* kLineVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() { vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); })";

const char* kLineFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; })";

const char* kPostVs = R"(#version 330 core
uniform vec4 uUv;
out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vec2 t = p * 0.5 + 0.5;
    vUv = mix(uUv.xy, uUv.zw, t);
    gl_Position = vec4(p, 0.0, 1.0);
})";

const char* kPostFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
uniform int uGrade;
uniform float uSat;
uniform float uContrast;
uniform vec4 uTint;
out vec4 fragColor;
void main() {
    vec3 c = texture(uTex, vUv).rgb;
    if (uGrade != 0) {
        c = (c - 0.5) * uContrast + 0.5;
        float l = dot(c, vec3(0.299, 0.587, 0.114));
        c = mix(vec3(l), c, uSat) * uTint.rgb;
    }
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
})";

const Color kSky{0.62f, 0.76f, 0.9f, 1};
const Color kGround{0.37f, 0.52f, 0.3f, 1};

double NowMicros() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) /
           1000.0;
}

void Store(InstanceData& d, const Mat4& m, Color c, bool unlit) {
    std::copy(m.m, m.m + 16, d.model);
    d.color[0] = c.r;
    d.color[1] = c.g;
    d.color[2] = c.b;
    d.color[3] = c.a;
    d.params[0] = unlit ? 1.0f : 0.0f;
    d.params[1] = d.params[2] = d.params[3] = 0;
}

Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// What a component is to the renderer; decided once per type.
enum class Kind { Other, Renderer, Line, Animator };
Kind KindOf(const Component* c) {
    // A handful of component types exist; a flat list beats hashing here.
    struct Entry {
        const std::type_info* type;
        Kind kind;
    };
    static std::vector<Entry> kinds;
    const std::type_info& t = typeid(*c);
    for (const Entry& e : kinds)
        if (e.type == &t || *e.type == t) return e.kind;
    Kind k = Kind::Other;
    if (dynamic_cast<const Renderer*>(c))
        k = Kind::Renderer;
    else if (dynamic_cast<const LineRenderer*>(c))
        k = Kind::Line;
    else if (dynamic_cast<const Animator*>(c))
        k = Kind::Animator;
    kinds.push_back({&t, k});
    return k;
}

// Pooled effects drawn as particles, chosen by the renderer's mesh name.
enum EffectKind { kBlood, kExplosion, kFire, kSmoke, kFlash, kEffectCount };
int EffectKindOf(const std::string& mesh) {
    if (mesh == "blood" || mesh == "effect.blood") return kBlood;
    if (mesh == "explosion" || mesh == "effect.explosion") return kExplosion;
    if (mesh == "fire" || mesh == "firebreath" || mesh == "fire.breath" || mesh == "effect.fire")
        return kFire;
    if (mesh == "muzzle.flash" || mesh == "flash") return kFlash;
    if (mesh == "smoke" || mesh == "effect.smoke" || mesh == "dust") return kSmoke;
    return -1;
}

float Hash01(int seed, int i, int salt) {
    uint32_t h = static_cast<uint32_t>(seed) * 73856093u ^ static_cast<uint32_t>(i) * 19349663u ^
                 static_cast<uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffff) / static_cast<float>(0xffffff);
}

}  // namespace

RenderQuality QualityForLevel(int level) {
    if (level <= 0) return {0.6f, false, 0.3f};
    if (level == 1) return {0.75f, false, 0.5f};
    if (level == 2) return {0.85f, true, 0.7f};
    if (level == 3) return {1.0f, true, 0.85f};
    return {1.0f, true, 1.0f};
}

SceneRenderer::~SceneRenderer() {
    Shutdown();
}

bool SceneRenderer::Init(std::string* error) {
    meshProgram_ = BuildProgram("mesh", kMeshVs, kMeshFs);
    lineProgram_ = BuildProgram("line", kLineVs, kLineFs);
    postProgram_ = BuildProgram("post", kPostVs, kPostFs);
    if (!meshProgram_ || !lineProgram_ || !postProgram_) {
        if (error) *error = "the scene shaders do not build on this driver";
        Shutdown();
        return false;
    }
    uViewProj_ = glGetUniformLocation(meshProgram_, "uViewProj");
    uSunDir_ = glGetUniformLocation(meshProgram_, "uSunDir");
    uSky_ = glGetUniformLocation(meshProgram_, "uSky");
    uEye_ = glGetUniformLocation(meshProgram_, "uEye");
    uLineViewProj_ = glGetUniformLocation(lineProgram_, "uViewProj");
    uPostTex_ = glGetUniformLocation(postProgram_, "uTex");
    uPostGrade_ = glGetUniformLocation(postProgram_, "uGrade");
    uPostSat_ = glGetUniformLocation(postProgram_, "uSat");
    uPostContrast_ = glGetUniformLocation(postProgram_, "uContrast");
    uPostTint_ = glGetUniformLocation(postProgram_, "uTint");
    uPostUv_ = glGetUniformLocation(postProgram_, "uUv");

    for (int p = 0; p < static_cast<int>(Primitive::Count); ++p) {
        MeshData data = BuildPrimitive(static_cast<Primitive>(p));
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
        glGenBuffers(1, &g.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(unsigned short)),
                     data.indices.data(), GL_STATIC_DRAW);
        g.indexCount = static_cast<GLsizei>(data.indices.size());
        glGenBuffers(1, &g.instances);
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        for (int i = 0; i < 6; ++i) {
            GLuint loc = static_cast<GLuint>(2 + i);
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  reinterpret_cast<void*>(static_cast<size_t>(i) * 4 * sizeof(float)));
            glVertexAttribDivisor(loc, 1);
        }
        glBindVertexArray(0);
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

void SceneRenderer::Shutdown() {
    if (!initialised_ && !meshProgram_ && !lineProgram_ && !postProgram_) return;
    for (GpuMesh& g : meshes_) {
        if (g.vao) glDeleteVertexArrays(1, &g.vao);
        if (g.vbo) glDeleteBuffers(1, &g.vbo);
        if (g.ibo) glDeleteBuffers(1, &g.ibo);
        if (g.instances) glDeleteBuffers(1, &g.instances);
        g = {};
    }
    if (lineVao_) glDeleteVertexArrays(1, &lineVao_);
    if (lineVbo_) glDeleteBuffers(1, &lineVbo_);
    if (postVao_) glDeleteVertexArrays(1, &postVao_);
    lineVao_ = lineVbo_ = postVao_ = 0;
    if (meshProgram_) glDeleteProgram(meshProgram_);
    if (lineProgram_) glDeleteProgram(lineProgram_);
    if (postProgram_) glDeleteProgram(postProgram_);
    meshProgram_ = lineProgram_ = postProgram_ = 0;
    initialised_ = false;
}

ViewSetup SceneRenderer::ViewOf(const Camera& cam, int targetW, int targetH) {
    ViewSetup v;
    Transform* t = cam.transform();
    v.eye = t ? t->position() : Vector3::zero();
    v.view = Mat4::View(v.eye, t ? t->rotation() : Quaternion::identity());
    Rect r = cam.rect;
    float x0 = Mathf::Clamp01(r.x), y0 = Mathf::Clamp01(r.y);
    float x1 = Mathf::Clamp01(r.x + r.width), y1 = Mathf::Clamp01(r.y + r.height);
    v.x = static_cast<int>(x0 * static_cast<float>(targetW));
    v.y = static_cast<int>(y0 * static_cast<float>(targetH));
    v.width = std::max(1, static_cast<int>((x1 - x0) * static_cast<float>(targetW)));
    v.height = std::max(1, static_cast<int>((y1 - y0) * static_cast<float>(targetH)));
    float fov = std::isfinite(cam.fieldOfView) ? Mathf::Clamp(cam.fieldOfView, 1.0f, 170.0f) : 60.0f;
    float n = std::isfinite(cam.nearClipPlane) && cam.nearClipPlane > 0 ? cam.nearClipPlane : 0.3f;
    float f = std::isfinite(cam.farClipPlane) && cam.farClipPlane > n ? cam.farClipPlane : n + 1000.0f;
    v.proj = Mat4::Perspective(fov, static_cast<float>(v.width) / static_cast<float>(v.height), n, f);
    v.clear = cam.backgroundColor;
    return v;
}

void SceneRenderer::BeginCollect() {
    for (Batch& b : batches_) {
        b.opaque.clear();
        b.transparent.clear();
    }
    lines_.clear();
    effects_.clear();
    grids_.clear();
    stats_ = {};
    ++collectFrame_;
}

void SceneRenderer::AddInstance(Primitive shape, const Mat4& model, Color color, bool unlit) {
    Batch& b = batches_[static_cast<int>(shape)];
    auto& list = color.a < 0.999f ? b.transparent : b.opaque;
    list.emplace_back();
    Store(list.back(), model, color, unlit);
}

const PartModel* SceneRenderer::ModelFor(const Renderer* r) {
    unsigned generation = PartModelGeneration();
    if (generation != modelGeneration_) {
        modelCache_.clear();
        modelGeneration_ = generation;
    }
    auto it = modelCache_.find(r);
    if (it != modelCache_.end() && it->second.mesh == r->mesh) return it->second.model;
    const PartModel* m = FindPartModel(r->mesh);
    if (!m) {
        if (unknownMeshes_.insert(r->mesh).second)
            Debug::LogWarning("Renderer: no model named \"" + r->mesh + "\"; drawn as a cube");
        m = FindPartModel("cube");
    }
    if (modelCache_.size() > 200000) modelCache_.clear();
    modelCache_[r] = {r->mesh, m};
    return m;
}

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
    auto it = effectSeen_.find(objectId);
    // Not seen in the previous frame: a fresh spawn (pools reuse objects).
    if (it == effectSeen_.end() || it->second.frame < collectFrame_ - 1) {
        effectSeen_[objectId] = {Time::time, collectFrame_};
        return 0;
    }
    it->second.frame = collectFrame_;
    return static_cast<float>(Time::time - it->second.since);
}

void SceneRenderer::AddRenderer(const Renderer* r, const Mat4& world, const Pose* pose, GameObject* obj) {
    ++stats_.renderers;
    int effect = EffectKindOf(r->mesh);
    if (effect >= 0) {
        Vector3 s = r->size;
        effects_.push_back({effect, world * Mat4::Translate(r->offset), obj->GetInstanceID(),
                            EffectAge(obj->GetInstanceID()),
                            std::cbrt(std::max(std::fabs(s.x * s.y * s.z), 1e-3f))});
        return;
    }
    Mat4 m = world;
    if (pose) m = m * WeaponPose(r->mesh, *pose);
    m = m * Mat4::TRS(r->offset, Quaternion::identity(), r->size);
    const PartModel* model = ModelFor(r);
    float side = obj->transform->localPosition().x + r->offset.x < 0 ? -1.0f : 1.0f;
    bool unlit = r->mesh == "fireball";
    Color base = r->material.color;
    for (const PartPiece& piece : model->pieces) {
        Color col = base;
        if (piece.paint == Paint::Own)
            col = {piece.color.r, piece.color.g, piece.color.b, base.a};
        else if (piece.paint == Paint::Mix)
            col = {(base.r + piece.color.r) * 0.5f, (base.g + piece.color.g) * 0.5f,
                   (base.b + piece.color.b) * 0.5f, base.a};
        if (pose && piece.role != PartRole::Static)
            AddInstance(piece.shape, m * PosedPiece(piece, *pose, side), col, unlit);
        else
            AddInstance(piece.shape, m * piece.local, col, unlit);
    }
}

void SceneRenderer::Visit(GameObject* obj, const Mat4& parent, const Pose* pose, int depth) {
    if (!obj->activeSelf() || !obj->alive() || depth > 64) return;
    Transform* t = obj->transform;
    Mat4 world = parent * Mat4::TRS(t->localPosition(), t->localRotation(), t->localScale());

    // An animator poses everything below it; a body whose animator is gone
    // (removed after death) stays where it fell.
    Pose own;
    const auto& comps = obj->components();
    bool hasAnimator = false;
    for (const auto& c : comps) {
        if (!c->alive() || KindOf(c.get()) != Kind::Animator) continue;
        auto* a = static_cast<Animator*>(c.get());
        if (!a->enabled()) continue;
        MotionKind kind = ClassifyState(a->GetCurrentStateName(0));
        float phase = kind == MotionKind::Idle || kind == MotionKind::Walk
                          ? static_cast<float>(obj->GetInstanceID() % 97) * 0.137f
                          : 0.0f;
        own = PoseFor(kind, a->currentStateTime(), phase);
        if (kind == MotionKind::Death) fallen_[obj->GetInstanceID()] = collectFrame_;
        hasAnimator = true;
        break;
    }
    if (!hasAnimator && !fallen_.empty()) {
        auto it = fallen_.find(obj->GetInstanceID());
        if (it != fallen_.end()) {
            own = PoseFor(MotionKind::Death, 10.0f);
            it->second = collectFrame_;
            hasAnimator = true;
        }
    }
    if (hasAnimator) {
        if (quality.shadows && own.fall < 45.0f) AddShadow(world);
        world = world * RootPose(own);
        pose = &own;
    }

    for (const auto& c : comps) {
        if (!c->alive() || !c->enabled()) continue;
        Kind k = KindOf(c.get());
        if (k == Kind::Renderer) {
            AddRenderer(static_cast<Renderer*>(c.get()), world, pose, obj);
        } else if (k == Kind::Line) {
            auto* lr = static_cast<LineRenderer*>(c.get());
            int n = lr->positionCount();
            for (int i = 0; i + 1 < n; ++i) {
                float f0 = static_cast<float>(i) / static_cast<float>(n - 1);
                float f1 = static_cast<float>(i + 1) / static_cast<float>(n - 1);
                Vector3 a = lr->GetPosition(i), b = lr->GetPosition(i + 1);
                if (!lr->useWorldSpace) {
                    a = world.MultiplyPoint(a);
                    b = world.MultiplyPoint(b);
                }
                lines_.push_back({a, b, lr->startWidth + (lr->endWidth - lr->startWidth) * f0,
                                  lr->startWidth + (lr->endWidth - lr->startWidth) * f1,
                                  Lerp(lr->startColor, lr->endColor, f0),
                                  Lerp(lr->startColor, lr->endColor, f1)});
            }
        }
    }
    for (Transform* ch : t->children()) Visit(ch->gameObject, world, pose, depth + 1);
}

void SceneRenderer::CollectTree(GameObject* root, const Mat4& parent) {
    if (root) Visit(root, parent, nullptr, 0);
}

void SceneRenderer::AddShadow(const Mat4& world) {
    Vector3 p = world.translation();
    Vector3 sx = world.MultiplyVector({1, 0, 0}), sz = world.MultiplyVector({0, 0, 1});
    float r = std::clamp(std::max(sx.magnitude(), sz.magnitude()) * 0.9f, 0.3f, 6.0f);
    AddInstance(Primitive::Disc, Mat4::TRS({p.x, 0.02f, p.z}, Quaternion::identity(), {r, 1, r}),
                {0.05f, 0.07f, 0.05f, 0.35f}, true);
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
                Vector3 s = Vector3::Scale(t->lossyScale(), box->size) * 0.5f;
                b.center = t->TransformPoint(box->center);
                b.extents = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
            }
            if (b.extents.x > 500 || b.extents.z > 500) continue;
            grids_.push_back({b.min(), b.max(), grid.color});
        }
    }
    for (const GridBox& g : grids_) {
        float y = g.max.y + 0.03f;
        Vector3 c{(g.min.x + g.max.x) * 0.5f, y, (g.min.z + g.max.z) * 0.5f};
        Vector3 size{g.max.x - g.min.x, 1, g.max.z - g.min.z};
        AddInstance(Primitive::Plane, Mat4::TRS(c, Quaternion::identity(), size),
                    {g.color.r, g.color.g, g.color.b, 0.35f}, true);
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

void SceneRenderer::EmitEffects() {
    struct Look {
        int count;
        float life, speed, gravity, size;
        Color from, to;
        bool loops;
    };
    static const Look looks[kEffectCount] = {
        {24, 0.7f, 3.0f, 9.0f, 0.12f, {0.75f, 0.02f, 0.02f, 1}, {0.4f, 0.0f, 0.0f, 0}, false},
        {48, 1.1f, 5.0f, -1.0f, 0.45f, {1.0f, 0.85f, 0.3f, 1}, {0.25f, 0.22f, 0.2f, 0}, false},
        {40, 0.6f, 7.0f, -1.5f, 0.35f, {1.0f, 0.75f, 0.15f, 1}, {0.8f, 0.15f, 0.05f, 0}, true},
        {20, 1.6f, 1.2f, -0.8f, 0.5f, {0.5f, 0.5f, 0.5f, 0.8f}, {0.3f, 0.3f, 0.3f, 0}, true},
        {8, 0.12f, 4.0f, 0.0f, 0.5f, {1.0f, 0.95f, 0.6f, 1}, {1.0f, 0.6f, 0.1f, 0}, false},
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
            if (e.kind == kBlood || e.kind == kExplosion) dir.y = std::fabs(dir.y) + 0.2f;
            float speed = L.speed * (0.5f + 0.5f * Hash01(e.seed, i, 4)) * e.scale;
            Vector3 p = origin + dir * (speed * age) + Vector3{0, -0.5f * L.gravity * age * age, 0};
            if (p.y < 0.02f) p.y = 0.02f;
            float s = L.size * e.scale * (e.kind == kBlood ? 1.0f - 0.5f * u : 0.6f + 0.8f * u);
            AddInstance(Primitive::Cube,
                        Mat4::TRS(p, Quaternion::Euler(age * 200.0f, i * 37.0f, 0), {s, s, s}),
                        Lerp(L.from, L.to, u), true);
            ++stats_.particles;
        }
    }
}

void SceneRenderer::CollectScene() {
    BeginCollect();
    double t0 = NowMicros();
    for (GameObject* root : Engine::Get().RootObjects()) Visit(root, Mat4::Identity(), nullptr, 0);
    CollectGrids();
    EmitEffects();
    // Forget effects and bodies that left the scene.
    if (collectFrame_ % 120 == 0) {
        std::erase_if(effectSeen_, [&](const auto& kv) { return kv.second.frame < collectFrame_ - 2; });
        std::erase_if(fallen_, [&](const auto& kv) { return kv.second < collectFrame_ - 2; });
    }
    stats_.gatherMicros = NowMicros() - t0;
}

void SceneRenderer::DrawBatches(const ViewSetup& v, bool transparentPass) {
    Mat4 vp = v.proj * v.view;
    glUseProgram(meshProgram_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, vp.m);
    Vector3 sun = Vector3{-0.35f, -1.0f, 0.45f}.normalized();
    glUniform3f(uSunDir_, sun.x, sun.y, sun.z);
    glUniform3f(uSky_, kSky.r, kSky.g, kSky.b);
    glUniform3f(uEye_, v.eye.x, v.eye.y, v.eye.z);
    for (int p = 0; p < static_cast<int>(Primitive::Count); ++p) {
        const auto& list = transparentPass ? batches_[p].transparent : batches_[p].opaque;
        if (list.empty()) continue;
        GpuMesh& g = meshes_[p];
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        size_t bytes = list.size() * sizeof(InstanceData);
        // Orphan and refill: the driver need not wait for last frame's draw.
        if (bytes > g.capacity) {
            g.capacity = bytes * 3 / 2;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.capacity), nullptr, GL_STREAM_DRAW);
        } else {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.capacity), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.data());
        glBindVertexArray(g.vao);
        glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_SHORT, nullptr,
                                static_cast<GLsizei>(list.size()));
        stats_.instances += static_cast<int>(list.size());
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
}

void SceneRenderer::DrawLines(const ViewSetup& v) {
    if (lines_.empty()) return;
    lineVerts_.clear();
    for (const Line& l : lines_) {
        // A flat ribbon turned towards the eye.
        Vector3 dir = l.b - l.a;
        Vector3 side = Vector3::Cross(dir, v.eye - l.a);
        float m = side.magnitude();
        if (m < 1e-6f) continue;
        side = side / m;
        Vector3 a0 = l.a - side * (l.wa * 0.5f), a1 = l.a + side * (l.wa * 0.5f);
        Vector3 b0 = l.b - side * (l.wb * 0.5f), b1 = l.b + side * (l.wb * 0.5f);
        auto put = [&](Vector3 p, Color c) { lineVerts_.push_back({p.x, p.y, p.z, c.r, c.g, c.b, c.a}); };
        put(a0, l.ca);
        put(a1, l.ca);
        put(b1, l.cb);
        put(a0, l.ca);
        put(b1, l.cb);
        put(b0, l.cb);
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
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    size_t groundAt = 0;
    if (drawGround) {
        // The field the scenes stand on; their own planes draw over it.
        auto& list = batches_[static_cast<int>(Primitive::Plane)].opaque;
        groundAt = list.size();
        list.emplace_back();
        Store(list.back(), Mat4::TRS({0, -0.03f, 0}, Quaternion::identity(), {600, 1, 600}), kGround, false);
    }
    DrawBatches(v, false);
    if (drawGround) {
        auto& list = batches_[static_cast<int>(Primitive::Plane)].opaque;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(groundAt));
    }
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

void SceneRenderer::Composite(GLuint sourceTexture, float u0, float v0, float u1, float v1,
                              const PostProcessVolume* grading) {
    glUseProgram(postProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    glUniform1i(uPostTex_, 0);
    glUniform1i(uPostGrade_, grading ? 1 : 0);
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
