/*
 * Connects the replay features to the engine: the battle recorder, the placing of pending layouts
 * at the end of a frame, four layout script commands, a dump of the history's record paths and a
 * command that steps frames of uneven length. The command handlers share one form: they check the
 * argument count, fill `answer` and return true, or put the command's name and a reason into
 * `error` and return false. RegisterReplay is the entry point and does its work once per engine
 * context, so a repeated call adds no second hook or command.
 */
#include "game/replay/register_replay.h"

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/scene.h"
#include "engine/host/script_hooks.h"
#include "game/replay/army_layout.h"
#include "game/replay/battle_history.h"
#include "game/replay/battle_recorder.h"
#include "game/replay/layout_placement.h"

namespace game {

namespace {

engine::Json FitAnswer(const LayoutFit& fit) {
    return {{"placed", fit.kept.size()}, {"leftOut", fit.leftOut}};
}

// Passes exactly one argument; for none or several, the usage text becomes the whole error, so it
// has to name the command itself.
bool OneArg(const std::vector<std::string>& args, const char* usage, std::string& error) {
    if (args.size() == 1) return true;
    error = usage;
    return false;
}

void RegisterLayoutCommands() {
    using engine::ScriptHooks::RegisterCommand;
    RegisterCommand("layout-save",
                    [](const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
                        if (!OneArg(args, "layout-save: expected a layout name", error)) return false;
                        ArmyLayout layout = CurrentArmyLayout(args[0]);
                        // The comma expression puts the command's name before the reason
                        // SaveLayout gave and still returns false.
                        if (!SaveLayout(layout, error)) return error = "layout-save: " + error, false;
                        answer = {{"saved", args[0]}, {"units", layout.units.size()}};
                        return true;
                    });
    RegisterCommand("layout-load",
                    [](const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
                        if (!OneArg(args, "layout-load: expected a layout name", error)) return false;
                        ArmyLayout layout;
                        if (!LoadLayout(args[0], layout, error))
                            return error = "layout-load: " + error, false;
                        // The command succeeds even when units were left out, so a script has to
                        // read `placed` and `leftOut` to learn whether the whole army stands.
                        answer = FitAnswer(ApplyLayout(layout));
                        return true;
                    });
    RegisterCommand("layout-export",
                    [](const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
                        if (args.size() != 2)
                            return error = "layout-export: expected a layout name and a file", false;
                        ArmyLayout layout;
                        // The || stops at the first failure, so no file is written for a layout
                        // that did not load, and `error` holds the reason of the step that failed.
                        if (!LoadLayout(args[0], layout, error) || !WriteLayoutFile(args[1], layout, error))
                            return error = "layout-export: " + error, false;
                        answer = {{"exported", args[0]}, {"file", args[1]}};
                        return true;
                    });
    RegisterCommand("layout-import",
                    [](const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
                        if (!OneArg(args, "layout-import: expected a file", error)) return false;
                        ArmyLayout layout;
                        if (!ReadLayoutFile(args[0], layout, error))
                            return error = "layout-import: " + error, false;
                        // Layouts are saved by name, so one read without a name gets a fixed one;
                        // every nameless import uses this same name.
                        if (layout.name.empty()) layout.name = "imported";
                        if (!SaveLayout(layout, error)) return error = "layout-import: " + error, false;
                        answer = {{"imported", layout.name}, {"units", layout.units.size()}};
                        return true;
                    });
    engine::ScriptHooks::RegisterDump("history", [] {
        engine::Json list = engine::Json::array();
        for (const HistoryEntry& e : ListHistory(HistoryDir())) list.push_back(e.path);
        return engine::Json{{"records", list}};
    });
}

// `step-jitter N MIN_MS MAX_MS SEED`: N frames of uneven length, as a window's
// frames come, drawn from the command's own generator (the game's random
// source is left alone). Runs the engine directly: a headless run's frontend
// only knows its fixed frame time.
bool CommandStepJitter(const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
    const char* usage = "step-jitter: expected FRAMES (0 to 216000), MIN_MS and MAX_MS (1 to 100) and SEED";
    if (args.size() != 4) return error = usage, false;
    std::optional<long long> frames = engine::ParseInt64(args[0]), seed = engine::ParseInt64(args[3]);
    std::optional<float> lo = engine::ParseFloat(args[1]), hi = engine::ParseFloat(args[2]);
    // The negated comparisons also refuse NaN, which fails both `>= 1` and `<= 100`. Together with
    // `lo > hi` they keep both bounds within 1 to 100 ms; equal bounds are allowed and give even
    // frames.
    if (!frames || *frames < 0 || *frames > engine::ScriptHooks::kMaxStepFrames || !lo || !hi || !seed ||
        !(*lo >= 1) || !(*hi <= 100) || *lo > *hi)
        return error = usage, false;
    // Seed 0 starts from the added constant and not from zero, a state the shifts and XORs below
    // could never leave.
    uint64_t state = static_cast<uint64_t>(*seed) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    double seconds = 0;
    for (long long i = 0; i < *frames; ++i) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        // The shift by 40 leaves the top 24 bits of the product, which a float holds exactly;
        // divided by 2^24 they give a value from 0 up to but not including 1. With bounds of 10
        // and 30 ms, u = 0.5 gives a frame of 20 ms, a dt of 0.02 s.
        const float u =
            static_cast<float>((state * 0x2545F4914F6CDD1Dull) >> 40) / static_cast<float>(1 << 24);
        const float dt = (*lo + (*hi - *lo) * u) / 1000.0f;
        engine::Engine::Get().Step(dt);
        seconds += dt;
    }
    answer = {{"frames", *frames}, {"seconds", seconds}};
    return true;
}

}  // namespace

void RegisterReplay() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    // A reference into the context's own part, so setting it below is remembered for the next call
    // in the same context, while another context starts with false.
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    BattleRecorder::Get().Install();
    engine::Engine::Get().AddHook(engine::Phase::EndOfFrame, [] { PlacePendingLayout(); });
    engine::SceneManager::AddSceneLoaded([](const engine::Scene& s) {
        if (s.name == "GamePlay") NotePlacementSceneBuilt();
    });
    RegisterLayoutCommands();
    engine::ScriptHooks::RegisterCommand("step-jitter", CommandStepJitter);
}

}  // namespace game
