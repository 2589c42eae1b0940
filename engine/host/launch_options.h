// The command line of the executable, parsed once at start-up and readable by
// game code (the ad layer reads channel and ad host, test scenes read units).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace engine {

// The smallest window the screens are laid out for.
constexpr int kMinWindowWidth = 640;
constexpr int kMinWindowHeight = 480;

struct LaunchOptions {
    bool help = false;
    bool headless = false;
    bool hasScript = false;
    std::string script;      // a file, or "-" for stdin
    std::string dataDir;     // empty: the default data directory
    std::string contentDir;  // empty: the built-in content folder
    uint64_t seed = 1;
    int fps = 60;                  // headless frame rate: fixed frame time 1/fps
    std::string channel = "NONE";  // NONE, OPPO, VIVO, XIAOMI, HUAWEI
    // silent, complete or fail. Empty on the command line means the default:
    // silent for script runs, complete otherwise (see ResolveDefaults).
    std::string adHost;
    std::string scene;  // empty: the game's start scene
    bool online = false;
    bool testAds = false;  // testers: the ad test harness over every scene
    int windowWidth = 1280, windowHeight = 720;
    int units = 0;        // units per team for battle test scenes; 0: the scene's own
    int64_t frames = -1;  // bounded headless run; -1: no bound given
    double seconds = -1;
    int threads = 0;                // threads for order-independent engine work; 0: every core
    std::string logLevel = "info";  // error, warning, info or debug
    // Screen language, "zh" or "en"; empty: the stored choice (Chinese when none).
    std::string lang;

    float FrameTime() const { return 1.0f / static_cast<float>(fps); }
};

// The options of this process.
LaunchOptions& Launch();

// Adds the options above to a command line, writing into `options` (which
// must outlive the parse).
void AddLaunchOptions(CLI::App& app, LaunchOptions& options);
// Parses argv (without argv[0]). On a bad option or value returns false with a
// one-line reason; `out` is then unspecified.
bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string* error);
// Fills in defaults that depend on other options (the ad host mode).
void ResolveDefaults(LaunchOptions& options);
// The options part of the --help text.
std::string LaunchUsage();

}  // namespace engine
