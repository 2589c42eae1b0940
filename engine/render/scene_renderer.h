// Draws the 3D scene: every enabled Camera's view of the Renderers,
// LineRenderers, placement grids, pooled effects and blob shadows, with
// instanced drawing (one draw call per primitive shape), then the
// colour-grading pass of cameras that carry an enabled PostProcessVolume.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/renderer.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_device.h"
#include "engine/render/meshes.h"
#include "engine/render/pose.h"
#include "engine/render/sharded_map.h"
#include "engine/render/terrain_mesh.h"
#include "engine/view/mat4.h"

namespace engine {

class Camera;
class GameObject;

// What a quality level changes in the drawing.
struct RenderQuality {
    float resolutionScale = 1.0f;
    bool shadows = true;  // sun shadow map; without it units get blob shadows
    float particleScale = 1.0f;
    int shadowMapSize = 2048;
    bool smoothEdges = true;  // the edge filter of the composite
    // Units farther than this from the main camera draw their bulk only
    // (the biggest pieces, unposed, no small gear).
    float lodDistance = 1e9f;
    // Distant parts drawn as one merged coarse mesh per model (one instance
    // per part) instead of one instance per bulk piece.
    bool mergedFar = true;
    // Closed shapes drawn without their back faces.
    bool cullBackFaces = true;
    // Units farther than this draw their round pieces with fewer faces
    // (the same pieces, posed): a head a few pixels wide shows no facets.
    float coarseDistance = 30.0f;
};
// Levels 0..5 of QualitySettings: 0 draws at 60 % resolution with blob
// shadows, few particles and no edge filter, 2 at 85 % with a 1024 shadow
// map, 3 and above at full resolution with a 2048 one. Units draw coarser
// beyond 45 m at 0, 80 m at 1 and 2, 110 m at 3, never at 4 and 5.
RenderQuality QualityForLevel(int level);

// True for mesh names the renderer draws as particle effects ("blood",
// "explosion", "muzzle.flash", ...) rather than as a part model.
bool IsEffectMesh(const std::string& mesh);

// Instance lists: one per primitive, then the coarse round ones of distant units.
inline constexpr int kShapeLists = 2 * static_cast<int>(Primitive::Count);

struct InstanceData {
    float model[16];
    float color[4];
    float params[4];  // x: unlit, y: hit flash, z: packed rim colour, w: 1 + a round sprite's solid core (0:
                      // none)
};

struct RenderStats {
    int cameras = 0;
    int renderers = 0;
    int instances = 0;
    int shadowInstances = 0;  // drawn again into the sun's shadow map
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
    float nearClip = 0.3f, farClip = 1000.0f;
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
    // Instances gathered since BeginCollect (all shapes, both passes).
    int collectedInstances() const;
    // `coarse`: the fewer-faced round shapes of distant units.
    const std::vector<InstanceData>& collected(Primitive shape, bool transparent, bool coarse = false) const {
        const Batch& b =
            batches_[static_cast<int>(shape) + (coarse ? static_cast<int>(Primitive::Count) : 0)];
        return transparent ? b.transparent : b.opaque;
    }
    RenderQuality quality;
    // Bars over hurt units, from the registry's health reader (a player
    // setting; drawing only).
    bool healthBars = false;
    // Benchmarks: each instance its own draw call (same shader and data),
    // the form instancing replaces.
    bool drawOnePerPart = false;

    static ViewSetup ViewOf(const Camera& cam, int targetW, int targetH);

private:
    struct Batch {
        std::vector<InstanceData> opaque, transparent;
        // Opaque marks over the scene (health bars) that throw no shadow,
        // and near units whose shadow a coarse stand-in throws.
        std::vector<InstanceData> unshadowed;
        // Drawn into the shadow map only: those stand-ins.
        std::vector<InstanceData> shadowOnly;
    };
    // Which instance list: a primitive's, or (from Primitive::Count on) a
    // merged far mesh's.
    struct ListMark {
        std::vector<size_t> sizes;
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

    // What one slice of the scene walk adds, merged in slice order after
    // the walk so the frame is the same with one thread or many.
    struct Collector {
        Batch batches[kShapeLists];
        std::vector<std::pair<const PartModel*, Batch>> far;  // in order of first use
        std::unordered_map<const PartModel*, size_t> farSlot;
        std::vector<Line> lines;
        std::vector<Effect> effects;
        std::vector<std::string> unknownMeshes;
        float flash = 0;           // hit flash of the unit being walked, 0..1
        float rim = 0;             // packed rim colour of the renderer being added
        bool unshadowed = false;   // instances being added cast no shadow
        bool shadowProxy = false;  // the unit being walked casts through merged stand-ins
        bool coarse = false;       // the unit being walked is far enough for coarse round shapes
        int renderers = 0;
        void Clear();
    };
    // A subtree to walk, with what its parents left it.
    struct WalkItem {
        GameObject* obj;
        Mat4 parent;
        int depth;
    };
    void GatherItems(GameObject* obj, const Mat4& parent, int depth);
    void WalkItems();
    void Merge(Collector& c);
    void Add(Collector& c, Primitive shape, const Mat4& model, Color color, bool unlit);
    void Visit(Collector& c, GameObject* obj, const Mat4& parent, const Pose* pose, int depth,
               bool far = false, bool lifted = false);
    float GroundAt(float x, float z) const { return field_ ? field_->HeightAt(x, z) : 0.0f; }
    void AddGridCells(const GridBox& g, float y);
    void AddRenderer(Collector& c, const Renderer* r, const Mat4& world, const Pose* pose, GameObject* obj,
                     bool far);
    void CollectGrids();
    // A blob shadow under a unit, or with `contact` the smaller patch that
    // grounds its feet under the sun's shadow.
    void AddShadow(Collector& c, const Mat4& world, bool far, bool contact);
    bool Hurt(GameObject* obj, float* fraction, Color* tint);
    static ListMark InstanceCounts(const Collector& c);
    static float TopSince(const Collector& c, const ListMark& counts);
    const Batch& BatchAt(size_t i) const;
    size_t BatchCount() const;
    void AddHealthBar(Collector& c, Vector3 above, float fraction, Color tint);
    void EmitEffects();
    void DrawBatches(const ViewSetup& v, bool transparentPass);
    void SubmitBatches(bool transparentPass);
    void DrawLines(const ViewSetup& v);
    void DrawTerrain();
    void DrawSky(const ViewSetup& v);
    struct LightSlots {
        GLint sunDir = -1, sunColor = -1, zenith = -1, horizon = -1;
    };
    static LightSlots LightSlotsOf(GLuint program);
    static void SetLightUniforms(const LightSlots& at);
    LightSlots meshLight_, skyLight_;
    GLint uSkyLight_ = -1, uGroundLight_ = -1, uFogStart_ = -1, uShadowBias_ = -1;
    bool EnsureShadowMap(int size);
    void ReleaseShadowMap();
    Mat4 LightViewProj(const ViewSetup& v) const;
    // A shadow texel's width in metres and the depth bias in map units.
    Vector2 ShadowBias(const Mat4& lightViewProj) const;
    void DrawShadowMap(const ViewSetup& v);
    const PartModel* ModelFor(Collector& c, const Renderer* r);
    float EffectAge(int objectId);

    GLuint meshProgram_ = 0, depthProgram_ = 0, skyProgram_ = 0, lineProgram_ = 0, postProgram_ = 0;
    GLint uViewProj_ = -1, uEye_ = -1, uLineViewProj_ = -1, uFogDensity_ = -1, uShadows_ = -1,
          uLightViewProj_ = -1, uShadowMap_ = -1, uShadowTexel_ = -1, uDepthViewProj_ = -1;
    GLint uSkyRight_ = -1, uSkyUp_ = -1, uSkyForward_ = -1, uPostSmooth_ = -1;
    GLuint shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    bool shadowReady_ = false;  // the map holds this view's casters
    Mat4 lightViewProj_;
    GLint uPostTex_ = -1, uPostGrade_ = -1, uPostSat_ = -1, uPostContrast_ = -1, uPostTint_ = -1,
          uPostUv_ = -1;
    // What an instance buffer holds, so a second pass over the same list
    // (shadow map, then view) sends it once.
    struct Uploaded {
        int64_t frame = -1;
        bool transparent = false;
        size_t count = 0;
        const void* data = nullptr;
        bool operator==(const Uploaded&) const = default;
    };
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
        GLsizei indexCount = 0;
        size_t capacity = 0;
        Uploaded uploaded;
        bool closed = true;  // back faces may be culled
    };
    GpuMesh meshes_[kShapeLists];
    // A distant part: the model's bulk pieces merged into one coarse mesh
    // coloured per vertex, so a far unit costs a draw's worth of instances
    // per part instead of one per piece. Built on the CPU during the walk,
    // sent to GL at the first draw.
    struct FarVertex {
        float px, py, pz, nx, ny, nz;
        float paint[4];  // own colour and how much of it over the material's
    };
    struct FarMesh {
        const PartModel* model = nullptr;
        std::vector<FarVertex> vertices;
        std::vector<unsigned short> indices;
        GpuMesh gpu;
        Batch batch;
    };
    std::vector<FarMesh> farMeshes_;
    std::unordered_map<const PartModel*, int> farIndex_;
    std::vector<GpuMesh> staleFar_;  // buffers of a replaced model table, freed at the next draw
    PartModel blobModel_;            // the blob shadow of a distant unit
    int FarMeshFor(const PartModel* model);
    void ForgetFarMeshes();
    void AddFar(Collector& c, const PartModel* model, const Mat4& m, Color color, bool unlit,
                bool shadowOnly = false);
    void UploadFar(FarMesh& f);
    void SubmitList(GpuMesh& g, const std::vector<InstanceData>& list, bool transparentPass);
    void DrawOneByOne(const GpuMesh& g, const std::vector<InstanceData>& list);
    static bool AnyMirrored(const std::vector<InstanceData>& list);
    bool culling_ = false;
    bool mirroredView_ = false;  // this view's projection flips the picture
    GLuint lineVao_ = 0, lineVbo_ = 0, postVao_ = 0;

    Batch batches_[kShapeLists];
    std::vector<Line> lines_;
    std::vector<Effect> effects_;
    std::vector<GridBox> grids_;
    std::vector<LineVertex> lineVerts_;

    struct ModelCache {
        std::string mesh;
        const PartModel* model;
    };
    ShardedMap<const Renderer*, ModelCache> modelCache_;
    unsigned modelGeneration_ = ~0u;  // of the part models the cache points into
    uint64_t contextSerial_ = 0;      // the engine context the caches above belong to
    std::unordered_set<std::string> unknownMeshes_;
    struct Seen {
        double since;
        int64_t frame;
    };
    ShardedMap<int, Seen> effectSeen_;
    struct Fallen {
        int64_t frame;  // last seen dead
        float plant;    // how far its figure was lowered onto its feet
    };
    ShardedMap<int, Fallen> fallen_;
    int64_t collectFrame_ = 0;
    // The field of this frame's scene walk (null: the level plane).
    const TerrainField* fieldOwner_ = nullptr;
    const HeightMap* field_ = nullptr;
    TerrainMesh terrain_;
    bool drawTerrain_ = false;
    bool shadowPass_ = false;
    Vector3 lodEye_;
    std::vector<WalkItem> items_;
    std::vector<Collector> slices_;
    // Where each animated unit was last frame and how far along its stride
    // cycle it is, so legs keep pace with the ground it covers.
    struct Gait {
        Vector3 at;
        float cycle = 0, speed = 0;
        int64_t frame = 0;
        bool measured = false;
        BodyShape body;
        float yaw = 0, turnOwed = 0;
    };
    ShardedMap<int, Gait> gaits_;
    // The most health each unit was seen with: its start, for "hurt".
    struct Peak {
        float health;
        int64_t frame;
    };
    ShardedMap<int, Peak> healthPeaks_;
    float StepCycle(GameObject* obj, const Mat4& world, float* speed, BodyShape* body, bool* turning);
    float StepGait(Gait& g, const Mat4& world, float* speed, bool* turning) const;
    float lodDistanceSq_ = 1e18f, coarseDistanceSq_ = 1e18f;
    RenderStats stats_;
    bool initialised_ = false;
};

}  // namespace engine
