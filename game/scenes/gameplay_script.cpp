/*
 * Hooks the gameplay scene into the engine and lets scripts inspect and steer it. RegisterGamePlay
 * must run first in an engine context: it registers the component types, the scene builder and the
 * script dumps and commands. The dumps read the live singletons at the moment they are called and
 * turn them into JSON, with null standing for whatever does not exist yet. The pick command goes
 * the other way: it checks its arguments against the catalogue and then writes the choice into
 * GameManager.
 */
#include <string>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/host/script_hooks.h"
#include "engine/ui/ui.h"
#include "game/battle/register_battle.h"
#include "game/scenes/gameplay_scene.h"
#include "game/session/game_constants.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/graphics_settings.h"
#include "game/session/save_data.h"
#include "game/session/scenes.h"
#include "game/session/time_controls.h"
#include "game/session/zuv_game_controller.h"

namespace game {

using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Debug::LogError;
using engine::Debug::LogWarning;

// ------------------------------------------------------------ registration

engine::Json DumpLevel() {
    // Without a controller the answer is a single null entry, so a script can ask at any time and
    // tell "no level" from a level with zero values.
    ZUV_GameController* c = ZUV_GameController::Instance();
    if (!c) return {{"controller", nullptr}};
    // A reference that is unset or whose object is gone gives null, which a script can tell apart
    // from a label that is present but empty.
    auto text = [](const engine::Ref<engine::Text>& t) {
        engine::Text* p = t.get();
        return p ? engine::Json(p->text) : engine::Json(nullptr);
    };
    // Counts as shown only if the object exists and is active in the hierarchy, so a panel under
    // an inactive parent reports false.
    auto shown = [](const engine::Ref<engine::GameObject>& g) {
        engine::GameObject* p = g.get();
        return p && p->activeInHierarchy();
    };
    return {{"currentLevel", c->currentLevel},
            {"currentPlayer", c->currentPlayer},
            {"PlayableLevels", c->PlayableLevels},
            {"FinishCount", c->FinishCount},
            {"isTimerEnabled", c->isTimerEnabled},
            {"TimerPaused", c->TimerPaused},
            {"LevelTime", c->LevelTime},
            {"time", c->time.empty() ? engine::Json(nullptr) : engine::Json(c->time)},
            {"InstructionText", text(c->Game_Elements.InstructionText)},
            {"RewardCount_win", c->RewardCount_win},
            {"RewardCount_fail", c->RewardCount_fail},
            {"RewardText_win", text(c->RewardText_win)},
            {"RewardText_fail", text(c->RewardText_fail)},
            {"LevelComplete", shown(c->Game_Elements.LevelComplete)},
            {"FinalComplete", shown(c->Game_Elements.FinalComplete)},
            {"LevelFailed", shown(c->Game_Elements.LevelFailed)},
            {"GameOverText", text(c->Game_Elements.GameOverText)}};
}

namespace {

// Renders the save to text and parses it back, so the dump follows the fields that Render writes
// and needs no list of its own. A missing save, or text that is not a JSON object, gives a null
// entry; the object check also has to come before the path is added by key.
engine::Json DumpSave() {
    if (!SaveData::Instance()) return {{"save", nullptr}};
    engine::Json j;
    if (!engine::ParseJson(ZUV_SaveLoad::Render(*SaveData::Instance()), j) || !j.is_object())
        return {{"save", nullptr}};
    j["path"] = ZUV_SaveLoad::GetSavePath();
    return j;
}

// Turns the engine's optional result into a success flag. On failure out keeps its old value.
bool ParseInt(const std::string& s, int& out) {
    std::optional<int> v = engine::ParseInt(s);
    if (!v) return false;
    out = *v;
    return true;
}

// `pick ID [UPGRADE]`: the pick the picker's stats panel makes for a unit
// button, for scripts that do not tap the picker.
bool CommandPick(const std::vector<std::string>& args, engine::Json& answer, std::string& error) {
    int id = 0;
    if (args.empty() || args.size() > 2 || !ParseInt(args[0], id)) {
        error = "pick: expected a character ID and an optional upgrade level";
        return false;
    }
    // An explicit level wins. Without one the level comes from the save, where the last entry with
    // this ID counts; with no save or no matching entry it stays 0.
    int upgrade = 0;
    if (args.size() == 2) {
        if (!ParseInt(args[1], upgrade)) {
            error = "pick: the upgrade level is not a whole number";
            return false;
        }
    } else if (SaveData::Instance()) {
        for (const CharacterIdentification& c : SaveData::Instance()->CharacterIDs)
            if (c.CharacterID == id) upgrade = c.UpgradeID;
    }
    // Everything that can fail is checked before GameManager is touched, so a refused pick leaves
    // the previous one whole.
    auto meta = GameMeta::GetCharacterMeta(id, upgrade);
    if (!meta || !meta->CharacterAttributes) {
        error = "pick: no catalogue entry for " + std::to_string(id) + " at level " + std::to_string(upgrade);
        return false;
    }
    // These four fields describe one pick and are set together; changing only some would pair one
    // unit's template with another's price or level.
    GameManager& gm = GameManager::Instance();
    gm.Prefab_to_Instantiate = engine::Resources::LoadPrefab(UnitTemplatePath(id));
    gm.MetaOfPlayer = meta;
    gm.PriceOfObjectToInstantiate = meta->CharacterAttributes->CoinsPrice;
    gm.UpgradeId = upgrade;
    // A template that did not load is reported as null, but the command still succeeds, so scripts
    // should check this entry.
    answer = {{"picked", meta->CharacterName},
              {"template", gm.Prefab_to_Instantiate ? engine::Json(gm.Prefab_to_Instantiate->name)
                                                    : engine::Json(nullptr)},
              {"PriceOfObjectToInstantiate", gm.PriceOfObjectToInstantiate},
              {"UpgradeId", gm.UpgradeId}};
    return true;
}

}  // namespace

void RegisterGamePlay() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    // A reference to the flag stored in the context: a plain bool would set only a local copy, and
    // the next call would register everything again.
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    engine::ComponentFactory::RegisterType<ZUV_GameController>("ZUV_GameController");
    engine::ComponentFactory::RegisterType<GraphicsSettings>("GraphicsSettings");

    // A build list that is already set is kept; this order is only the default.
    if (engine::SceneManager::BuildList().empty())
        engine::SceneManager::SetBuildList({ToString(Scenes::SplashScreen), ToString(Scenes::MainMenu),
                                            ToString(Scenes::LevelSelection),
                                            ToString(Scenes::PlayerSelection), ToString(Scenes::GamePlay)});
    engine::SceneManager::Register(kGamePlayScene, [] { BuildGamePlayScene(); });
    RegisterTimeControlCommand();

    using engine::ScriptHooks::FindCommand;
    using engine::ScriptHooks::FindDump;
    // Save, session and pick are added only if nobody has registered that name before, so an
    // earlier registration stays in force. The level dump is registered without such a check.
    if (!FindDump("save")) engine::ScriptHooks::RegisterDump("save", DumpSave);
    if (!FindDump("session")) engine::ScriptHooks::RegisterDump("session", [] { return DumpSession(); });
    engine::ScriptHooks::RegisterDump("level", [] { return DumpLevel(); });
    if (!FindCommand("pick")) engine::ScriptHooks::RegisterCommand("pick", CommandPick);
}

}  // namespace game
