// A whole game in an engine context of its own. The executable runs one; a
// test, a batch of battles or a replay may run several, one after another or
// side by side on threads, and each plays exactly as it would alone in a
// fresh process.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "engine/core/context.h"
#include "engine/host/frontend.h"
#include "engine/host/launch_options.h"

namespace armybattle {

// The launch settings of the current context: the options themselves, the log
// level, threads, data and content folders, the seed, online or not. The
// first step of SetUpContext; runs that need no game stop after it.
void ApplyLaunchOptions(const engine::LaunchOptions& options);

// Sets up the current context from the options: launch settings, threads,
// data and content folders, the seed, then every engine module and the game.
// The simulated ad host answers as `options.adHost` says (silent if empty).
// Mods come from `modsFolder`, or the data folder's own when it is empty.
void SetUpContext(const engine::LaunchOptions& options, const std::string& modsFolder = {});

class GameInstance {
public:
    // Headless, with the options' frame time. `options` are taken as they
    // would be from the command line (defaults resolved here).
    explicit GameInstance(engine::LaunchOptions options);
    ~GameInstance();
    GameInstance(const GameInstance&) = delete;
    GameInstance& operator=(const GameInstance&) = delete;

    engine::Context& context() { return context_; }
    engine::Frontend& frontend() { return *frontend_; }

    // Runs driver commands in this game, with its context current on the
    // calling thread meanwhile; answers go to `out`. Returns the exit status
    // (1 if a line failed).
    int RunScript(std::istream& in, std::ostream& out);

private:
    engine::Context context_;
    std::unique_ptr<engine::Frontend> frontend_;
};

}  // namespace armybattle
