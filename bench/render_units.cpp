// Frame time of the battle renderer with 2,000 animated units (body + weapon
// each) under whatever GL the machine has (llvmpipe in CI, offscreen):
// frames per second, milliseconds per frame, and the CPU cost per unit of
// walking the scene and submitting instanced draws, against a baseline that
// submits one draw call per part.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/core/screen.h"
#include "engine/physics/camera.h"
#include "engine/render/window_frontend.h"
#include "engine/services/services.h"
#include "game/session/game_constants.h"

using namespace engine;

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BuildArmy(int units) {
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
        auto* body = u->AddComponent<SkinnedMeshRenderer>();
        body->mesh = "soldier.body";
        body->size = {0.8f, 1.8f, 0.6f};
        body->offset = {0, 0.9f, 0};
        body->material.color = teamA ? Color{0.15f, 0.35f, 0.95f, 1} : Color{0.92f, 0.18f, 0.15f, 1};
        GameObject* w = CreateGameObject("Sword", u->transform);
        w->transform->SetLocalPosition({0.45f, 1.0f, 0.2f});
        w->AddComponent<MeshRenderer>()->mesh = "sword";
        w->GetComponent<MeshRenderer>()->size = {0.1f, 1.0f, 0.1f};
        auto* anim = u->AddComponent<Animator>();
        anim->Play(i % 3 == 0 ? "Attack" : "Run");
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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf(
            "usage: render_units [UNITS] [FRAMES]\n"
            "  UNITS   animated units to draw (default 2000)\n"
            "  FRAMES  frames to time (default 60)\n"
            "Prints fps and ms per frame, the CPU cost per unit of the scene walk and\n"
            "instanced draws, and a baseline of one draw call per part.\n");
        return 0;
    }
    int units = 2000, frames = 60;
    if (argc > 1) units = std::max(1, std::atoi(argv[1]));
    if (argc > 2) frames = std::max(5, std::atoi(argv[2]));
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Debug::SetEcho(false);
    InstallServices();
    game::RegisterGameWithEngine();  // the unit art being measured
    WindowFrontend frontend;
    WindowFrontendOptions o;
    o.hidden = true;
    o.vsync = false;
    o.audio = false;
    o.icons = false;
    std::string error;
    if (!frontend.Open(o, &error)) {
        std::printf("render_units: no GL context (%s); nothing measured\n", error.c_str());
        return 0;
    }
    BuildArmy(units);
    Engine::Get().Step(1.0f / 60.0f);
    frontend.Render();  // warm-up: buffers sized, shaders compiled

    double gather = 0, submit = 0, t0 = Now();
    int instances = 0, calls = 0;
    for (int f = 0; f < frames; ++f) {
        Engine::Get().Step(1.0f / 60.0f);
        frontend.Render();
        gather += frontend.stats().gatherMicros;
        submit += frontend.stats().submitMicros;
        instances = frontend.stats().instances;
        calls = frontend.stats().drawCalls;
    }
    glFinish();
    double seconds = Now() - t0;

    Baseline base;
    double baseCpu = 0;
    int baseCalls = 0;
    if (base.Init()) {
        Camera* cam = Camera::main();
        ViewSetup v = SceneRenderer::ViewOf(*cam, Screen::width, Screen::height);
        Mat4 vp = v.proj * v.view;
        int baseFrames = std::max(5, frames / 4);
        for (int f = 0; f < baseFrames; ++f) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            double b0 = Now();
            baseCalls = base.Draw(vp);
            baseCpu += (Now() - b0) * 1e6;
            glFinish();
        }
        baseCpu /= baseFrames;
    }

    double perFrameMs = seconds * 1000.0 / frames;
    double cpuPerUnit = (gather + submit) / frames / units;
    std::printf("render_units: %d units, %d instances in %d draw calls, %dx%d on %s\n", units, instances,
                calls, Screen::width, Screen::height, frontend.device().rendererName().c_str());
    std::printf("  frame: %.2f ms (%.1f fps)\n", perFrameMs, 1000.0 / perFrameMs);
    std::printf("  per frame: scene walk + instance fill %.0f us, GL upload + draws %.0f us\n",
                gather / frames, submit / frames);
    std::printf("  CPU per unit, scene walk + instance fill: %.3f us\n", gather / frames / units);
    std::printf("  CPU per unit, GL calls (on llvmpipe this includes its software vertex work): %.3f us\n",
                submit / frames / units);
    std::printf("  CPU per unit, all drawing work on this thread: %.3f us\n", cpuPerUnit);
    if (baseCalls > 0) {
        std::printf("  baseline, one draw per part (%d calls): %.3f us per unit\n", baseCalls,
                    baseCpu / units);
        std::printf("  ratio baseline / instanced (all drawing work): %.2fx\n",
                    (baseCpu / units) / cpuPerUnit);
    }
    return 0;
}
