// levelcheck: plays every level of the campaign headless and reports whether
// it can be won. For each level it searches team-A armies within the level's
// cash and unit cap, made of the regular units of the classes that start
// unlocked (Ranged, Melee) at upgrade level 0, places them through the real
// placement input, runs the real battle (seeded, fixed frame time, no
// drawing) and prints the best win found.
//
//   levelcheck [--levels A-B] [--seed N] [--fps N] [--max-seconds S] [--content DIR]
//
// Exit status 0 when every level checked is winnable, no level from 4 on is
// won by a single unit, and the enemy army grows from level to level.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scratch_dir.h"
#include "app/setup.h"
#include "engine/core/cli.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/host.h"
#include "engine/host/launch_options.h"
#include "engine/host/simulated_host.h"
#include "engine/storage/paths.h"
#include "engine/ui/graphic.h"
#include "engine/view/camera.h"
#include "game/ads/register_ads.h"
#include "game/army/army_picker_builder.h"
#include "game/army/npc_spawner.h"
#include "game/battle/npc_manager.h"
#include "game/battle/register_battle.h"
#include "game/scenes/connect_game.h"
#include "game/scenes/gameplay_scene.h"
#include "game/session/game_constants.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace {

using namespace game;

struct Options {
    int firstLevel = 1;
    int lastLevel = 0;  // 0: every playable level
    uint64_t seed = 1;
    int fps = 30;
    double maxSeconds = 240;  // battle time after which a battle counts as lost
    std::string content;      // empty: the built-in content folder
};

// `id` is the row number in the game's unit list, while an Army holds positions in the roster. The
// two differ as soon as a row is left out.
struct UnitType {
    int id;
    std::string name;
    int price;
};

using Army = std::vector<int>;  // indexes into the roster

// What one battle gave. cashLeft is read after the units are placed and before the fight, so it is
// set for lost battles too.
struct Outcome {
    bool won = false;
    bool placedAll = false;
    int placed = 0;
    int cashLeft = 0;
    double seconds = 0;
    int survivors = 0;
};

// One table row. `best` and `bestOutcome` mean something only when `found` is true.
struct LevelReport {
    int level = 0;
    int cash = 0, cap = 0;
    int enemyUnits = 0, enemyValue = 0;
    bool timed = false;
    int battles = 0;
    bool found = false;
    Army best;
    Outcome bestOutcome;
    std::vector<std::string> singleWins;
};

// Leaves `out` unchanged when the text is not a number from 1 to 1000.
bool ParseLevel(const std::string& s, int& out) {
    std::optional<int> v = engine::ParseInt(s);
    if (!v || *v < 1 || *v > 1000) return false;
    out = *v;
    return true;
}

// A single number sets both ends, so "3" checks level 3 alone. On "5-1" both values are already
// stored when the order test fails, so a caller must not use them after false.
bool ParseRange(const std::string& s, int& a, int& b) {
    size_t dash = s.find('-');
    if (dash == std::string::npos) return ParseLevel(s, a) && ParseLevel(s, b);
    return ParseLevel(s.substr(0, dash), a) && ParseLevel(s.substr(dash + 1), b) && b >= a;
}

// -1 to go on, else the status to exit with.
int ParseOptions(int argc, char** argv, Options& o) {
    namespace cli = engine::cli;
    CLI::App app{
        "plays every level of the campaign headless and reports whether it can be won\n"
        "For each level it searches team-A armies within the level's cash and unit cap, made\n"
        "of the regular units of the classes that start unlocked at upgrade level 0, places\n"
        "them through the real placement input, runs the real battle (seeded, fixed frame\n"
        "time, no drawing) and prints the best win found.",
        "levelcheck"};
    app.add_option_function<std::string>(
           "--levels",
           [&o](const std::string& v) {
               if (!ParseRange(v, o.firstLevel, o.lastLevel))
                   throw cli::BadValue("--levels", v, "a level or a range A-B, 1 to 1000, A <= B");
           },
           "the levels to check, e.g. 3 or 1-5 (default every playable level)")
        ->type_name("A-B");
    cli::Integer<uint64_t>(app, "--seed", o.seed, 0, UINT64_MAX, "seed of the battles (default 1)");
    cli::Integer(app, "--fps", o.fps, 10, 240, "fixed frame rate of the battles (default 30)");
    cli::Real(app, "--max-seconds", o.maxSeconds, 10, 3600,
              "battle time after which a battle counts as lost (default 240)");
    cli::Text(app, "--content", o.content, "the content folder (default the built-in one)", "DIR",
              "a folder");
    app.footer(
        "0  every level checked is winnable, none from 4 on is won by a single unit,\n"
        "   and the enemy army grows from level to level\n"
        "1  a level fails one of these\n"
        "2  a bad command line or content folder");
    // A status of zero or more means the program should end here; a negative one means the options
    // were read and the run goes on.
    if (int status = cli::Parse(app, argc, argv); status >= 0) return status;
    if (!o.content.empty() && !std::filesystem::is_directory(o.content))
        return cli::Refuse(app, "--content: no folder " + o.content);
    return -1;
}

// The roster the player starts with: regular rows of the classes that start
// unlocked, at level 0, whose unit template exists.
std::vector<UnitType> StartingRoster() {
    // Rows are skipped, not renumbered, so each entry carries its own row number for later
    // lookups. If row 0 is skipped, roster[0] may hold id 1.
    std::vector<UnitType> roster;
    const auto& rows = GameMeta::GetMetaList();
    for (size_t i = 0; i < rows.size() && i < 29; ++i) {
        const GameMetaData& r = rows[i];
        if (r.CharacterType != CharacterTypes::Ranged && r.CharacterType != CharacterTypes::Melee) continue;
        int id = static_cast<int>(i);
        auto meta = GameMeta::GetCharacterMeta(id, 0);
        // The price is read from these attributes below, so a row without them cannot be searched.
        if (!meta || !meta->CharacterAttributes) continue;
        if (!engine::Resources::LoadPrefab(UnitTemplatePath(id))) {
            std::printf("note: %s (%d) has no unit template and is left out of the search\n",
                        r.CharacterName.c_str(), id);
            continue;
        }
        roster.push_back({id, r.CharacterName, meta->CharacterAttributes->CoinsPrice});
    }
    return roster;
}

void Step(float dt) {
    engine::Engine::Get().Step(dt);
}

// The pick the picker's stats panel makes for a unit button.
void Pick(int id) {
    // Fills in the GameManager's current choice, which the next Touch then places. It must
    // therefore run before each Touch, as Play does.
    GameManager& gm = GameManager::Instance();
    auto meta = GameMeta::GetCharacterMeta(id, 0);
    gm.Prefab_to_Instantiate = engine::Resources::LoadPrefab(UnitTemplatePath(id));
    gm.MetaOfPlayer = meta;
    gm.PriceOfObjectToInstantiate = meta ? meta->CharacterAttributes->CoinsPrice : 0;
    gm.UpgradeId = 0;
}

// Front rows first, spread across the width of the placement surface.
engine::Vector3 Slot(int k) {
    // Six units to a row, 3.5 apart and centred on z = 0, with rows 3 apart along x. Unit 7 is in
    // row 1, column 1: z = (1 - 2.5) * 3.5 = -5.25 and x is 6 from the area's low edge.
    const PlacementArea area = TeamAPlacementArea();
    const int perRow = 6;
    int row = k / perRow, col = k % perRow;
    float z = (static_cast<float>(col) - (perRow - 1) * 0.5f) * 3.5f;
    float x = area.center.x - area.size.x * 0.5f + 3.0f + 3.0f * static_cast<float>(row);
    return {x, area.center.y, z};
}

// One touch at a world point through the real input, as a finger would.
void Touch(engine::Vector3 world, float dt) {
    // The press and the release each get a frame of their own; without the step between them no
    // frame would see the button down. One touch therefore advances the game by two frames.
    // Without a main camera nothing is touched, and the unit is missing from the count Play reads.
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    engine::Vector3 s = cam->WorldToScreenPoint(world);
    engine::Input::SetPointerPosition({s.x, s.y});
    engine::Input::SetButton(0, true);
    Step(dt);
    engine::Input::SetButton(0, false);
    Step(dt);
}

// Plays one battle from a clean engine to its end: load the scene, place the units by touch,
// start, and step until a side is gone, the game reports a loss or the time is up. An early return
// leaves `won` false, so a battle that could not be set up or started counts as not won.
Outcome Play(int level, const std::vector<UnitType>& roster, const Army& army, const Options& o,
             uint64_t seed) {
    Outcome out;
    const float dt = 1.0f / static_cast<float>(o.fps);
    GameManager& gm = GameManager::Instance();
    gm.CurrentLevel = level;
    gm.Sandbox = false;
    gm.SessionStatus = 1;
    gm.CurrentPlayer = 1;
    // Every battle starts from a clean engine, so its result depends on its
    // seed alone, not on the battles before it.
    engine::Engine::Get().Reset();
    CreateAdSingletons();
    // Seeded after the reset and right before the scene loads, so the loading and all that follows
    // draw from this seed's sequence.
    engine::Random::InitState(seed);
    engine::SceneManager::LoadSceneNow(kGamePlayScene);
    // One frame runs before the manager and the spawner are looked up.
    Step(dt);
    NPCManager* m = NPCManager::Instance();
    NPCSpawner* spawner = m ? m->GetComponent<NPCSpawner>() : nullptr;
    if (!m || !spawner) return out;
    for (size_t k = 0; k < army.size(); ++k) {
        // army[k] is a roster position; Pick wants the row number behind it.
        Pick(roster[static_cast<size_t>(army[k])].id);
        Touch(Slot(static_cast<int>(k)), dt);
    }
    // Counts the units that really stand on the field. If a touch placed nothing, placedAll turns
    // false and CheckLevel will not take the battle as a best win.
    out.placed = spawner->countA;
    out.placedAll = out.placed == static_cast<int>(army.size());
    // The money left comes from the price text on the screen, so it is the game's own sum, not one
    // worked out here. It stays 0 when the text object is missing.
    if (auto* t = spawner->TeamA_Price.get()) ParsePrice(t->text, out.cashLeft);
    m->StartBattle();
    if (!gm.BattleStarted) return out;
    // Engine time, not wall time: the limit means the same number of frames on any machine. At 30
    // frames a second 240 s is about 7200 steps.
    const double start = engine::Time::time();
    while (m->TeamACount > 0 && m->TeamBCount > 0 && gm.GameStatus != "Loose" &&
           engine::Time::time() - start < o.maxSeconds)
        Step(dt);
    out.seconds = engine::Time::time() - start;
    // Running out of time leaves enemies standing and so is no win; neither is a battle in which
    // both sides fall.
    out.won = m->TeamBCount == 0 && m->TeamACount > 0 && gm.GameStatus != "Loose";
    out.survivors = m->TeamACount;
    return out;
}

int ArmyCost(const std::vector<UnitType>& roster, const Army& army) {
    int c = 0;
    for (int i : army) c += roster[static_cast<size_t>(i)].price;
    return c;
}

// Counts by roster position, so the text follows the roster's order, not the order of placing: {2,
// 0, 2} gives one of the first type plus two of the third.
std::string Describe(const std::vector<UnitType>& roster, const Army& army) {
    std::vector<int> counts(roster.size(), 0);
    for (int i : army) counts[static_cast<size_t>(i)] += 1;
    std::string s;
    for (size_t i = 0; i < roster.size(); ++i) {
        if (!counts[i]) continue;
        if (!s.empty()) s += " + ";
        s += std::to_string(counts[i]) + " " + roster[i].name;
    }
    return s.empty() ? "-" : s;
}

// More cash left wins, then fewer units, then the shorter battle. A full tie returns false, so the
// army found first is kept.
bool Better(const Outcome& a, const Army& armyA, const Outcome& b, const Army& armyB) {
    if (a.cashLeft != b.cashLeft) return a.cashLeft > b.cashLeft;
    if (armyA.size() != armyB.size()) return armyA.size() < armyB.size();
    return a.seconds < b.seconds;
}

// Searches in three rounds: single units, the largest army of one type with the winners then cut
// down, and mixes of two types. Each battle goes through `run`, which keeps the best win, so the
// rounds need not pass their armies on. The search tries chosen armies, not all of them: no win
// found does not prove that none exists.
LevelReport CheckLevel(int level, const std::vector<UnitType>& roster, const Options& o) {
    LevelReport r;
    r.level = level;
    const LevelContent content = LoadLevelContent(level);
    r.cash = content.cash;
    r.cap = content.unitCap;
    r.timed = content.isTimeBased;
    r.enemyUnits = static_cast<int>(content.teamB.size());
    // Sums the price of each enemy at its own upgrade level. A unit without catalogue data adds
    // nothing to the value, though it is in enemyUnits.
    for (const LevelUnit& u : content.teamB)
        if (auto meta = GameMeta::GetCharacterMeta(u.id, u.upgrade))
            r.enemyValue += meta->CharacterAttributes->CoinsPrice;

    // All battles of a level share one seed, so armies are compared under the same random start.
    // Seed 1 at level 3 gives 1000003 + 23757 = 1023760; large seeds wrap around, which is well
    // defined for unsigned numbers.
    uint64_t seed = o.seed * 1000003ULL + static_cast<uint64_t>(level) * 7919ULL;
    // Returns the outcome whether or not it became the best. The best win also needs every unit
    // placed, or a smaller army than the one recorded would get the credit.
    auto run = [&](const Army& army) {
        ++r.battles;
        Outcome out = Play(level, roster, army, o, seed);
        if (out.won && out.placedAll && (!r.found || Better(out, army, r.bestOutcome, r.best))) {
            r.found = true;
            r.best = army;
            r.bestOutcome = out;
        }
        return out;
    };
    auto affordable = [&](const Army& army) {
        return static_cast<int>(army.size()) <= r.cap && ArmyCost(roster, army) <= r.cash;
    };

    // A single unit of each type.
    for (size_t t = 0; t < roster.size(); ++t) {
        // The braces make an army with one unit of type t; parentheses would make t units of type
        // 0.
        Army one{static_cast<int>(t)};
        if (!affordable(one)) continue;
        if (run(one).won) r.singleWins.push_back(roster[t].name);
    }
    // One type: the largest army it affords. The winners (cheapest first, at
    // most four) are then cut down to the fewest units that still win.
    struct Tried {
        // How the largest army of one type did; `most` is its size and the upper end of the
        // cut-down search.
        size_t type;
        bool won;
        int survivors;
        int most;
    };
    std::vector<Tried> tried;
    for (size_t t = 0; t < roster.size(); ++t) {
        // Whole units only: cash 500 at price 120 with a cap of 10 gives 4. A price of 0 would
        // divide by zero, so then the cap alone decides.
        int most = std::min(r.cap, roster[t].price > 0 ? r.cash / roster[t].price : r.cap);
        // An army of one was already played in the first round.
        if (most < 2) continue;
        Outcome out = run(Army(static_cast<size_t>(most), static_cast<int>(t)));
        // Losers share one negative score, so among them the later sort sees no difference.
        tried.push_back({t, out.won, out.won ? out.survivors : -r.enemyUnits, most});
    }
    std::vector<Tried> winners;
    for (const Tried& t : tried)
        if (t.won) winners.push_back(t);
    std::sort(winners.begin(), winners.end(),
              [&](const Tried& a, const Tried& b) { return roster[a.type].price < roster[b.type].price; });
    if (winners.size() > 4) winners.resize(4);
    for (const Tried& w : winners) {
        // Halves the gap between a size taken as too small and one known to win. From 10 it tries
        // 5; if 5 wins it tries 3, and if 3 loses it tries 4. This relies on more units of a type
        // not doing worse. The result is not read from hi, as `run` has already kept the best win.
        int lo = 1, hi = w.most;  // hi wins
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (run(Army(static_cast<size_t>(mid), static_cast<int>(w.type))).won)
                hi = mid;
            else
                lo = mid;
        }
    }
    // Two types, alternating, as many as the cash and the cap allow: pairs of
    // the four types that did best alone.
    std::sort(tried.begin(), tried.end(), [](const Tried& a, const Tried& b) {
        if (a.won != b.won) return a.won;
        return a.survivors > b.survivors;
    });
    // Four types make at most six pairs, which bounds the battles of this round.
    if (tried.size() > 4) tried.resize(4);
    for (size_t i = 0; i < tried.size(); ++i)
        for (size_t j = i + 1; j < tried.size(); ++j) {
            const size_t a = tried[i].type, b = tried[j].type;
            Army mix;
            // When the type whose turn it is no longer fits, the other gets the place, and the
            // army is full when neither fits. With cash 70 and prices 40 and 15 the picks are a,
            // b, then b instead of a, for exactly 70. The cap ends the loop even if units cost
            // nothing.
            for (int k = 0;; ++k) {
                Army next = mix;
                next.push_back(static_cast<int>(k % 2 == 0 ? a : b));
                if (!affordable(next)) {
                    next.back() = static_cast<int>(k % 2 == 0 ? b : a);
                    if (!affordable(next)) break;
                }
                mix = next;
            }
            if (mix.size() >= 2) run(mix);
        }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int status = ParseOptions(argc, argv, o); status >= 0) return status;
    const auto wallStart = std::chrono::steady_clock::now();
    engine::Debug::SetEcho(false);
    // Progress goes to a throwaway folder: the player's save is never touched.
    const std::string dir = armybattle::MakeScratchDir("armybattle-levelcheck");
    if (dir.empty()) {
        std::fprintf(stderr, "levelcheck: cannot make a folder in the temp folder\n");
        return 1;
    }
    // Set before LoadProgress below, so that progress is looked up in the scratch folder.
    engine::Storage::SetDataDir(dir);
    if (!o.content.empty()) engine::Resources::SetContentDir(o.content);
    // The launch settings and the content folder are in place before InstallEngine and the
    // registrations run.
    engine::Launch().headless = true;
    engine::Launch().fps = o.fps;
    armybattle::InstallEngine();
    engine::HostBridge::SetHost(std::make_shared<engine::SimulatedAdHost>(engine::AdHostMode::Silent));
    RegisterBattle();
    RegisterArmyComponents();
    RegisterPicker();
    RegisterAds();
    RegisterGamePlay();
    ConnectGame();

    // A fresh save object first, then the load, so the run does not depend on what the player has
    // earned.
    SaveData::Instance() = std::make_shared<SaveData>();
    ZUV_SaveLoad::LoadProgress();
    // StartingRoster reads this list, so it must be filled first.
    GameMeta::InitializeMetaList();
    GameManager::Instance().Initialized = true;

    const std::vector<UnitType> roster = StartingRoster();
    const int playable = LoadLevelSetContent().PlayableLevels;
    // A range past the end is cut: 18-99 with 20 playable levels checks 18 to 20.
    const int last = o.lastLevel > 0 ? std::min(o.lastLevel, playable) : playable;
    std::printf("roster:");
    for (const UnitType& u : roster) std::printf(" %s (%d)", u.name.c_str(), u.price);
    std::printf("\n\n");
    std::printf(
        "| level | cash | cap | enemy units | enemy value | best win found | units used | cash left | battle "
        "time | single-unit win | battles |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");

    bool ok = true;
    // Below any sum of prices, so the first level checked has nothing to beat. Later ones are
    // compared with the level before them in this run.
    int previousValue = -1;
    std::vector<std::string> problems;
    for (int level = o.firstLevel; level <= last; ++level) {
        LevelReport r = CheckLevel(level, roster, o);
        std::string singles = r.singleWins.empty() ? "none" : "";
        for (const std::string& s : r.singleWins) singles += (singles.empty() ? "" : ", ") + s;
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", r.bestOutcome.seconds);
        std::printf("| %d%s | %d | %d | %d | %d | %s | %d | %d | %s | %s | %d |\n", level,
                    r.timed ? " (timed)" : "", r.cash, r.cap, r.enemyUnits, r.enemyValue,
                    r.found ? Describe(roster, r.best).c_str() : "NONE",
                    r.found ? static_cast<int>(r.best.size()) : 0, r.found ? r.bestOutcome.cashLeft : 0,
                    r.found ? time : "-", singles.c_str(), r.battles);
        // Output to a file or pipe is buffered; the flush shows each level as soon as it is done,
        // which matters in a long run.
        std::fflush(stdout);
        if (!r.found) problems.push_back("level " + std::to_string(level) + " is not winnable");
        if (level >= 4 && !r.singleWins.empty())
            problems.push_back("level " + std::to_string(level) + " is won by a single unit");
        // Equal counts as a problem too: 1200 after 1200 is not growth.
        if (r.enemyValue <= previousValue)
            problems.push_back("level " + std::to_string(level) +
                               " brings no stronger army than the level before");
        previousValue = r.enemyValue;
    }
    ok = problems.empty();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("\n%s (%.1f s)\n", ok ? "all levels pass" : "problems:", wall);
    for (const std::string& p : problems) std::printf("  - %s\n", p.c_str());
    // The engine is reset while the scratch folder still exists, and only then is the folder
    // removed.
    engine::Engine::Get().Reset();
    armybattle::RemoveScratchDir(dir);
    return ok ? 0 : 1;
}
