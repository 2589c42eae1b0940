/*
 * Builds a headless game inside an engine context owned by the object and drives it with script
 * commands. The engine calls take no context argument but work on the current one, so the
 * constructor, destructor and RunScript each open a ContextScope on context_ first. Set-up keeps a
 * fixed order: launch settings, mods, engine modules, host, game registrations and, in the
 * constructor, the frontend last.
 */
#include "app/game_instance.h"

#include <istream>
#include <ostream>

#include "app/content_location.h"
#include "app/script_driver.h"
#include "app/setup.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/host/application.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"
#include "engine/storage/paths.h"

namespace armybattle {

void ApplyLaunchOptions(const engine::LaunchOptions& options) {
    engine::Launch() = options;
    // The level changes only when ParseLevel accepts the text; otherwise the one in force stays.
    if (engine::LogLevel level; engine::Debug::ParseLevel(options.logLevel, level))
        engine::Debug::SetLevel(level);
    engine::Parallel::SetThreadCount(options.threads > 0 ? options.threads
                                                         : engine::Parallel::DefaultThreads());
    if (!options.dataDir.empty()) engine::Storage::SetDataDir(options.dataDir);
    if (!options.contentDir.empty()) engine::Resources::SetContentDir(options.contentDir);
    engine::Random::InitState(options.seed);
    engine::Application::SetOnline(options.online);
}

void SetUpContext(const engine::LaunchOptions& options, const std::string& modsFolder) {
    // Comes first because the default mods folder lies in the data folder, which this call may
    // set.
    ApplyLaunchOptions(options);
    // Quietly: the start-up already listed them, and every batch run sets up anew.
    engine::Resources::LoadMods(modsFolder.empty() ? ModsFolder() : modsFolder, false);
    InstallEngine();
    auto host = std::make_shared<engine::SimulatedAdHost>(
        engine::ParseAdHostMode(options.adHost).value_or(engine::AdHostMode::Silent));
    host->SetStandIns(engine::WantsAdStandIns(options.channel, options.testAds));
    engine::HostBridge::SetHost(host);
    RegisterGame();
}

GameInstance::GameInstance(engine::LaunchOptions options) {
    // Forced before ResolveDefaults, so the defaults are worked out for a headless, scripted run
    // whatever the caller passed.
    options.headless = true;
    options.hasScript = true;
    engine::ResolveDefaults(options);
    engine::ContextScope scope(context_);
    SetUpContext(options);
    frontend_ = std::make_unique<engine::HeadlessFrontend>();
    frontend_->Init(options, nullptr);
    // Nothing leaves the process from a game run this way.
    engine::Application::SetUrlOpener([](const std::vector<std::string>&) { return true; });
}

GameInstance::~GameInstance() {
    // The frontend is destroyed here, while its context is current; left to member destruction it
    // would go after the scope had ended.
    engine::ContextScope scope(context_);
    frontend_.reset();
}

int GameInstance::RunScript(std::istream& in, std::ostream& out) {
    engine::ContextScope scope(context_);
    ScriptDriver driver(*frontend_, out);
    return driver.Run(in);
}

}  // namespace armybattle
