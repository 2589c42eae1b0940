// Draws the 3D scene: every enabled Camera's view of the Renderers,
// LineRenderers, placement grids, pooled effects and blob shadows, with
// instanced drawing (one draw call per primitive shape), then the
// colour-grading pass of cameras that carry an enabled PostProcessVolume.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/renderer.h"
#include "engine/render/gl_device.h"
#include "engine/render/mat4.h"
#include "engine/render/meshes.h"
#include "engine/render/pose.h"

namespace engine {

class Camera;
class GameObject;

// What a quality level changes in the drawing.
struct RenderQuality {
    float resolutionScale = 1.0f;
    bool shadows = true;
    float particleScale = 1.0f;
};
// Levels 0..5 of QualitySettings: 0 draws at 60 % resolution without shadows
// and few particles, 2 at 85 % with shadows, 4 and above at full resolution.
RenderQuality QualityForLevel(int level);

struct InstanceData {
    float model[16];
    float color[4];
    float params[4];  // x: unlit
};

struct RenderStats {
    int cameras = 0;
    int renderers = 0;
    int instances = 0;
    int drawCalls = 0;
    int lineSegments = 0;
    int particles = 0;
    double gatherMicros = 0;  // CPU time walking the scene and filling instances
    double submitMicros = 0;  // CPU time uploading instances and issuing draws
};

// A view to draw: the matrices and where its pixels go.
struct ViewSetup {
    Mat4 view, proj;
    Vector3 eye;
    int x = 0, y = 0, width = 1, height = 1;  // viewport in target pixels
    Color clear{0.19f, 0.30f, 0.47f, 1};
    bool clearColor = true;
};

class SceneRenderer {
public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Needs a current GL context. False (logged) when a shader fails.
    bool Init(std::string* error);
    void Shutdown();

    // Low-level use (icons, benchmarks): collect, then draw one view.
    void BeginCollect();
    void AddInstance(Primitive shape, const Mat4& model, Color color, bool unlit = false);
    // Adds every renderer below `root` (active ones) as the scene walk would.
    void CollectTree(GameObject* root, const Mat4& parent);
    void CollectScene();
    void AddRendererModel(const std::string& mesh, const Mat4& world, const Material& material,
                          const Pose* pose, float side);
    void DrawCollected(const ViewSetup& view, bool drawGround);

    // Colour-grades `source` into the bound framebuffer's viewport.
    void Composite(GLuint sourceTexture, float u0, float v0, float u1, float v1,
                   const PostProcessVolume* grading);

    const RenderStats& stats() const { return stats_; }
    RenderQuality quality;

    static ViewSetup ViewOf(const Camera& cam, int targetW, int targetH);

private:
    struct Batch {
        std::vector<InstanceData> opaque, transparent;
    };
    struct Line {
        Vector3 a, b;
        float wa, wb;
        Color ca, cb;
    };
    struct Effect {
        int kind;
        Mat4 world;
        int seed;
        float age;
        float scale;
    };
    struct GridBox {
        Vector3 min, max;
        Color color;
    };
    struct LineVertex {
        float x, y, z, r, g, b, a;
    };

    void Visit(GameObject* obj, const Mat4& parent, const Pose* pose, int depth);
    void AddRenderer(const Renderer* r, const Mat4& world, const Pose* pose, GameObject* obj);
    void CollectGrids();
    void AddShadow(const Mat4& world);
    void EmitEffects();
    void DrawBatches(const ViewSetup& v, bool transparentPass);
    void DrawLines(const ViewSetup& v);
    const PartModel* ModelFor(const Renderer* r);
    float EffectAge(int objectId);

    GLuint meshProgram_ = 0, lineProgram_ = 0, postProgram_ = 0;
    GLint uViewProj_ = -1, uSunDir_ = -1, uSky_ = -1, uEye_ = -1, uLineViewProj_ = -1;
    GLint uPostTex_ = -1, uPostGrade_ = -1, uPostSat_ = -1, uPostContrast_ = -1, uPostTint_ = -1,
          uPostUv_ = -1;
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
        GLsizei indexCount = 0;
        size_t capacity = 0;
    };
    GpuMesh meshes_[static_cast<int>(Primitive::Count)];
    GLuint lineVao_ = 0, lineVbo_ = 0, postVao_ = 0;

    Batch batches_[static_cast<int>(Primitive::Count)];
    std::vector<Line> lines_;
    std::vector<Effect> effects_;
    std::vector<GridBox> grids_;
    std::vector<LineVertex> lineVerts_;

    struct ModelCache {
        std::string mesh;
        const PartModel* model;
    };
    std::unordered_map<const Renderer*, ModelCache> modelCache_;
    unsigned modelGeneration_ = ~0u;  // of the part models the cache points into
    std::unordered_set<std::string> unknownMeshes_;
    struct Seen {
        double since;
        int64_t frame;
    };
    std::unordered_map<int, Seen> effectSeen_;
    std::unordered_map<int, int64_t> fallen_;  // object id -> last frame seen dead
    int64_t collectFrame_ = 0;
    RenderStats stats_;
    bool initialised_ = false;
};

}  // namespace engine
