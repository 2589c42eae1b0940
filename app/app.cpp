#include "app/app.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/content_location.h"
#include "app/frame_loop.h"
#include "app/game_instance.h"
#include "app/replay_cli.h"
#include "app/script_driver.h"
#include "app/setup.h"
#include "engine/core/cli.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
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

// The whole command line: the launch options and the record runs.
struct CommandLine {
    CLI::App app{
        "a 3D army battle game\n"
        "Without a window or a script the run is the demo battle, which plays on its own\n"
        "and prints who won; otherwise the game starts at its first scene.",
        "armybattle"};
    engine::LaunchOptions options;
    ReplayOptions replay;

    CommandLine() {
        engine::AddLaunchOptions(app, options);
        AddReplayOptions(app, replay);
        app.footer(
            "0  done; a replay whose every state hash agrees\n"
            "1  a script line failed, a replay desynced or a batch battle failed\n"
            "2  a bad command line, a refused record, batch list or layout");
    }
};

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
// until the process ends leaves them reachable, as they are. The thread
// sanitizer build needs the same: it stops when a library its suppressions
// name is unloaded.
void KeepSoftwareGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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

// Each run's log lines also go to a file: in the XDG state folder for the
// player's own data folder, beside a data folder given on the command line
// (tests and throw-away runs keep theirs there). The newest five are kept.
void OpenRunLog() {
    std::string error;
    if (!engine::Debug::OpenFile(engine::Storage::ResolveLogDir(), 5, nullptr, &error))
        engine::Debug::LogWarning("Log: no log file for this run (" + error + ")");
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
    CommandLine line;
    if (int status = engine::cli::Parse(line.app, argc, argv); status >= 0) return status;
    engine::LaunchOptions& options = line.options;
    const ReplayOptions& replay = line.replay;
    auto refuse = [&line](const std::string& why) { return engine::cli::Refuse(line.app, why); };
    if (std::string why = CheckReplayOptions(replay); !why.empty()) return refuse(why);
    if (!replay.batch.empty() && !options.headless) return refuse("--batch runs with --headless");
    engine::ResolveDefaults(options);
    if (!options.contentDir.empty() && !std::filesystem::is_directory(options.contentDir))
        return refuse("content folder not found: " + options.contentDir);
    if (options.contentDir.empty()) options.contentDir = FindContentDir(ExecutableDir());
    if (!HoldsContent(options.contentDir)) {
        std::string looked;
        for (const std::string& dir : ContentCandidates(ExecutableDir())) looked += "\n  " + dir;
        if (!options.contentDir.empty()) looked = "\n  " + options.contentDir;
        std::fprintf(stderr,
                     "armybattle: no game content found (no GameMeta.json in:%s)\nPass --content DIR.\n",
                     looked.c_str());
        return 2;
    }
    if (options.hasScript && options.script != "-" && !std::filesystem::is_regular_file(options.script))
        return refuse("script not found: " + options.script);

    ApplyLaunchOptions(options);
    OpenRunLog();
    engine::Resources::LoadMods(ModsFolder());
    if (!replay.importLayout.empty()) return ImportLayout(replay.importLayout);
    if (!replay.batch.empty()) {
        engine::LaunchOptions batchOptions = options;
        batchOptions.adHost = "silent";
        // The battles run side by side: each keeps to one core unless told otherwise.
        if (batchOptions.threads <= 0) batchOptions.threads = 1;
        return RunBatch(replay, [batchOptions] { SetUpContext(batchOptions); });
    }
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
    host->SetStandIns(engine::WantsAdStandIns(engine::Launch().channel, engine::Launch().testAds));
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
    if (!engine::SceneManager::Exists(scene)) return refuse("unknown scene " + scene);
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
    // The game's engine context: made here and gone, with every object and
    // library state it holds, before main returns.
    engine::Context context;
    engine::ContextScope scope(context);
    return RunAppInner(argc, argv, registerMore);
}

}  // namespace armybattle
