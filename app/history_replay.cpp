#include "app/history_replay.h"

#include <optional>
#include <string>

#include "app/content_location.h"
#include "app/game_instance.h"
#include "app/replay_cli.h"
#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/host/application.h"
#include "engine/host/launch_options.h"
#include "engine/services/quality.h"
#include "game/replay/replay_runner.h"
#include "game/scenes/battle_history_scene.h"

namespace armybattle {

void PlayQueuedReplay(engine::Frontend& frontend) {
    const std::optional<game::BattleRecord> record = game::TakeQueuedReplay();
    if (!record) return;
    game::ReplayResult result;
    engine::LaunchOptions options = engine::Launch();
    options.adHost = "silent";
    options.dataDir = MakeScratchDataDir();
    const std::string mods = ModsFolder();  // the player's, as the record was made with them
    const int quality = engine::QualitySettings::GetQualityLevel();
    // The replay plays silent; the game's own sound holds meanwhile.
    engine::Audio::Backend().SetPaused(true);
    bool closed = false;
    {
        engine::Context context;
        engine::ContextScope scope(context);
        SetUpContext(options, mods);
        engine::QualitySettings::SetQualityLevel(quality);
#if defined(__EMSCRIPTEN__)
        // The page draws only when a frame returns to it: a replay drawn here
        // would freeze it. It is checked undrawn instead, as fast as it goes.
        engine::HeadlessFrontend checker;
        checker.Init(options, nullptr);
        result = PlayRecord(checker, *record, &closed);
#else
        frontend.AttachContext();
        result = PlayRecord(frontend, *record, &closed);
#endif
        engine::Engine::Get().Reset();
    }
    RemoveScratchDataDir(options.dataDir);
    frontend.AttachContext();
    (void)frontend.FrameTime();  // the replay's time is not the game's next frame
    engine::Audio::Backend().SetPaused(engine::AudioListener::pause());
    game::ShowReplayOutcome(result);
    if (closed) engine::Application::Quit();
}

}  // namespace armybattle
