/*
 * Carries out the command line's replay, batch and layout-import runs and turns their outcomes
 * into exit statuses. A replay is read and checked, then PlayRecord gives ReplayRecord a callback
 * that steps the engine once per call and returns false to stop early; a batch passes a similar
 * callback for battles spread over threads. JSON results go to stdout and refusals, warnings and
 * verdicts to stderr. An input file that is refused gives status 2 in all three runs.
 */
#include "app/replay_cli.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/scratch_dir.h"
#include "engine/core/cli.h"
#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/host/frontend.h"
#include "engine/host/simulated_host.h"
#include "engine/storage/paths.h"
#include "game/replay/army_layout.h"
#include "game/replay/batch_runner.h"
#include "game/replay/battle_record.h"
#include "game/replay/replay_runner.h"

namespace armybattle {

void AddReplayOptions(CLI::App& app, ReplayOptions& o) {
    namespace cli = engine::cli;
    cli::Text(app, "--replay", o.replay, "play a battle record back, checking its state hash each second",
              "FILE", "a file");
    cli::Text(app, "--batch", o.batch, "run a list of battles (with --headless), one JSON line each", "FILE",
              "a file");
    // The range starts at 1, so a jobs value of 0 can only mean that the option was not given;
    // CheckReplayOptions and RunBatch both rely on that.
    cli::Integer(app, "--jobs", o.jobs, 1, 1024, "battles at once for --batch (default: every core)");
    cli::Text(app, "--import-layout", o.importLayout,
              "check an army layout file and add it to the saved layouts", "FILE", "a file");
}

std::string CheckReplayOptions(const ReplayOptions& o) {
    // Each term is 0 or 1, so the sum is the number of runs asked for: --replay with --batch gives
    // 2 and is refused, while none at all gives 0 and passes.
    const int runs = !o.replay.empty() + !o.batch.empty() + !o.importLayout.empty();
    if (runs > 1) return "--replay, --batch and --import-layout are separate runs";
    if (o.jobs > 0 && o.batch.empty()) return "--jobs goes with --batch";
    return {};
}

std::string MakeScratchDataDir() {
    return MakeScratchDir("armybattle-run");
}

void RemoveScratchDataDir(const std::string& dir) {
    RemoveScratchDir(dir);
}

game::ReplayResult PlayRecord(engine::Frontend& frontend, const game::BattleRecord& record,
                              bool* windowClosed) {
    const bool headless = frontend.headless();
    // Time controls of a window replay: they choose how many recorded frames
    // run per drawn frame and when to hold; the frames themselves never change.
    int speed = 1, sinceDraw = 0;
    bool paused = false;
    // The window says how to drive it, over the battle rather than in it: the
    // replayed scene must hold exactly the recorded objects.
    if (engine::SimulatedAdHost* host = engine::CurrentSimulatedHost(); host && !headless)
        host->ShowToast("回放：空格 暂停，F 加速，R 正常速度，Esc 停止", 5.0f);
    // Both the frame path and the pause loop go through this, so closing the window is noticed and
    // recorded in either. windowClosed may be null when the caller does not ask.
    auto pump = [&] {
        if (frontend.PumpEvents()) return true;
        if (windowClosed) *windowClosed = true;
        return false;
    };
    // ReplayRecord owns the loop and supplies dt, which reaches the engine unchanged at every
    // speed. Returning false ends the replay, true asks for the next frame.
    return game::ReplayRecord(record, [&](float dt) {
        if (!pump()) return false;
        // While paused the window is still drawn and its events pumped, but the engine is not
        // stepped, so no recorded frame is used up. Input frames are begun here by hand so that
        // GetKeyDown can see the key that resumes or stops.
        while (!headless && paused) {
            engine::Input::BeginFrame();
            if (engine::Input::GetKeyDown(engine::KeyCode::Space)) paused = false;
            if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) return false;
            frontend.Render();
            if (!pump()) return false;
        }
        // Escape stops before the frame: the replayed game must not take it
        // for its own back key and ask to quit.
        if (!headless && engine::Input::KeyPressPending(engine::KeyCode::Escape)) return false;
        engine::Engine::Get().Step(dt);
        if (headless) return true;
        if (engine::Input::GetKeyDown(engine::KeyCode::Space)) paused = true;
        // Doubles per press: 1, 2, 4, 8, then stays at 8.
        if (engine::Input::GetKeyDown(engine::KeyCode::F)) speed = std::min(8, speed * 2);
        if (engine::Input::GetKeyDown(engine::KeyCode::R)) speed = 1;
        // At speed 4 three frames pass undrawn and the fourth is drawn. The test is >= because R
        // can lower the speed below the count: with sinceDraw at 5 and speed back at 1, the count
        // becomes 6 and the frame is drawn at once.
        if (++sinceDraw >= speed) {
            frontend.Render();
            sinceDraw = 0;
        }
        return true;
    });
}

int RunReplay(engine::Frontend& frontend, const std::string& path) {
    game::BattleRecord record;
    std::string error, warning;
    // The fit is checked only after the file has been read, and either step leaves its reason in
    // error.
    if (!game::ReadRecordFile(path, record, error) || !game::CheckRecordFits(record, error, warning)) {
        // Searching backwards from position 0 can match only at the very start, so the path is
        // added just when the message does not already begin with it.
        if (error.rfind(path, 0) != 0) error = path + ": " + error;
        std::fprintf(stderr, "armybattle: replay refused: %s\n", error.c_str());
        return 2;
    }
    if (!warning.empty())
        std::fprintf(stderr, "armybattle: replay warning: %s: %s\n", path.c_str(), warning.c_str());
    if (!frontend.headless())
        std::fprintf(stderr,
                     "armybattle: replay controls: Space pause, F faster (up to 8x), R normal "
                     "speed, Escape stop\n");
    game::ReplayResult r = PlayRecord(frontend, record);
    // The report is printed for every status, before the switch, so a refused or stopped replay
    // also leaves its JSON on stdout.
    std::printf("%s\n", engine::DumpJson(r.report).c_str());
    switch (r.status) {
        case game::ReplayResult::Status::Agreed:
            std::fprintf(stderr, "armybattle: replay of %s: %d seconds, every state hash agrees\n",
                         path.c_str(), r.secondsChecked);
            return 0;
        case game::ReplayResult::Status::Refused:
            std::fprintf(stderr, "armybattle: replay refused: %s: %s\n", path.c_str(), r.message.c_str());
            return 2;
        // Stopping by hand is no failure, so the status is 0 although the rest of the record was
        // not checked.
        case game::ReplayResult::Status::Stopped:
            std::fprintf(stderr, "armybattle: replay of %s %s\n", path.c_str(), r.message.c_str());
            return 0;
        case game::ReplayResult::Status::Desync:
            break;
    }
    // Only a desync breaks out of the switch to arrive here; the other cases have returned.
    std::fprintf(stderr, "armybattle: replay desync: %s: %s\n", path.c_str(), r.message.c_str());
    return 1;
}

int RunBatch(const ReplayOptions& options, const std::function<void()>& setUpChild) {
    std::vector<game::BatchBattle> battles;
    std::string error;
    if (!game::ReadBatchFile(options.batch, battles, error)) {
        std::fprintf(stderr, "armybattle: batch refused: %s\n", error.c_str());
        return 2;
    }
    // hardware_concurrency may answer 0 when the count is not known, so at least one job is used.
    int jobs =
        options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::fflush(stdout);
    int failed = game::RunBatchOnThreads(
        battles, jobs,
        [&](const game::BatchBattle& b, size_t index) {
            // Each battle in an engine context of its own, as alone in a
            // fresh process, writing nothing to the player's data folder.
            engine::Context context;
            engine::ContextScope scope(context);
            std::string scratch = MakeScratchDataDir();
            setUpChild();
            // Set after setUpChild, which may set a data folder itself, as ApplyLaunchOptions does
            // for one named in the options. In the other order that folder would replace the
            // scratch one.
            engine::Storage::SetDataDir(scratch);
            engine::Json line = game::RunBatchBattle(b, index, [](float dt) {
                engine::Engine::Get().Step(dt);
                return true;
            });
            // The engine is reset while its context is still current and before its data folder is
            // deleted.
            engine::Engine::Get().Reset();
            RemoveScratchDataDir(scratch);
            return engine::DumpJson(line);
        },
        [](const std::string& line) {
            // Flushed line by line, so a program reading the output gets each result when it is
            // delivered and not when the buffer fills.
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    return failed ? 1 : 0;
}

int ImportLayout(const std::string& path) {
    game::ArmyLayout layout;
    std::string error;
    if (!game::ReadLayoutFile(path, layout, error)) {
        std::fprintf(stderr, "armybattle: layout refused: %s\n", error.c_str());
        return 2;
    }
    // A layout without a name takes the file's, without folder and extension and cut to 64 bytes:
    // "armies/left.json" gives "left".
    if (layout.name.empty()) layout.name = std::filesystem::path(path).stem().string().substr(0, 64);
    if (!game::SaveLayout(layout, error)) {
        std::fprintf(stderr, "armybattle: layout not saved: %s\n", error.c_str());
        return 1;
    }
    std::printf("armybattle: layout \"%s\" imported (%zu units) into %s\n", layout.name.c_str(),
                layout.units.size(), game::LayoutPathFor(layout.name).c_str());
    return 0;
}

}  // namespace armybattle
