#include "game/replay/register_replay.h"

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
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
                        answer = FitAnswer(ApplyLayout(layout));
                        return true;
                    });
    RegisterCommand("layout-export",
                    [](const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
                        if (args.size() != 2)
                            return error = "layout-export: expected a layout name and a file", false;
                        ArmyLayout layout;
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

}  // namespace

void RegisterReplay() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    BattleRecorder::Get().Install();
    engine::Engine::Get().AddHook(engine::Phase::EndOfFrame, [] { PlacePendingLayout(); });
    engine::SceneManager::AddSceneLoaded([](const engine::Scene& s) {
        if (s.name == "GamePlay") NotePlacementSceneBuilt();
    });
    RegisterLayoutCommands();
}

}  // namespace game
