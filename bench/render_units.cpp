// Frame time of the battle renderer with 2,000 animated units (body, head and
// weapon each) under whatever GL the machine has (llvmpipe in CI, offscreen),
// per quality level: the present look (sky, fog, sun shadow map or blob
// shadows, edge filter, distant units drawn with fewer parts and coarser round
// pieces, back faces culled) against the look of commit a5eb6b7 at the same
// level (flat background, blob shadows, no filter, every part and every face
// of it at every distance) and against the present look with distant
// units drawn piece by piece ("piece"), the forms taking turns. It prints frames
// per second and the CPU cost per unit of walking the scene and filling
// instances, with median, mean and p95, and the ratio after / before. Last
// come instanced drawing against one draw call per part, with a flat shader
// and then like for like (same shader, data and passes).
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/renderer.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/physics/ragdoll.h"
#include "engine/physics/terrain.h"
#include "engine/render/png.h"
#include "engine/render/window_frontend.h"
#include "engine/services/services.h"
#include "engine/view/camera.h"
#include "game/session/game_constants.h"

using namespace engine;

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<GameObject*> gUnits;

void BuildArmy(int units) {
    // The units stand on a field with hills, as in the campaign.
    GameObject* ground = CreateGameObject("Ground");
    if (!ground->AddComponent<TerrainField>()->Load("Fields/Hills"))
        std::printf("render_units: no field asset; drawing on the plane\n");
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform->SetPosition({0, 45, -60});
    cam->transform->LookAt(Vector3{0, 0, 5});
    cam->AddComponent<Camera>();
    int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(units))));
    for (int i = 0; i < units; ++i) {
        bool teamA = i % 2 == 0;
        GameObject* u = CreateGameObject("Unit");
        u->transform->SetPosition({static_cast<float>(i % side - side / 2) * 1.6f, 0,
                                   static_cast<float>(i / side - side / 2) * 1.6f});
        u->transform->SetRotation(Quaternion::Euler(0, teamA ? 0.0f : 180.0f, 0));
        auto* body = u->AddComponent<SkinnedMeshRenderer>();
        body->mesh = "soldier.body";
        body->size = {0.8f, 1.8f, 0.6f};
        body->offset = {0, 0.9f, 0};
        body->material.color = teamA ? Color{0.15f, 0.35f, 0.95f, 1} : Color{0.92f, 0.18f, 0.15f, 1};
        auto* head = u->AddComponent<SkinnedMeshRenderer>();
        head->mesh = "soldier.head";
        head->size = {0.4f, 0.4f, 0.4f};
        head->offset = {0, 2.0f, 0};
        head->material = body->material;
        GameObject* w = CreateGameObject("Sword", u->transform);
        w->transform->SetLocalPosition({0.45f, 1.0f, 0.2f});
        w->AddComponent<MeshRenderer>()->mesh = "sword";
        w->GetComponent<MeshRenderer>()->size = {0.1f, 1.0f, 0.1f};
        auto* anim = u->AddComponent<Animator>();
        anim->Play(i % 3 == 0 ? "Attack" : "Run");
        gUnits.push_back(u);
    }
}

// One draw call per part with its matrix as a uniform: what the instanced
// path replaces.
struct Baseline {
    GLuint program = 0, vao = 0, vbo = 0;
    GLint uMvp = -1, uColor = -1;
    bool Init() {
        const char* vs =
            "#version 330 core\nlayout(location=0) in vec3 p; uniform mat4 uMvp;"
            "void main(){ gl_Position = uMvp * vec4(p,1); }";
        const char* fs = "#version 330 core\nuniform vec4 uColor; out vec4 o; void main(){ o = uColor; }";
        program = BuildProgram("baseline", vs, fs);
        if (!program) return false;
        uMvp = glGetUniformLocation(program, "uMvp");
        uColor = glGetUniformLocation(program, "uColor");
        MeshData cube = BuildPrimitive(Primitive::Cube);
        std::vector<float> tris;
        for (unsigned short i : cube.indices)
            tris.insert(tris.end(), {cube.vertices[i].px, cube.vertices[i].py, cube.vertices[i].pz});
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(tris.size() * sizeof(float)), tris.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        glBindVertexArray(0);
        return true;
    }
    // Walks the same scene the same way and issues a draw per part piece.
    int Draw(const Mat4& viewProj) {
        glUseProgram(program);
        glBindVertexArray(vao);
        int calls = 0;
        for (GameObject* root : Engine::Get().RootObjects())
            calls += DrawTree(root, Mat4::Identity(), viewProj);
        glBindVertexArray(0);
        return calls;
    }
    int DrawTree(GameObject* g, const Mat4& parent, const Mat4& vp) {
        Transform* t = g->transform;
        Mat4 world = parent * Mat4::TRS(t->localPosition(), t->localRotation(), t->localScale());
        int calls = 0;
        for (Renderer* r : g->GetComponents<Renderer>()) {
            const PartModel* m = FindPartModel(r->mesh);
            if (!m) continue;
            Mat4 rm = world * Mat4::TRS(r->offset, Quaternion::identity(), r->size);
            for (const PartPiece& p : m->pieces) {
                Mat4 mvp = vp * rm * p.local;
                glUniformMatrix4fv(uMvp, 1, GL_FALSE, mvp.m);
                glUniform4f(uColor, r->material.color.r, r->material.color.g, r->material.color.b, 1);
                glDrawArrays(GL_TRIANGLES, 0, 36);
                ++calls;
            }
        }
        for (Transform* c : t->children()) calls += DrawTree(c->gameObject, world, vp);
        return calls;
    }
};

struct Sample {
    std::vector<double> frameMs, gatherUs;  // gather: per unit
    int instances = 0, drawCalls = 0;
};

using bench::Summarise;
using bench::Summary;

// The look before sky, shadow maps, the edge filter and distant-unit detail
// (commit a5eb6b7's): the same level's resolution and particles, blob
// shadows, every part and every face of it drawn.
RenderQuality Before(int level) {
    RenderQuality q = QualityForLevel(level);
    q.shadows = false;
    q.shadowMapSize = 0;
    q.smoothEdges = false;
    q.lodDistance = 1e9f;
    q.cullBackFaces = false;  // every face went to the rasteriser then
    q.coarseDistance = 1e9f;  // and every round piece had all its faces
    return q;
}

// The present look with distant units drawn piece by piece (one instance per
// bulk piece in full-detail shapes), as before they were merged.
RenderQuality PerPiece(int level) {
    RenderQuality q = QualityForLevel(level);
    q.mergedFar = false;
    return q;
}

// One frame as the window draws it: scene walk, 3D view into the off-screen
// target, composite to the window; finished before the clock stops.
void DrawFrame(WindowFrontend& frontend, RenderTarget& target, const RenderQuality& q, bool sky) {
    SceneRenderer& scene = frontend.scene();
    scene.quality = q;
    int w = Screen::width(), h = Screen::height();
    int tw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * q.resolutionScale)));
    int th = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * q.resolutionScale)));
    scene.CollectScene();
    if (!target.Ensure(tw, th)) return;
    Camera* cam = Camera::main();
    ViewSetup v = SceneRenderer::ViewOf(*cam, tw, th);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    scene.DrawCollected(v, sky);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    scene.Composite(target.color, 0, 0, 1, 1, nullptr);
    glFinish();
}

// The runners pace back and forth so their legs follow the ground covered.
void MoveArmy(int frame) {
    float step = (frame / 120) % 2 == 0 ? 0.06f : -0.06f;
    for (size_t i = 0; i < gUnits.size(); ++i)
        if (i % 3 != 0) gUnits[i]->transform->Translate({0, 0, step}, Space::Self);
}

void Measure(WindowFrontend& frontend, RenderTarget& target, const RenderQuality& q, bool sky, int frames,
             int units, Sample& out) {
    static int frame = 0;
    DrawFrame(frontend, target, q, sky);  // warm-up: buffers sized, shadow map made
    for (int f = 0; f < frames; ++f) {
        MoveArmy(frame++);
        Engine::Get().Step(1.0f / 60.0f);
        double t0 = Now();
        DrawFrame(frontend, target, q, sky);
        out.frameMs.push_back((Now() - t0) * 1000.0);
        out.gatherUs.push_back(frontend.stats().gatherMicros / units);
    }
    out.instances = frontend.stats().instances;
    out.drawCalls = frontend.stats().drawCalls;
}

void PrintRow(const char* what, const Sample& s) {
    std::vector<double> fps;
    for (double ms : s.frameMs) fps.push_back(1000.0 / ms);
    Summary f = Summarise(fps), g = Summarise(s.gatherUs);
    std::printf(
        "  %-6s %6d inst %3d calls | fps median %6.2f mean %6.2f p95(slow) %6.2f | CPU us/unit median %5.3f "
        "mean %5.3f p95 %5.3f\n",
        what, s.instances, s.drawCalls, f.median, f.mean,
        Summarise(s.frameMs).p95 > 0 ? 1000.0 / Summarise(s.frameMs).p95 : 0.0, g.median, g.mean, g.p95);
}

// The cost of fallen bodies with the budget full: every frame the oldest
// body is dropped and a fresh one starts, so `budget` simulate all the time.
// Against the same frames with no bodies, alternating.
void MeasureRagdolls(int frames) {
    std::vector<GameObject*> fallen;
    for (int i = 0; i < Ragdoll::Budget() * 2; ++i) {
        GameObject* g = CreateGameObject("Fallen");
        g->transform->SetPosition(
            {static_cast<float>(i % 8) * 3.0f - 12, 0, static_cast<float>(i / 8) * 3.0f});
        fallen.push_back(g);
    }
    std::vector<double> with, without;
    size_t next = 0;
    for (int f = 0; f < 2 * frames; ++f) {
        bool bodies = f % 2 == 0;
        if (bodies) {
            while (Ragdoll::Simulating() < Ragdoll::Budget()) {
                GameObject* g = fallen[next++ % fallen.size()];
                if (auto* old = g->GetComponent<Ragdoll>()) Object::Destroy(old);
                Engine::Get().Step(0);  // let the destruction happen
                float ground = TerrainField::GroundAt(g->transform->position().x, g->transform->position().z);
                g->AddComponent<Ragdoll>()->Begin({3, 2, 1}, 1.8f, 0.6f, ground);
            }
        }
        Time::time() += 1.0 / 60.0;
        double t0 = Now();
        if (bodies) Ragdoll::StepWorld();
        (bodies ? with : without).push_back((Now() - t0) * 1000.0);
    }
    Summary w = Summarise(with), n = Summarise(without);
    std::printf(
        "ragdolls, budget of %d full: step %.3f ms median, %.3f mean, %.3f p95 per frame (empty %.4f ms)\n",
        Ragdoll::Budget(), w.median, w.mean, w.p95, n.median);
}

// Instanced drawing against one draw call per part in the same frame: the
// same shader, meshes, instance data and passes (shadow map included), only
// the submission differs. Frames alternate between the two forms.
void SameShaderInstancing(WindowFrontend& frontend, RenderTarget& target, int frames, int units, int level) {
    SceneRenderer& scene = frontend.scene();
    Sample one, instanced;
    static int frame = 0;
    DrawFrame(frontend, target, QualityForLevel(level), true);  // warm-up
    for (int f = 0; f < 2 * std::max(frames, 6); ++f) {
        bool perPart = f % 2 == 0;
        Sample& out = perPart ? one : instanced;
        scene.drawOnePerPart = perPart;
        MoveArmy(frame++);
        Engine::Get().Step(1.0f / 60.0f);
        double t0 = Now();
        DrawFrame(frontend, target, QualityForLevel(level), true);
        out.frameMs.push_back((Now() - t0) * 1000.0);
        out.gatherUs.push_back(frontend.stats().submitMicros / units);
        out.instances = frontend.stats().instances;
        out.drawCalls = frontend.stats().drawCalls;
    }
    scene.drawOnePerPart = false;
    std::printf("instancing, same shader, quality %d (CPU column: submit us per unit):\n", level);
    PrintRow("1/part", one);
    PrintRow("inst", instanced);
    std::printf("  ratio instanced / one per part: fps %.2fx, submit CPU %.2fx\n",
                Summarise(one.frameMs).median / Summarise(instanced.frameMs).median,
                Summarise(instanced.gatherUs).median / Summarise(one.gatherUs).median);
}

}  // namespace

int main(int argc, char** argv) {
    int units = 2000, frames = 20, reps = 2, threads = 1, width = 1280, height = 720;
    std::string shots;
    std::vector<int> levels = {0, 2, 5};
    namespace cli = engine::cli;
    CLI::App app{
        "times drawing animated units at each quality level\n"
        "Draws N animated units for each quality level: the present look against the\n"
        "look of commit a5eb6b7 (\"before\": blob shadows, flat background, every part\n"
        "and face at full detail) and against distant units drawn piece by piece\n"
        "(\"piece\"), rotating their order over the rounds. Prints fps and CPU\n"
        "microseconds per unit (scene walk + instance fill) as median, mean and p95,\n"
        "and the ratios after / before; then instanced drawing against one draw call\n"
        "per part, first with a flat shader, then in the same frame with the same\n"
        "shader (frames alternating), and a last comparison of 1 thread against N.",
        "render_units"};
    cli::Integer(app, "--units", units, 1, 100000, "units drawn (default 2000)");
    cli::Integer(app, "--frames", frames, 3, 100000, "frames per round and form (default 20)");
    cli::Integer(app, "--reps", reps, 1, 1000, "rounds (default 2)");
    cli::IntegerList(app, "--levels", levels, 0, 5, "quality levels (default 0,2,5)");
    cli::Integer(app, "--threads", threads, 1, Parallel::kMaxThreads,
                 "threads sharing the scene walk (default 1)");
    app.add_option_function<std::string>(
           "--window",
           [&](const std::string& v) {
               if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2 || width < 64 || height < 64 ||
                   width > 16384 || height > 16384)
                   throw cli::BadValue("--window", v, "WxH, at least 64x64");
           },
           "draw at that size (default 1280x720)")
        ->type_name("WxH");
    cli::Text(app, "--shots", shots, "after measuring, write one PNG per level there (quality_L.png)", "DIR");
    app.footer("0  measured, or no GL context to measure with\n2  a bad command line");
    if (int status = cli::Parse(app, argc, argv); status >= 0) return status;
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Debug::SetEcho(false);
    InstallServices();
    game::RegisterGameWithEngine();  // the unit art being measured
    WindowFrontend frontend;
    WindowFrontendOptions o;
    o.hidden = true;
    o.width = width;
    o.height = height;
    o.vsync = false;
    o.audio = false;
    o.icons = false;
    std::string error;
    if (!frontend.Open(o, &error)) {
        std::printf("render_units: no GL context (%s); nothing measured\n", error.c_str());
        return 0;
    }
    Parallel::SetThreadCount(1);
    BuildArmy(units);
    Engine::Get().Step(1.0f / 60.0f);
    RenderTarget target;
    std::printf("render_units: %d units at %dx%d on %s, %d rounds x %d frames per form\n", units,
                Screen::width(), Screen::height(), frontend.device().rendererName().c_str(), reps, frames);
    for (int level : levels) {
        // Three forms, their order rotated every round.
        Sample forms[3];
        for (int r = 0; r < reps; ++r)
            for (int k = 0; k < 3; ++k) {
                int which = (k + r) % 3;
                if (which == 0) Measure(frontend, target, Before(level), false, frames, units, forms[0]);
                if (which == 1) Measure(frontend, target, PerPiece(level), true, frames, units, forms[1]);
                if (which == 2)
                    Measure(frontend, target, QualityForLevel(level), true, frames, units, forms[2]);
            }
        std::printf("quality %d:\n", level);
        PrintRow("before", forms[0]);
        PrintRow("piece", forms[1]);
        PrintRow("after", forms[2]);
        double fb = Summarise(forms[0].frameMs).median, fp = Summarise(forms[1].frameMs).median,
               fa = Summarise(forms[2].frameMs).median;
        double gb = Summarise(forms[0].gatherUs).median, gp = Summarise(forms[1].gatherUs).median,
               ga = Summarise(forms[2].gatherUs).median;
        std::printf(
            "  ratio after/before: fps %.2fx, CPU per unit %.2fx; after/piece: fps %.2fx, CPU %.2fx\n",
            fb / fa, ga / gb, fp / fa, ga / gp);
    }

    if (threads > 1) {
        // The walk on one thread against N, the rest alike, alternating.
        Sample one, many;
        for (int r = 0; r < reps; ++r)
            for (int k = 0; k < 2; ++k) {
                bool single = (k == 0) == (r % 2 == 0);
                Parallel::SetThreadCount(single ? 1 : threads);
                Measure(frontend, target, QualityForLevel(levels.front()), true, frames, units,
                        single ? one : many);
            }
        Parallel::SetThreadCount(1);
        std::printf("scene walk threads, quality %d:\n", levels.front());
        PrintRow("1 thr", one);
        char label[16];
        std::snprintf(label, sizeof label, "%d thr", threads);
        PrintRow(label, many);
        std::printf("  ratio %d threads / 1: fps %.2fx, CPU per unit %.2fx\n", threads,
                    Summarise(one.frameMs).median / Summarise(many.frameMs).median,
                    Summarise(many.gatherUs).median / Summarise(one.gatherUs).median);
    }

    if (!shots.empty())
        for (int level : levels) {
            DrawFrame(frontend, target, QualityForLevel(level), true);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            std::vector<unsigned char> px = ReadPixelsTopDown(0, 0, Screen::width(), Screen::height());
            std::string path = shots + "/quality_" + std::to_string(level) + ".png", error;
            if (!WritePng(path, Screen::width(), Screen::height(), px, &error))
                std::printf("render_units: %s: %s\n", path.c_str(), error.c_str());
        }

    MeasureRagdolls(frames * 3);

    Baseline base;
    double baseCpu = 0, ourCpu = 0;
    int baseCalls = 0;
    if (base.Init()) {
        Camera* cam = Camera::main();
        ViewSetup v = SceneRenderer::ViewOf(*cam, Screen::width(), Screen::height());
        Mat4 vp = v.proj * v.view;
        int n = std::max(5, frames / 2);
        for (int f = 0; f < 2 * n; ++f) {
            // Alternating the two forms frame by frame.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            double b0 = Now();
            if (f % 2 == 0) {
                baseCalls = base.Draw(vp);
                glFinish();
                baseCpu += (Now() - b0) * 1e6;
            } else {
                DrawFrame(frontend, target, Before(5), false);
                ourCpu += frontend.stats().gatherMicros + frontend.stats().submitMicros;
            }
        }
        baseCpu /= n;
        ourCpu /= n;
        std::printf(
            "instancing: one draw per part (%d calls) %.3f us per unit, instanced %.3f us per unit: %.2fx\n",
            baseCalls, baseCpu / units, ourCpu / units, baseCpu / std::max(ourCpu, 1e-9));
    }
    SameShaderInstancing(frontend, target, frames, units, levels.back());
    return 0;
}
