// pictures: draws the pictures a developer looks at after changing how units
// move or how the fields look, into a folder: a melee blow and an archer's
// shot frame by frame, cavalry at the run and a crowd at rest, the placement
// view of one level per field, a hills level placed and fighting, a 200 v 200
// battle on a field at high and low quality, and fallen bodies up close.
//
//   pictures --out DIR [--only NAME]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scratch_dir.h"
#include "app/setup.h"
#include "engine/audio/audio.h"
#include "engine/core/cli.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"
#include "engine/physics/ragdoll.h"
#include "engine/physics/terrain.h"
#include "engine/render/window_frontend.h"
#include "engine/services/animator.h"
#include "engine/services/quality.h"
#include "engine/storage/paths.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/ads/register_ads.h"
#include "game/army/army_picker_builder.h"
#include "game/army/npc_spawner.h"
#include "game/army/show_image_on_buttons.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/npc_weapon.h"
#include "game/battle/register_battle.h"
#include "game/scenes/battle_test_scene.h"
#include "game/scenes/battlefield.h"
#include "game/scenes/connect_game.h"
#include "game/scenes/gameplay_scene.h"
#include "game/session/game_constants.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace {

using namespace engine;
using namespace game;

constexpr float kFrame = 1.0f / 60.0f;

void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) Engine::Get().Step(kFrame);
}
void RunSeconds(float seconds) {
    Step(static_cast<int>(seconds / kFrame + 0.5f));
}

// The game as a run has it, once.
void RegisterGame() {
    armybattle::InstallEngine();
    HostBridge::SetHost(std::make_shared<SimulatedAdHost>(AdHostMode::Silent));
    RegisterBattle();
    RegisterArmyComponents();
    RegisterPicker();
    RegisterAds();
    RegisterGamePlay();
    RegisterBattleTestScene();
    ConnectGame();
    RegisterGameWithEngine();  // the part models
    // Stand-ins for the front-end scenes the buttons lead to.
    for (const char* name : {"SplashScreen", "MainMenu", "LevelSelection", "PlayerSelection"})
        if (!SceneManager::Exists(name)) SceneManager::Register(name, [] {});
}

// Each set starts from an empty engine and a new session.
void Fresh() {
    Engine::Get().Reset();
    Debug::ClearLog();
    Audio::ClearPlays();
    Input::Reset();
    Random::InitState(11);
    SetBattleTestKinds({});
    SetBattleTestUnits(0);
    GameManager::ResetInstance();
    ConnectGame();
    CreateAdSingletons();
    SaveData::Instance() = std::make_shared<SaveData>();
    ZUV_SaveLoad::LoadProgress();
    GameMeta::InitializeMetaList();
    GameManager::Instance().Initialized = true;
}

struct Painter {
    WindowFrontend* window = nullptr;
    std::filesystem::path dir;
    int written = 0, failed = 0;

    void Shot(const std::string& name) {
        std::string file = (dir / name).string(), error;
        if (window->Screenshot(file, &error)) {
            ++written;
        } else {
            ++failed;
            std::fprintf(stderr, "pictures: %s not written: %s\n", file.c_str(), error.c_str());
        }
    }
};

// False with a reason printed.
bool Missing(const char* what) {
    std::fprintf(stderr, "pictures: %s\n", what);
    return false;
}

// ---- Units in motion.

void OpenBattleTest(std::vector<int> kinds, int perTeam) {
    SetBattleTestKinds(std::move(kinds));
    SetBattleTestUnits(perTeam);
    SceneManager::LoadSceneNow(kBattleTestScene);
    Step();
}

// A live unit of the given weapon kind whose next blow is due within
// `within` seconds, or null.
NPCBehaviour* AboutToStrike(NPCWeapons weapon, float within) {
    for (GameObject* g : Engine::Get().Objects()) {
        auto* b = g->GetComponent<NPCBehaviour>();
        auto* a = g->GetComponent<Animator>();
        auto* w = g->GetComponent<NPCWeapon>();
        if (!b || !a || !w || w->Weapon != weapon || !a->hasNextBlow() || b->Era != NPCEra::Other) continue;
        double until = a->nextBlow() - Time::time();
        if (until > 0 && until < within) return b;
    }
    return nullptr;
}

// Frames through one blow, seen from the unit's side.
bool Blow(Painter& p, NPCWeapons weapon, const std::string& prefix) {
    NPCBehaviour* u = nullptr;
    for (int f = 0; f < 60 * 30 && !u; ++f) {
        Step();
        u = AboutToStrike(weapon, 0.5f);
    }
    if (!u) return Missing("no unit came to strike");
    Vector3 at = u->transform()->position();
    Vector3 fwd = u->transform()->forward();
    Vector3 side{fwd.z, 0, -fwd.x};
    Camera* cam = Camera::main();
    if (!cam) return Missing("the battle has no camera");
    cam->transform()->SetPosition(at + side * 3.2f + fwd * 0.6f + Vector3{0, 1.8f, 0});
    cam->transform()->LookAt(at + fwd * 0.6f + Vector3{0, 1.2f, 0});
    for (int i = 0; i < 16; ++i) {
        Step(2);
        p.Shot(prefix + std::to_string(i) + ".png");
    }
    return true;
}

bool MeleeBlow(Painter& p) {
    OpenBattleTest({7}, 1);  // a swordsman each side
    NPCManager::Instance()->StartBattle();
    return Blow(p, NPCWeapons::MELEE, "clash_melee_");
}

bool ArcherShot(Painter& p) {
    OpenBattleTest({0}, 1);  // an archer each side
    NPCManager::Instance()->StartBattle();
    return Blow(p, NPCWeapons::PROJECTILE, "clash_archer_");
}

bool CavalryAndCrowd(Painter& p) {
    OpenBattleTest({10, 12, 33, 25}, 4);  // knights, scouts, elephants and giants
    Camera* cam = Camera::main();
    if (!cam) return Missing("the battle has no camera");
    // At rest before the battle: everyone breathes at their own time.
    Vector3 first{};
    for (GameObject* g : Engine::Get().Objects())
        if (auto* b = g->GetComponent<NPCBehaviour>(); b && b->Team == NPCTeams::TeamA) {
            first = b->transform()->position();
            break;
        }
    cam->transform()->SetPosition(first + Vector3{9, 5, -6});
    cam->transform()->LookAt(first + Vector3{2, 1, 0});
    RunSeconds(1.0f);
    p.Shot("crowd_rest.png");
    NPCManager::Instance()->StartBattle();
    RunSeconds(2.2f);
    for (GameObject* g : Engine::Get().Objects()) {
        auto* b = g->GetComponent<NPCBehaviour>();
        if (!b || b->CharacterId != 12 || b->NPC_State->State != NPCStates::Chase) continue;
        Vector3 fwd = b->transform()->forward();
        Vector3 side{fwd.z, 0, -fwd.x};
        for (int i = 0; i < 6; ++i) {
            // The camera rides along beside the horse.
            Vector3 at = b->transform()->position();
            cam->transform()->SetPosition(at + side * 7.0f + fwd * 1.0f + Vector3{0, 1.6f, 0});
            cam->transform()->LookAt(at + Vector3{0, 1.0f, 0});
            p.Shot("cavalry_run_" + std::to_string(i) + ".png");
            Step(3);
        }
        return true;
    }
    return Missing("no scout at the run");
}

// ---- Fields.

// Opens the battle scene at a level, as level selection does.
void OpenLevel(int level) {
    GameManager& gm = GameManager::Instance();
    gm.CurrentLevel = level;
    gm.SessionStatus = 1;
    gm.Sandbox = false;
    SceneManager::LoadSceneNow(kGamePlayScene);
    Step();
}

// Taps the picker's button of a unit type (its class panel shown first).
bool TapUnitButton(int characterId, const char* tab) {
    if (!UI::Click(tab)) return false;
    Step();
    for (GameObject* g : Engine::Get().Objects()) {
        auto* b = g->GetComponent<ShowImageOnButtons>();
        if (b && b->characterId == characterId && g->activeInHierarchy()) {
            bool ok = UI::Click(g);
            Step();
            return ok;
        }
    }
    return false;
}

// One touch on the battlefield through the real pointer input.
void TouchWorld(Vector3 world) {
    Camera* cam = Camera::main();
    if (!cam) return;
    Vector3 s = cam->WorldToScreenPoint(world);
    Input::SetPointerPosition({s.x, s.y});
    Input::SetButton(0, true);
    Step();
    Input::SetButton(0, false);
    Step();
}

Vector3 FrontSlot(int k) {
    PlacementArea a = TeamAPlacementArea();
    const int row = k / 6, col = k % 6;
    return {a.center.x - a.size.x * 0.5f + 3.0f + 3.0f * static_cast<float>(row), a.center.y,
            (static_cast<float>(col) - 2.5f) * 3.5f};
}

bool FieldPlacementViews(Painter& p) {
    for (int level : {3, 7, 12, 17}) {
        OpenLevel(level);
        RunSeconds(2.0f);  // the placement camera's glide
        p.Shot("field_level_" + std::to_string(level) + ".png");
    }
    return true;
}

// A level on the hills: its army placed, then mid-battle, the units on the
// slopes where they stand.
bool HillsLevel(Painter& p) {
    QualitySettings::SetQualityLevel(5);
    OpenLevel(9);
    RunSeconds(2.0f);
    if (!TapUnitButton(4, "Ranged")) return Missing("no button of unit 4");
    for (int k = 0; k < 6; ++k) TouchWorld(FrontSlot(k));
    if (!TapUnitButton(0, "Ranged")) return Missing("no button of unit 0");
    for (int k = 6; k < 12; ++k) TouchWorld(FrontSlot(k));
    p.Shot("hills_level_placement.png");
    if (!UI::Click("StartButton")) return Missing("no start button");
    RunSeconds(6.0f);
    p.Shot("hills_level_battle.png");
    // Low beside the unit standing highest on a slope, to see its feet.
    GameObject* high = nullptr;
    float best = 0.5f;
    for (GameObject* g : Engine::Get().Objects())
        if (auto* u = g->GetComponent<NPCBehaviour>(); u && u->Health > 0 && g->activeInHierarchy()) {
            Vector3 at = g->transform->position();
            if (float h = TerrainField::GroundAt(at.x, at.z); h > best) {
                best = h;
                high = g;
            }
        }
    Camera* cam = Camera::main();
    if (!high || !cam) return true;  // nobody on a slope: the two pictures stand
    for (auto* c : cam->gameObject->GetComponents<Behaviour>())
        if (c != cam) c->SetEnabled(false);  // hold the camera where it is put
    Vector3 at = high->transform->position();
    cam->transform()->SetPosition(at + Vector3{5.0f, 1.6f, 4.0f});
    cam->transform()->LookAt(at + Vector3{0, 0.6f, 0});
    Step();
    p.Shot("hills_level_slope_close.png");
    return true;
}

// The battle at 200 per team on a hilly field: mid-fight at the highest and
// lowest quality, and a close look at a fallen body.
bool BattleOnAField(Painter& p) {
    OpenBattleTest({}, 200);
    GameObject* ground = GameObject::Find("Ground");
    if (!ground) return Missing("the battle has no ground");
    if (auto* r = ground->GetComponent<MeshRenderer>()) r->SetEnabled(false);
    if (!BuildBattlefield(ground, "Fields/Hills")) return Missing("the Hills field did not build");
    NPCManager::Instance()->StartBattle();
    RunSeconds(7.0f);
    for (int level : {5, 0}) {
        QualitySettings::SetQualityLevel(level);
        p.Shot(level == 5 ? "battle_200_high.png" : "battle_200_low.png");
    }
    QualitySettings::SetQualityLevel(5);
    for (GameObject* g : Engine::Get().Objects())
        if (auto* r = g->GetComponent<Ragdoll>(); r && r->posed()) {
            Camera* cam = Camera::main();
            if (!cam) break;
            Vector3 at = r->torsoPosition();
            cam->transform()->SetPosition(at + Vector3{5.0f, 3.0f, -5.0f});
            cam->transform()->LookAt(at);
            p.Shot("ragdoll_close.png");
            break;
        }
    return true;
}

// Fallen soldiers up close: thrown by a blow, lying on the field.
bool FallenBodies(Painter& p) {
    Engine::Get().Reset();
    if (!BuildBattlefield(CreateGameObject("Ground"), "Fields/Hills"))
        return Missing("the Hills field did not build");
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    const Vector3 at{-20, 0, 28};  // a slope beside the fight
    float ground = TerrainField::GroundAt(at.x, at.z);
    cam->transform->SetPosition(at + Vector3{3.5f, ground + 2.5f, -4.0f});
    cam->transform->LookAt(at + Vector3{-0.5f, ground + 0.4f, 0.8f});
    for (int k = 0; k < 3; ++k) {
        const auto* prefab = Resources::LoadPrefab(k == 1 ? "Army/7/7" : "Army/1/1");
        if (!prefab) return Missing("no unit template Army/1/1 or Army/7/7");
        GameObject* u =
            Instantiate(prefab, at + Vector3{static_cast<float>(k) - 1.0f, 0, static_cast<float>(k % 2)},
                        Quaternion::Euler(0, 30.0f * static_cast<float>(k), 0));
        Step();
        auto* body = u->AddComponent<Ragdoll>();
        if (!body->Begin({-2.5f + static_cast<float>(k), 2.0f, 2.0f}, 1.9f, 0.6f, ground))
            return Missing("a body did not fall");
    }
    RunSeconds(2.0f);
    p.Shot("fallen_bodies.png");
    return true;
}

struct Set {
    const char* name;
    bool (*make)(Painter&);
};

const Set kSets[] = {
    {"melee", MeleeBlow},         {"archer", ArcherShot},
    {"cavalry", CavalryAndCrowd}, {"fields", FieldPlacementViews},
    {"hills", HillsLevel},        {"battle", BattleOnAField},
    {"fallen", FallenBodies},
};

}  // namespace

int main(int argc, char** argv) {
    std::string out, only;
    std::vector<std::string> names;
    for (const Set& s : kSets) names.push_back(s.name);
    CLI::App app{
        "draws the pictures of units in motion and of the fields into a folder\n"
        "Sets: melee and archer (a blow and a shot frame by frame from the side), cavalry\n"
        "(a crowd at rest, scouts at the run), fields (the placement view of one level per\n"
        "field), hills (a hills level placed and fighting, a unit on a slope), battle\n"
        "(200 v 200 on the hills at high and low quality, a fallen body) and fallen\n"
        "(bodies thrown onto a slope). Drawn at 1280x720 with the player's renderer; with\n"
        "no display, offscreen through EGL.",
        "pictures"};
    engine::cli::Text(app, "--out", out, "the folder to write the PNG files into (made if missing)", "DIR",
                      "a folder")
        ->required();
    engine::cli::Choice(app, "--only", only, names,
                        "one set: melee, archer, cavalry, fields, hills, battle or fallen");
    app.footer(
        "0  every picture was written\n1  no GL context, or a picture could not be made\n2  a bad command "
        "line");
    if (int status = engine::cli::Parse(app, argc, argv); status >= 0) return status;
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) return engine::cli::Refuse(app, "--out: cannot make " + out + ": " + ec.message());

    Debug::SetEcho(false);
    const std::string data = armybattle::MakeScratchDir("armybattle-pictures");
    if (data.empty()) return std::fprintf(stderr, "pictures: cannot make a folder in the temp folder\n"), 1;
    Storage::SetDataDir(data);
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    RegisterGame();
    auto window = std::make_unique<WindowFrontend>();
    WindowFrontendOptions o;
    o.hidden = true;
    o.vsync = false;
    o.audio = false;
    o.icons = false;
    std::string error;
    if (!window->Open(o, &error)) {
        std::fprintf(stderr, "pictures: no GL context (%s)\n", error.c_str());
        armybattle::RemoveScratchDir(data);
        return 1;
    }
    Painter painter{window.get(), out};
    int setsFailed = 0;
    for (const Set& s : kSets) {
        if (!only.empty() && only != s.name) continue;
        Fresh();
        if (!s.make(painter)) {
            ++setsFailed;
            std::fprintf(stderr, "pictures: the set %s is not complete\n", s.name);
        }
    }
    Engine::Get().Reset();
    window.reset();
    armybattle::RemoveScratchDir(data);
    std::printf("pictures: %d written into %s, %d failed\n", painter.written, out.c_str(),
                painter.failed + setsFailed);
    return painter.failed + setsFailed == 0 ? 0 : 1;
}
