#include "app/app.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/frame_loop.h"
#include "app/replay_cli.h"
#include "app/script_driver.h"
#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/application.h"
#include "engine/host/frontend.h"
#include "engine/host/host.h"
#include "engine/host/launch_options.h"
#include "engine/host/script_hooks.h"
#include "engine/host/simulated_host.h"
#include "engine/host/web_host.h"
#include "engine/host/web_main_loop.h"
#include "engine/storage/paths.h"

namespace armybattle {

namespace {

int UsageError(const std::string& why) {
    std::fprintf(stderr, "armybattle: %s\n%s%s", why.c_str(), engine::LaunchUsage().c_str(),
                 ReplayUsage().c_str());
    return 2;
}

bool DisplayPresent() {
#if defined(__EMSCRIPTEN__)
    return true;  // the page's canvas
#endif
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || (driver && std::string(driver) == "offscreen");
}

// Mesa's software GL driver keeps allocations reachable only from its own
// globals; SDL unloads it at exit, before the leak check runs, so the sanitizer
// build saw them as leaks with no symbol to name. Keeping the driver mapped
// until the process ends leaves them reachable, as they are.
void KeepSoftwareGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    const char* dir = std::getenv("LIBGL_DRIVERS_PATH");
    std::string path = std::string(dir && *dir ? dir : "/usr/lib/x86_64-linux-gnu/dri") + "/swrast_dri.so";
    if (!::dlopen(path.c_str(), RTLD_LAZY | RTLD_NODELETE))
        ::dlopen("swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
#endif
}

// A window when one is wanted, possible and compiled in; otherwise headless.
std::unique_ptr<engine::Frontend> ChooseFrontend(engine::LaunchOptions& options) {
    if (!options.headless) {
        KeepSoftwareGlDriverLoaded();
        std::unique_ptr<engine::Frontend> window = engine::CreateWindowFrontend();
        std::string error;
        if (!window)
            std::fprintf(stderr, "armybattle: this build has no window; running headless\n");
        else if (!DisplayPresent())
            std::fprintf(stderr, "armybattle: no display found; running headless\n");
        else if (window->Init(options, &error))
            return window;
        else
            std::fprintf(stderr, "armybattle: no window (%s); running headless\n", error.c_str());
        options.headless = true;
    }
    auto headless = std::make_unique<engine::HeadlessFrontend>();
    headless->Init(options, nullptr);
    return headless;
}

int64_t FrameLimit(const engine::LaunchOptions& o, double defaultSeconds) {
    if (o.frames > 0) return o.frames;
    double seconds = o.seconds > 0 ? o.seconds : defaultSeconds;
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds * o.fps - 1e-9)));
}

// Without a script: run the start scene until it says it is done or the limit.
int RunHeadless(engine::Frontend& frontend, const std::string& scene) {
    const auto& o = engine::Launch();
    const engine::ScriptHooks::HeadlessRun* run = engine::ScriptHooks::FindHeadlessRun(scene);
    int64_t limit = FrameLimit(o, run ? run->defaultSeconds : 10.0);
    int64_t frames = 0;
    // Let the scene's objects start (units register in their first frame)
    // before the run begins.
    for (; frames < 2 && frames < limit; ++frames) {
        if (!RunFrame(frontend)) break;
    }
    if (run && run->begin) run->begin();
    bool done = false;
    while (frames < limit && !engine::Application::quitRequested()) {
        if (!RunFrame(frontend)) break;
        ++frames;
        if (run && run->done && run->done()) {
            done = true;
            break;
        }
    }
    std::printf("armybattle: scene %s, %lld frames at %d fps (%s)\n", scene.c_str(),
                static_cast<long long>(frames), o.fps, done ? "finished" : "frame limit reached");
    if (run && run->summary)
        for (const std::string& line : run->summary()) std::printf("%s\n", line.c_str());
    return 0;
}

[[maybe_unused]] int RunWindow(engine::Frontend& frontend) {
    const auto& o = engine::Launch();
    int64_t frames = 0;
    while (!engine::Application::quitRequested() && RunFrame(frontend)) {
        if (o.frames > 0 && ++frames >= o.frames) break;
    }
    return 0;
}

// The browser calls each frame itself: this hands the frontend over and returns to it.
[[maybe_unused]] int RunBrowserWindow(std::unique_ptr<engine::Frontend> frontend) {
    return engine::RunBrowserLoop(std::move(frontend), [frames = int64_t{0}](engine::Frontend& f) mutable {
        const auto& o = engine::Launch();
        if (engine::Application::quitRequested() || !RunFrame(f)) return false;
        return !(o.frames > 0 && ++frames >= o.frames);
    });
}

int RunScript(engine::Frontend& frontend, const std::string& path) {
    ScriptDriver driver(frontend, std::cout);
    if (path == "-") return driver.Run(std::cin);
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "armybattle: cannot read script %s\n", path.c_str());
        return 2;
    }
    return driver.Run(in);
}

int RunAppInner(int argc, char** argv, void (*registerMore)()) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    engine::LaunchOptions options;
    std::string error;
    ReplayOptions replay;
    if (!ExtractReplayOptions(args, replay, error)) return UsageError(error);
    if (!engine::ParseLaunchOptions(args, options, &error)) return UsageError(error);
    if (options.help) {
        std::fputs((engine::LaunchUsage() + ReplayUsage()).c_str(), stdout);
        return 0;
    }
    if (!replay.batch.empty() && !options.headless) return UsageError("--batch runs with --headless");
    engine::ResolveDefaults(options);
    if (!options.contentDir.empty() && !std::filesystem::is_directory(options.contentDir))
        return UsageError("content folder not found: " + options.contentDir);
    if (options.hasScript && options.script != "-" && !std::filesystem::is_regular_file(options.script))
        return UsageError("script not found: " + options.script);

    engine::Launch() = options;
    engine::Parallel::SetThreadCount(options.threads > 0 ? options.threads
                                                         : engine::Parallel::HardwareThreads());
    if (!options.dataDir.empty()) engine::Storage::SetDataDir(options.dataDir);
    if (!options.contentDir.empty()) engine::Resources::SetContentDir(options.contentDir);
    engine::Random::InitState(options.seed);
    engine::Application::SetOnline(options.online);
    if (!replay.importLayout.empty()) return ImportLayout(replay.importLayout);
    if (!replay.batch.empty())
        return RunBatch(replay, [] {
            InstallEngine();
            engine::HostBridge::SetHost(
                std::make_shared<engine::SimulatedAdHost>(engine::AdHostMode::Silent));
            RegisterGame();
        });
    // A replay plays in a throw-away data folder: the player's save and history stay as they are.
    const std::string scratch = replay.replay.empty() ? std::string() : MakeScratchDataDir();
    if (!scratch.empty()) engine::Storage::SetDataDir(scratch);

    InstallEngine();
    std::unique_ptr<engine::Frontend> frontend = ChooseFrontend(engine::Launch());
    if (frontend->headless()) {
        // Nothing leaves the process in a headless run: addresses are recorded only.
        engine::Application::SetUrlOpener([](const std::vector<std::string>& argv) {
            engine::Debug::Log("Application.OpenURL (headless, not opened): " + argv.back());
            return true;
        });
    }
#if defined(__EMSCRIPTEN__)
    using AppHost = engine::WebHost;  // the page's host object first, the stand-ins behind it
#else
    using AppHost = engine::SimulatedAdHost;
#endif
    auto host = std::make_shared<AppHost>(
        engine::ParseAdHostMode(engine::Launch().adHost).value_or(engine::AdHostMode::Silent));
    engine::HostBridge::SetHost(host);

    RegisterGame();
    if (registerMore) registerMore();
    if (!replay.replay.empty()) {
        int status = RunReplay(*frontend, replay.replay);
        engine::Engine::Get().Reset();
        RemoveScratchDataDir(scratch);
        return status;
    }
    // Without a window or a script the run is the demo battle, which plays on
    // its own and prints who won; otherwise the game starts at its first scene.
    std::string scene = options.scene;
    if (scene.empty())
        scene = frontend->headless() && !options.hasScript ? DemoBattleScene() : DefaultStartScene();
    if (!engine::SceneManager::Exists(scene)) return UsageError("unknown scene " + scene);
    engine::SceneManager::LoadSceneNow(scene);

    if (options.hasScript) return RunScript(*frontend, options.script);
    if (frontend->headless()) return RunHeadless(*frontend, scene);
#if defined(__EMSCRIPTEN__)
    return RunBrowserWindow(std::move(frontend));
#else
    return RunWindow(*frontend);
#endif
}

}  // namespace

int RunApp(int argc, char** argv, void (*registerMore)()) {
    int status = RunAppInner(argc, argv, registerMore);
    // Tear the scene down while the engine's tables still exist; left to static
    // destructors, objects would outlive the registry they unregister from.
    engine::Engine::Get().Reset();
    return status;
}

}  // namespace armybattle
