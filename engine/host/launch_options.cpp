/*
 * Declares the command line options once and uses that declaration both to parse arguments and to
 * print the help text, so the two cannot drift apart. Parsing writes straight into the fields of a
 * LaunchOptions. ResolveDefaults belongs after it, since it fills the ad host mode according to
 * whether a script was given. Launch gives access to the options held by the current engine
 * context, which keep their default values until they are assigned.
 */
#include "engine/host/launch_options.h"

#include <optional>

#include "engine/core/cli.h"
#include "engine/core/context.h"
#include "engine/core/parallel.h"
#include "engine/core/parse.h"

namespace engine {

LaunchOptions& Launch() {
    return Context::Current().Part<LaunchOptions>();
}

namespace {

// Below 640x480 the screens cannot be laid out without cutting controls off.
bool ParseWindow(const std::string& text, int& w, int& h) {
    // Splits at the first x of either case: "1280x720" gives 1280 and 720.
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    std::optional<int> a = ParseInt(text.substr(0, x)), b = ParseInt(text.substr(x + 1));
    if (!a || !b || *a < kMinWindowWidth || *a > 16384 || *b < kMinWindowHeight || *b > 16384) return false;
    // Written only after both numbers pass, so a refused value leaves the earlier size whole.
    w = *a;
    h = *b;
    return true;
}

}  // namespace

void AddLaunchOptions(CLI::App& app, LaunchOptions& o) {
    namespace cli = engine::cli;
    cli::Flag(app, "--headless", o.headless, "run without a window");
    // The callback runs when a value is parsed and records that a script was given;
    // ResolveDefaults reads that flag rather than the script text.
    cli::Text(app, "--script", o.script, "run driver commands from FILE (- for stdin)", "FILE|-",
              "a file name or -")
        ->each([&o](const std::string&) { o.hasScript = true; });
    cli::Text(app, "--data-dir", o.dataDir, "folder of the save file and stored settings", "DIR", "a folder");
    cli::Text(app, "--content", o.contentDir, "folder of the game content", "DIR", "a folder");
    cli::Integer<uint64_t>(app, "--seed", o.seed, 0, UINT64_MAX, "seed of the random source (default 1)");
    // The lower bound of 1 keeps FrameTime from dividing by zero; the range gives frame times from
    // 1 s down to 0.001 s.
    cli::Integer(app, "--fps", o.fps, 1, 1000, "headless frame rate, fixed frame time 1/N (default 60)");
    cli::Choice(app, "--channel", o.channel, {"NONE", "OPPO", "VIVO", "XIAOMI", "HUAWEI"},
                "NONE, OPPO, VIVO, XIAOMI or HUAWEI (default NONE)", true);
    // Without this option the field stays empty, which is how ResolveDefaults knows it may choose.
    cli::Choice(app, "--ad-host", o.adHost, {"silent", "complete", "fail"},
                "silent, complete or fail (default: silent with a script,\ncomplete otherwise)", false,
                "MODE");
    cli::Text(app, "--scene", o.scene, "start scene", "NAME", "a scene name");
    cli::Flag(app, "--online", o.online, "report the network as reachable");
    cli::Flag(app, "--test-ads", o.testAds, "show the ad test harness (for testers)");
    app.add_option_function<std::string>(
           "--window",
           [&o](const std::string& v) {
               if (!ParseWindow(v, o.windowWidth, o.windowHeight))
                   throw cli::BadValue("--window", v, "WxH, at least 640x480, at most 16384 each");
           },
           "window size (default 1280x720)")
        ->type_name("WxH")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The range starts at 1, so the field's initial 0 keeps its meaning of not given; the same
    // holds for --threads below.
    cli::Integer(app, "--units", o.units, 1, 10000, "units per team in battle test scenes");
    cli::Integer(app, "--threads", o.threads, 1, Parallel::kMaxThreads,
                 "threads for engine work that does not depend on order\n"
                 "(default: the cores the machine's load leaves free; 1 keeps it\n"
                 "all on one thread)");
    cli::Choice(app, "--log-level", o.logLevel, {"error", "warning", "info", "debug"},
                "the least important log lines kept: error, warning, info\nor debug (default info)", false,
                "LEVEL");
    cli::Choice(app, "--lang", o.lang, {"zh", "en"},
                "screen language: zh (Chinese) or en (English), remembered\n"
                "for later runs (default: the stored choice, else zh)",
                false, "LANG");
    // Starts at 1, so the initial -1 can only mean that no bound was given.
    cli::Integer<int64_t>(app, "--frames", o.frames, 1, 1000000000, "stop a headless run after N frames");
    cli::Real(app, "--seconds", o.seconds, 0, 1e7, "stop a headless run after S seconds of frame time", true);
}

bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string* error) {
    CLI::App app{"", "armybattle"};
    AddLaunchOptions(app, out);
    std::string why, help;
    int status = cli::ParseInto(app, args, why, help);
    // Status 0 is a help request and still returns true, so callers must check `help` before
    // starting a run. Status 2 is the failure case.
    if (status == 0) out.help = true;
    if (status == 2 && error) *error = why;
    return status != 2;
}

// A mode that was given is kept. With --script alone the result is "silent"; with --script and
// --ad-host fail it stays "fail".
void ResolveDefaults(LaunchOptions& o) {
    // Scripts send the host's notices themselves, so the simulated host keeps
    // quiet there unless asked; an interactive run answers like a working SDK.
    if (o.adHost.empty()) o.adHost = o.hasScript ? "silent" : "complete";
}

std::string LaunchUsage() {
    CLI::App app{"a 3D army battle game", "armybattle"};
    // The options need fields to bind to, but nothing is parsed here, so this object is thrown
    // away.
    LaunchOptions scratch;
    AddLaunchOptions(app, scratch);
    cli::Prepare(app);
    return app.help();
}

}  // namespace engine
