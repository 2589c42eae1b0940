#include "app/history_replay.h"

#include <string>

#include "app/content_location.h"
#include "app/game_instance.h"
#include "app/replay_cli.h"
#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/host/application.h"
#include "engine/host/launch_options.h"
#include "engine/services/quality.h"
#include "game/replay/battle_record.h"
#include "game/replay/replay_runner.h"
#include "game/scenes/battle_history_scene.h"

namespace armybattle {

void PlayQueuedReplay(engine::Frontend& frontend) {
    const std::string path = game::TakeQueuedReplay();
    if (path.empty()) return;
    game::ReplayResult result;
    game::BattleRecord record;
    std::string error, warning;
    // The file may have changed since the press.
    if (!game::ReadRecordFile(path, record, error) || !game::CheckRecordFits(record, error, warning)) {
        result.status = game::ReplayResult::Status::Refused;
        result.message = error;
        game::ShowReplayOutcome(result);
        return;
    }
    engine::Debug::Log("BattleHistory: replaying " + path);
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
        result = PlayRecord(checker, record, &closed);
#else
        frontend.AttachContext();
        result = PlayRecord(frontend, record, &closed);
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
