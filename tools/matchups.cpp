// matchups: plays every pair of catalogue rows against each other with armies
// of equal cost, headless and seeded, on every core (one worker process per
// core: the engine is single-threaded), and reports how the catalogue is
// balanced: a CSV per upgrade level, a heat map PNG (row against column, win
// rate as colour) and the ten most one-sided pairs.
//
//   matchups [--catalogue FILE] [--coins N] [--levels 0,4] [--seeds N]
//            [--jobs N] [--out DIR] [--max-seconds S] [--fps N]
//            [--mirror UNITS [--kinds A,B,..]]   (mirror battles of the demo mix,
//            or of those rows, in the demo scene instead) [--content DIR]
//
// Exit status 2 on bad input, before anything is written.
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/scratch_dir.h"
#include "app/setup.h"
#include "engine/core/cli.h"
#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/launch_options.h"
#include "engine/render/png.h"
#include "engine/storage/paths.h"
#include "game/battle/battle_trial.h"
#include "game/battle/npc_manager.h"
#include "game/battle/register_battle.h"
#include "game/scenes/battle_test_scene.h"
#include "game/session/game_constants.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "tools/balance_summary.h"
#include "tools/matchups_sweep.h"

namespace {

using namespace game;

struct Options {
    std::string catalogue;  // empty: the content's "GameMeta"
    int coins = 600;
    std::vector<int> levels = {0, 4};
    int seeds = 4;
    int jobs = 0;  // 0: every core
    std::string out = "matchups";
    double maxSeconds = 300;
    int fps = 30;
    int mirror = 0;
    std::vector<int> kinds;  // for --mirror: the demo mix when empty
    std::string content;     // empty: the built-in content folder
    std::string mods;        // empty: no mods
};

struct Army {
    int id = 0;
    std::string name;
    int count = 0;
    int coins = 0;  // what the army costs
    float health = 0, damage = 0, speed = 0;
    bool fielded = true;  // false: one unit costs more than the budget
    balance::Unit kind;   // what the balance summary needs to know of the row
};

// One battle: army `a` as team A against army `b` as team B.
struct Job {
    int level, a, b, seed;
};

struct Outcome {
    int winner = -1;  // 0 team A, 1 team B, -1 none
    bool drawn = false, unfinished = false;
    double seconds = 0;
    int aliveA = 0, aliveB = 0;
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "matchups: %s\n", why.c_str());
    std::exit(2);
}

// -1 to go on, else the status to exit with; nothing is written before.
int ParseOptions(int argc, char** argv, Options& o) {
    namespace cli = engine::cli;
    CLI::App app{
        "reports how the catalogue is balanced, from battles of every pair of rows\n"
        "Plays every pair of catalogue rows with equal-cost armies on both sides of the field\n"
        "and writes DIR/matchups_level<L>.csv and .png; --mirror plays the demo mix against\n"
        "itself (UNITS a side) over the seeds and prints each team's wins.\n"
        "Sweeps across machines: --emit-batch DIR writes the battles as --batch lists\n"
        "instead of playing them; --merge FILE... builds the tables from the joined\n"
        "result lines; --rows 0,7,17 keeps only those catalogue rows.",
        "matchups"};
    cli::Text(app, "--catalogue", o.catalogue, "the catalogue file (default the content's GameMeta)", "FILE",
              "a file");
    cli::Integer(app, "--coins", o.coins, 1, 1000000000, "what each army costs (default 600)");
    cli::IntegerList(app, "--levels", o.levels, 0, 4, "upgrade levels (default 0,4)");
    cli::Integer(app, "--seeds", o.seeds, 1, 1000000, "seeds per pair and side (default 4)");
    cli::Integer(app, "--jobs", o.jobs, 1, 1024, "worker threads (default: every core)");
    cli::Text(app, "--out", o.out, "the folder of the CSV and PNG files (default matchups)", "DIR",
              "a folder");
    cli::Real(app, "--max-seconds", o.maxSeconds, 0, 1e7,
              "battle time after which a battle is unfinished (default 300)", true);
    cli::Integer(app, "--fps", o.fps, 1, 1000, "fixed frame rate of the battles (default 30)");
    cli::Integer(app, "--mirror", o.mirror, 1, 5000,
                 "mirror battles of UNITS a side in the demo scene instead", "UNITS");
    cli::IntegerList(app, "--kinds", o.kinds, 0, 1000,
                     "for --mirror: these catalogue rows instead of the demo mix");
    cli::Text(app, "--content", o.content, "the content folder (default the built-in one)", "DIR",
              "a folder");
    cli::Text(app, "--mods", o.mods, "a mods folder: each folder in it overlays the content\n(default none)",
              "DIR", "a folder");
    app.footer(
        "0  done\n2  a bad command line, catalogue or content folder, or a file that cannot be written");
    if (int status = cli::Parse(app, argc, argv); status >= 0) return status;
    if (!o.content.empty() && !std::filesystem::is_directory(o.content))
        return cli::Refuse(app, "--content: no folder " + o.content);
    if (!o.mods.empty() && !std::filesystem::is_directory(o.mods))
        return cli::Refuse(app, "--mods: no folder " + o.mods);
    return -1;
}

std::vector<GameMetaData> LoadCatalogue(const std::string& file) {
    engine::Json doc;
    if (file.empty()) {
        const engine::Json* j = engine::Resources::TryLoadJson(GameMeta::DatabaseAssetName);
        if (!j) Fail("the content has no catalogue \"GameMeta\"");
        doc = *j;
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) Fail("cannot read the catalogue '" + file + "'");
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!engine::ParseJson(text.str(), doc, &error))
            Fail("the catalogue '" + file + "' is not JSON: " + error);
    }
    GameMeta meta = GameMeta::FromJson(doc);
    if (meta.MetaData.empty()) Fail("the catalogue has no unit rows");
    return meta.MetaData;
}

// What the summary needs of a row's template: its weapon, whether it flies
// and whether it walks.
balance::Unit KindOf(const GameMetaData& row, const engine::Prefab* prefab) {
    balance::Unit k;
    k.name = row.CharacterName;
    k.unitClass = ToString(row.CharacterType);
    const auto* jp = dynamic_cast<const engine::JsonPrefab*>(prefab);
    if (!jp) return k;
    auto comps = jp->doc().find("components");
    if (comps == jp->doc().end() || !comps->is_array()) return k;
    for (const engine::Json& c : *comps) {
        if (!c.is_object()) continue;
        const std::string type = c.value("type", std::string());
        if (type == "NPCWeapon") {
            const auto w = c.find("Weapon");
            k.ranged =
                w != c.end() && ((w->is_string() && *w == "PROJECTILE") || (w->is_number() && *w == 1));
        } else if (type == "NPCBehaviour") {
            k.flyer = c.value("Era", std::string()) == "Dragon";
        } else if (type == "NPCMovement") {
            k.mobile = c.value("MoveSpeed", 1.0) > 0;
        }
    }
    return k;
}

// Equal-cost armies: as many units as the coins buy. A row whose single unit
// costs more than the coins is left out, not fielded alone against armies it
// outprices.
std::vector<Army> ArmiesAt(const std::vector<GameMetaData>& rows, int level, int coins) {
    std::vector<Army> armies;
    for (size_t i = 0; i < rows.size(); ++i) {
        const GameMetaData& r = rows[i];
        const std::string id = std::to_string(i);
        const engine::Prefab* prefab = engine::Resources::LoadPrefab("Army/" + id + "/" + id);
        if (!prefab)
            Fail("catalogue row " + id + " (" + r.CharacterName + ") has no unit template \"Army/" + id +
                 "/" + id + "\"");
        if (static_cast<size_t>(level) >= r.CharacterAttributes.size())
            Fail("catalogue row " + id + " (" + r.CharacterName + ") has no upgrade level " +
                 std::to_string(level));
        const CharacterAttribute& at = r.CharacterAttributes[static_cast<size_t>(level)];
        if (at.CoinsPrice <= 0)
            Fail("catalogue row " + id + " (" + r.CharacterName + ") has no positive coin price at level " +
                 std::to_string(level));
        Army a;
        a.id = static_cast<int>(i);
        a.name = r.CharacterName;
        a.fielded = at.CoinsPrice <= coins;
        a.count = coins / at.CoinsPrice;
        a.coins = a.count * at.CoinsPrice;
        a.health = at.Health;
        a.damage = at.Damage;
        a.speed = at.Speed;
        a.kind = KindOf(r, prefab);
        a.kind.fielded = a.fielded;
        a.kind.mobile = a.kind.mobile && at.Speed > 0;
        armies.push_back(a);
    }
    return armies;
}

// Rows of the team's grid, front row first, centred on the field's axis.
void Place(const Army& army, NPCTeams team, std::vector<TrialUnit>& out) {
    const TrialGrid g = TrialGridOf(army.count);
    const float spacing = 2.5f;
    const int cols = std::max(1, static_cast<int>(g.halfWidth * 2 / spacing));
    const float side = team == NPCTeams::TeamA ? -1.0f : 1.0f;
    for (int k = 0; k < army.count; ++k) {
        const int row = k / cols, col = k % cols;
        const int inRow = std::min(cols, army.count - row * cols);
        TrialUnit u;
        u.characterId = army.id;
        u.team = team;
        u.position = {(col - (inRow - 1) * 0.5f) * spacing, 0, side * (g.zNear + row * spacing)};
        u.health = army.health;
        u.damage = army.damage;
        u.speed = army.speed;
        u.name = army.name;
        out.push_back(u);
    }
}

void ResetBattle(uint64_t seed) {
    engine::Engine::Get().Reset();
    GameManager::ResetInstance();
    engine::Random::InitState(seed);
}

Outcome ToOutcome(const TrialResult& r) {
    Outcome o;
    o.winner = r.winner;
    o.drawn = r.drawn;
    o.unfinished = !r.ended;
    o.seconds = r.seconds;
    o.aliveA = r.aliveA;
    o.aliveB = r.aliveB;
    return o;
}

Outcome Play(const Job& job, const std::vector<std::vector<Army>>& armies, const Options& o) {
    const std::vector<Army>& at = armies[static_cast<size_t>(job.level)];
    std::vector<TrialUnit> units;
    Place(at[static_cast<size_t>(job.a)], NPCTeams::TeamA, units);
    Place(at[static_cast<size_t>(job.b)], NPCTeams::TeamB, units);
    ResetBattle(static_cast<uint64_t>(job.seed) * 7919u + 1u);
    return ToOutcome(RunTrial(units, o.maxSeconds, 1.0f / static_cast<float>(o.fps)));
}

// The demo mix against itself in the demo scene, both armies in mirrored places.
Outcome PlayMirror(int seed, const Options& o) {
    ResetBattle(static_cast<uint64_t>(seed));
    SetBattleTestUnits(o.mirror);
    SetBattleTestKinds(o.kinds);
    engine::SceneManager::LoadSceneNow(kBattleTestScene);
    const float frame = 1.0f / static_cast<float>(o.fps);
    engine::Engine::Get().Step(frame);
    TrialResult r;
    NPCManager* m = NPCManager::Instance();
    if (!m) return {};
    m->StartBattle();
    const double start = engine::Time::time();
    auto over = [&] { return m->TeamACount == 0 || m->TeamBCount == 0 || m->BattleDrawn; };
    while (!over() && engine::Time::time() - start < o.maxSeconds) engine::Engine::Get().Step(frame);
    r.ended = over();
    r.drawn = m->BattleDrawn;
    r.seconds = engine::Time::time() - start;
    r.aliveA = m->TeamACount;
    r.aliveB = m->TeamBCount;
    if (r.ended && !r.drawn && (r.aliveA == 0) != (r.aliveB == 0)) r.winner = r.aliveB == 0 ? 0 : 1;
    return ToOutcome(r);
}

// ---------------------------------------------------------------- workers

// Everything a battle needs, set up in the current engine context: the
// content, a throw-away data folder and the game's registrations.
void SetUpGame(const Options& o, const std::string& data) {
    if (!o.content.empty()) engine::Resources::SetContentDir(o.content);
    engine::Resources::LoadMods(o.mods, false);
    engine::Debug::SetEcho(false);
    engine::Launch().headless = true;
    engine::Launch().fps = o.fps;
    engine::Storage::SetDataDir(data);
    armybattle::InstallEngine();
    RegisterGameWithEngine();
    RegisterBattle();
    RegisterBattleTestScene();
}

// Runs `count` tasks on `workers` threads (task k goes to worker k mod
// workers), each worker in an engine context of its own set up by `setUp`,
// and returns their outcomes in task order. A battle plays the same in any
// worker as it would alone.
template <class Task>
std::vector<Outcome> RunAll(size_t count, int workers, const std::function<void()>& setUp, const Task& task) {
    std::vector<Outcome> results(count);
    std::atomic<size_t> done{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers && static_cast<size_t>(w) < count; ++w) {
        threads.emplace_back([&, w] {
            engine::Context context;
            engine::ContextScope scope(context);
            setUp();
            for (size_t k = static_cast<size_t>(w); k < count; k += static_cast<size_t>(workers)) {
                results[k] = task(k);
                done.fetch_add(1);
            }
        });
    }
    auto lastReport = std::chrono::steady_clock::now();
    while (done.load() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto now = std::chrono::steady_clock::now();
        if (now - lastReport > std::chrono::seconds(10)) {
            std::fprintf(stderr, "matchups: %zu of %zu battles\n", done.load(), count);
            lastReport = now;
        }
    }
    for (std::thread& t : threads) t.join();
    return results;
}

// ---------------------------------------------------------------- report

struct Cell {
    int battles = 0, wins = 0, losses = 0, draws = 0, unfinished = 0;
    double seconds = 0, survivors = 0, enemySurvivors = 0;
    double rate() const { return battles ? (wins + 0.5 * draws) / battles : 0.5; }
};

using Table = std::vector<std::vector<Cell>>;

// Cell (r, c) gathers every battle of army r against army c, on either side.
Table Tabulate(const std::vector<Job>& jobs, const std::vector<Outcome>& res, int level, size_t n) {
    Table t(n, std::vector<Cell>(n));
    for (size_t k = 0; k < jobs.size(); ++k) {
        const Job& j = jobs[k];
        if (j.level != level) continue;
        const Outcome& o = res[k];
        for (int side = 0; side < 2; ++side) {
            const int row = side == 0 ? j.a : j.b, col = side == 0 ? j.b : j.a;
            if (side == 1 && row == col) continue;  // a mirror counts once
            Cell& c = t[static_cast<size_t>(row)][static_cast<size_t>(col)];
            c.battles += 1;
            if (o.winner == side) c.wins += 1;
            if (o.winner == 1 - side) c.losses += 1;
            if (o.drawn) c.draws += 1;
            if (o.unfinished) c.unfinished += 1;
            c.seconds += o.seconds;
            c.survivors += side == 0 ? o.aliveA : o.aliveB;
            c.enemySurvivors += side == 0 ? o.aliveB : o.aliveA;
        }
    }
    return t;
}

std::string CsvText(const Table& t, const std::vector<Army>& armies, int level) {
    std::ostringstream s;
    s << "level,row_id,row_name,col_id,col_name,row_units,col_units,row_coins,col_coins,battles,row_wins,col_"
         "wins,draws,unfinished,row_win_rate,mean_seconds,mean_row_survivors,mean_col_survivors\n";
    char buf[512];
    for (size_t r = 0; r < t.size(); ++r)
        for (size_t c = 0; c < t.size(); ++c) {
            if (!armies[r].fielded || !armies[c].fielded) continue;
            const Cell& x = t[r][c];
            const double n = std::max(1, x.battles);
            std::snprintf(buf, sizeof buf,
                          "%d,%d,\"%s\",%d,\"%s\",%d,%d,%d,%d,%d,%d,%d,%d,%d,%.3f,%.1f,%.2f,%.2f\n", level,
                          armies[r].id, armies[r].name.c_str(), armies[c].id, armies[c].name.c_str(),
                          armies[r].count, armies[c].count, armies[r].coins, armies[c].coins, x.battles,
                          x.wins, x.losses, x.draws, x.unfinished, x.rate(), x.seconds / n, x.survivors / n,
                          x.enemySurvivors / n);
            s << buf;
        }
    return s.str();
}

// RGBA picture with text drawn through SDL_ttf when a font is found.
struct Picture {
    int w, h;
    std::vector<unsigned char> px;
    TTF_Font* font = nullptr;

    Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height * 4), 255) {}
    void Put(int x, int y, SDL_Color c, float a = 1) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
        p[0] = static_cast<unsigned char>(p[0] + (c.r - p[0]) * a);
        p[1] = static_cast<unsigned char>(p[1] + (c.g - p[1]) * a);
        p[2] = static_cast<unsigned char>(p[2] + (c.b - p[2]) * a);
        p[3] = 255;
    }
    void Fill(int x0, int y0, int cw, int ch, SDL_Color c) {
        for (int y = y0; y < y0 + ch; ++y)
            for (int x = x0; x < x0 + cw; ++x) Put(x, y, c);
    }
    // Text from its top-left corner; `up` turns it to read upwards from (x, y).
    // Returns its width in pixels.
    int Text(const std::string& text, int x, int y, bool up = false, bool alignRight = false) {
        if (!font || text.empty()) return 0;
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{0, 0, 0, 255});
        if (!s) return 0;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        if (!rgba) return 0;
        const int tw = rgba->w;
        if (alignRight) x -= up ? 0 : tw;
        const auto* src = static_cast<const unsigned char*>(rgba->pixels);
        for (int ty = 0; ty < rgba->h; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                float a = src[ty * rgba->pitch + tx * 4 + 3] / 255.0f;
                if (a <= 0) continue;
                if (up)
                    Put(x + ty, y - tx, {0, 0, 0, 255}, a);
                else
                    Put(x + tx, y + ty, {0, 0, 0, 255}, a);
            }
        SDL_FreeSurface(rgba);
        return tw;
    }
};

// Blue for a row that loses, white for an even fight, red for a row that wins.
SDL_Color RateColour(double rate) {
    auto mix = [](double a, double b, double t) { return static_cast<Uint8>(std::lround(a + (b - a) * t)); };
    if (rate < 0.5) {
        double t = rate / 0.5;
        return {mix(40, 255, t), mix(80, 255, t), mix(200, 255, t), 255};
    }
    double t = (rate - 0.5) / 0.5;
    return {mix(255, 200, t), mix(255, 30, t), mix(255, 30, t), 255};
}

bool HeatMap(const Table& t, const std::vector<Army>& armies, const std::string& title,
             const std::string& file, TTF_Font* font, std::string* error) {
    const int n = static_cast<int>(t.size());
    const int cell = 20, left = 150, top = 190, legend = 60;
    Picture pic(left + n * cell + 20, top + n * cell + legend);
    pic.font = font;
    pic.Text(title, 10, 8);
    pic.Text("row wins → red, even → white, column wins → blue; grey: left out, dearer than the budget", 10,
             30);
    pic.Text("black dot: drawn battles (the guard stopped them); black ring: unfinished (the time limit)", 10,
             48);
    for (int r = 0; r < n; ++r) {
        const Army& a = armies[static_cast<size_t>(r)];
        const std::string label =
            a.fielded ? a.name + " ×" + std::to_string(a.count) : a.name + " (over budget)";
        pic.Text(label, left - 6, top + r * cell + 1, false, true);
        pic.Text(label, left + r * cell + 2, top - 6, true);
        for (int c = 0; c < n; ++c) {
            const Cell& x = t[static_cast<size_t>(r)][static_cast<size_t>(c)];
            const int x0 = left + c * cell, y0 = top + r * cell;
            const bool out = !a.fielded || !armies[static_cast<size_t>(c)].fielded;
            pic.Fill(x0, y0, cell - 1, cell - 1, out ? SDL_Color{170, 170, 170, 255} : RateColour(x.rate()));
            if (x.draws > 0) pic.Fill(x0 + 7, y0 + 7, 5, 5, {0, 0, 0, 255});
            if (x.unfinished > 0) {
                // A ring round the cell's middle, apart from the drawn dot.
                pic.Fill(x0 + 4, y0 + 4, 11, 2, {0, 0, 0, 255});
                pic.Fill(x0 + 4, y0 + 13, 11, 2, {0, 0, 0, 255});
                pic.Fill(x0 + 4, y0 + 4, 2, 11, {0, 0, 0, 255});
                pic.Fill(x0 + 13, y0 + 4, 2, 11, {0, 0, 0, 255});
            }
        }
    }
    // The colour scale.
    const int ly = top + n * cell + 15;
    for (int i = 0; i <= 200; ++i) pic.Fill(left + i, ly, 1, 16, RateColour(i / 200.0));
    pic.Text("0 %", left - 30, ly);
    pic.Text("100 %", left + 206, ly);
    return engine::WritePng(file, pic.w, pic.h, pic.px, error);
}

TTF_Font* OpenFont() {
    if (TTF_Init() != 0) return nullptr;
    for (const char* path :
         {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
        if (std::filesystem::exists(path))
            if (TTF_Font* f = TTF_OpenFont(path, 13)) return f;
    std::fprintf(stderr,
                 "matchups: no font found (install fonts-wqy-microhei); the heat map has no labels\n");
    return nullptr;
}

void PrintOneSided(const Table& t, const std::vector<Army>& armies, int level) {
    struct Pair {
        size_t r, c;
        double rate;
    };
    std::vector<Pair> pairs;
    for (size_t r = 0; r < t.size(); ++r)
        for (size_t c = r + 1; c < t.size(); ++c)
            if (armies[r].fielded && armies[c].fielded) pairs.push_back({r, c, t[r][c].rate()});
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return std::fabs(a.rate - 0.5) > std::fabs(b.rate - 0.5);
    });
    std::printf("level %d: the ten most one-sided pairs\n", level);
    for (size_t k = 0; k < std::min<size_t>(10, pairs.size()); ++k) {
        const Pair& p = pairs[k];
        const bool rowWins = p.rate >= 0.5;
        const Army& w = armies[rowWins ? p.r : p.c];
        const Army& l = armies[rowWins ? p.c : p.r];
        const Cell& x = t[rowWins ? p.r : p.c][rowWins ? p.c : p.r];
        std::printf("  %2zu. %s x%d beats %s x%d in %.0f %% (%d battles, %.0f s, %.1f left)\n", k + 1,
                    w.name.c_str(), w.count, l.name.c_str(), l.count, 100 * x.rate(), x.battles,
                    x.seconds / std::max(1, x.battles), x.survivors / std::max(1, x.battles));
    }
    // Overall strength for the price: the mean win rate of each row.
    std::vector<std::pair<double, size_t>> mean;
    for (size_t r = 0; r < t.size(); ++r) {
        if (!armies[r].fielded) continue;
        double s = 0;
        int n = 0;
        for (size_t c = 0; c < t.size(); ++c)
            if (armies[c].fielded) s += t[r][c].rate(), ++n;
        mean.push_back({s / std::max(1, n), r});
    }
    std::sort(mean.begin(), mean.end());
    std::printf("level %d: mean win rate against every row, weakest first\n ", level);
    for (const auto& [rate, r] : mean) std::printf(" %s %.0f%%;", armies[r].name.c_str(), 100 * rate);
    std::printf("\n");
}

bool WriteText(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

int RunMirror(const Options& o, int workers, const std::function<void()>& setUp) {
    auto results = RunAll(static_cast<size_t>(o.seeds), workers, setUp,
                          [&](size_t k) { return PlayMirror(static_cast<int>(k) + 1, o); });
    int a = 0, b = 0, draws = 0, unfinished = 0;
    double survivors = 0, longest = 0;
    for (const Outcome& r : results) longest = std::max(longest, r.seconds);
    for (size_t k = 0; k < results.size(); ++k)
        if (results[k].drawn || results[k].unfinished)
            std::printf("seed %zu: %s after %.0f s, %d v %d left\n", k + 1,
                        results[k].drawn ? "drawn" : "unfinished", results[k].seconds, results[k].aliveA,
                        results[k].aliveB);
    for (const Outcome& r : results) {
        a += r.winner == 0;
        b += r.winner == 1;
        draws += r.drawn;
        unfinished += r.unfinished;
        survivors += r.aliveA + r.aliveB;
    }
    std::printf(
        "mirror %d a side over %d seeds: team A won %d (%.0f %%), team B won %d (%.0f %%), %d drawn, %d "
        "unfinished; winners kept %.1f units on average; the longest took %.0f s\n",
        o.mirror, o.seeds, a, 100.0 * a / o.seeds, b, 100.0 * b / o.seeds, draws, unfinished,
        survivors / o.seeds, longest);
    return 0;
}

// ---------------------------------------------------------------- sweeps

// The battles as batch lists, one file per level and team-A row, for
// `armybattle --headless --batch` on any machine. The seed of each battle is
// the one this tool would use itself.
int EmitBatch(const Options& o, const std::string& dir, const std::vector<Job>& jobs,
              const std::vector<std::vector<Army>>& armies) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) Fail("cannot create the folder '" + dir + "': " + ec.message());
    std::map<std::pair<int, int>, std::vector<engine::Json>> files;
    for (const Job& j : jobs) {
        const std::vector<Army>& at = armies[static_cast<size_t>(j.level)];
        std::vector<TrialUnit> units;
        Place(at[static_cast<size_t>(j.a)], NPCTeams::TeamA, units);
        Place(at[static_cast<size_t>(j.b)], NPCTeams::TeamB, units);
        std::vector<sweep::Placed> placed;
        for (const TrialUnit& u : units)
            placed.push_back({u.characterId, j.level, u.team == NPCTeams::TeamA, u.position.x, u.position.y,
                              u.position.z});
        const sweep::BattleId id{o.coins, j.level, at[static_cast<size_t>(j.a)].id,
                                 at[static_cast<size_t>(j.b)].id, j.seed};
        files[{j.level, id.a}].push_back(
            sweep::BatchEntry(id, static_cast<uint64_t>(j.seed) * 7919u + 1u, o.maxSeconds, placed));
    }
    for (auto& [key, battles] : files) {
        char name[64];
        std::snprintf(name, sizeof name, "/matchups_level%d_row%02d.json", key.first, key.second);
        if (!WriteText(dir + name, sweep::BatchList(std::move(battles)).dump() + "\n"))
            Fail("cannot write " + dir + name);
    }
    std::printf("wrote %zu batch lists with %zu battles to %s; run them with, for example,\n", files.size(),
                jobs.size(), dir.c_str());
    std::printf("  parallel -j 6 armybattle --headless --batch {} --jobs 1 ::: %s/*.json > lines.txt\n",
                dir.c_str());
    std::printf("and build the tables with: matchups --merge lines.txt [--out DIR]\n");
    return 0;
}

// Reads the joined result lines back into jobs and outcomes. Lines that are no
// result of a sweep battle are skipped; a battle met twice counts once.
void ReadMerged(const std::vector<std::string>& files, Options& o, std::vector<Job>& jobs,
                std::vector<Outcome>& results, int& errors) {
    std::map<std::tuple<int, int, int, int>, size_t> seen;
    int coins = 0, skipped = 0, twice = 0;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) Fail("cannot read '" + f + "'");
        std::string text;
        while (std::getline(in, text)) {
            sweep::Line line;
            if (!sweep::ParseLine(text, line)) {
                skipped += !text.empty();
                continue;
            }
            if (coins == 0) coins = line.id.coins;
            if (line.id.coins != coins)
                Fail("the lines come from sweeps at different budgets (" + std::to_string(coins) + " and " +
                     std::to_string(line.id.coins) + " coins)");
            const auto key = std::make_tuple(line.id.level, line.id.a, line.id.b, line.id.seed);
            if (seen.count(key)) {
                ++twice;
                continue;
            }
            if (line.result == "error") {
                ++errors;
                continue;
            }
            seen[key] = jobs.size();
            jobs.push_back({line.id.level, line.id.a, line.id.b, line.id.seed});
            Outcome r;
            r.winner = line.result == "TeamA" ? 0 : line.result == "TeamB" ? 1 : -1;
            r.unfinished = line.result == "unfinished";
            r.drawn = r.winner < 0 && !r.unfinished;
            r.seconds = line.seconds;
            r.aliveA = line.aliveA;
            r.aliveB = line.aliveB;
            results.push_back(r);
        }
    }
    if (jobs.empty()) Fail("no result line of a matchups sweep in the files given");
    o.coins = coins;
    o.levels.clear();
    o.seeds = 0;
    for (const Job& j : jobs) {
        if (std::find(o.levels.begin(), o.levels.end(), j.level) == o.levels.end())
            o.levels.push_back(j.level);
        o.seeds = std::max(o.seeds, j.seed + 1);
    }
    std::sort(o.levels.begin(), o.levels.end());
    std::printf("merged %zu battles (%d coins a side, levels", jobs.size(), coins);
    for (int l : o.levels) std::printf(" %d", l);
    std::printf("); %d other lines skipped, %d repeated, %d battles that could not run\n", skipped, twice,
                errors);
}

balance::Summary PrintSummary(const Table& t, const std::vector<Army>& armies, int level) {
    std::vector<balance::Unit> units;
    for (const Army& a : armies) units.push_back(a.kind);
    std::vector<std::vector<balance::Pair>> pairs(t.size(), std::vector<balance::Pair>(t.size()));
    for (size_t r = 0; r < t.size(); ++r)
        for (size_t c = 0; c < t.size(); ++c) {
            const Cell& x = t[r][c];
            pairs[r][c] = {x.battles, x.rate(), x.draws, x.unfinished};
        }
    balance::Summary s = balance::Summarise(units, pairs);
    std::printf("%s", balance::SummaryText(units, pairs, s, level).c_str());
    return s;
}

// The CSV, heat map and summary of every level; returns the number of
// battles missing from the tables (a sweep with lines lost).
int Report(const Options& o, const std::vector<std::vector<Army>>& armies, const std::vector<Job>& jobs,
           const std::vector<Outcome>& results) {
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec) Fail("cannot create the folder '" + o.out + "': " + ec.message());
    TTF_Font* font = OpenFont();
    int missing = 0;
    bool allMet = true;
    for (int level : o.levels) {
        const std::vector<Army>& at = armies[static_cast<size_t>(level)];
        Table t = Tabulate(jobs, results, level, at.size());
        // Each pair plays every seed on both sides; a mirror once a seed.
        for (size_t r = 0; r < at.size(); ++r)
            for (size_t c = r; c < at.size(); ++c)
                if (at[r].fielded && at[c].fielded)
                    missing += std::max(0, o.seeds * (r == c ? 1 : 2) - t[r][c].battles);
        const std::string base = o.out + "/matchups_level" + std::to_string(level);
        if (!WriteText(base + ".csv", CsvText(t, at, level))) Fail("cannot write " + base + ".csv");
        std::string error;
        char title[160];
        std::snprintf(title, sizeof title,
                      "Win rate of the row's army against the column's: upgrade level %d, %d coins a side, "
                      "%d seeds, both sides",
                      level, o.coins, o.seeds);
        if (!HeatMap(t, at, title, base + ".png", font, &error))
            Fail("cannot write " + base + ".png: " + error);
        PrintOneSided(t, at, level);
        allMet = PrintSummary(t, at, level).met && allMet;
        std::printf("wrote %s.csv and %s.png\n", base.c_str(), base.c_str());
    }
    if (font) TTF_CloseFont(font);
    std::printf("balance goals %s at every level checked\n", allMet ? "met" : "NOT met");
    if (missing > 0) std::printf("%d battles are missing: lines were lost before the merge\n", missing);
    return missing;
}

}  // namespace

int main(int argc, char** argv) {
    sweep::Options sw;
    std::vector<std::string> rest;
    if (int status = sweep::TakeOptions(argc, argv, sw, rest); status >= 0) return status;
    std::vector<char*> restArgv;
    for (std::string& a : rest) restArgv.push_back(a.data());
    Options o;
    if (int status = ParseOptions(static_cast<int>(restArgv.size()), restArgv.data(), o); status >= 0)
        return status;
    // The batch runner fields the content's own catalogue, so a sweep's lines
    // only match that one.
    if ((!sw.emitDir.empty() || !sw.mergeFiles.empty()) && !o.catalogue.empty())
        Fail("--emit-batch and --merge use the content's catalogue; --catalogue does not go with them");
    const auto wallStart = std::chrono::steady_clock::now();
    // Nothing of the player's is touched: any stored setting goes to a throwaway folder.
    // Not made here: a check that fails before anything is stored leaves nothing behind.
    const std::string data = armybattle::ScratchDirPath("armybattle-matchups");
    SetUpGame(o, data);
    if (!o.mods.empty())
        for (const std::string& line :
             engine::Resources::ModReportLines(engine::Resources::LoadMods(o.mods, false)))
            std::fprintf(stderr, "%s\n", line.c_str());
    const std::function<void()> setUp = [&o, &data] { SetUpGame(o, data); };
    const int workers =
        o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    if (o.mirror > 0) {
        int status = RunMirror(o, workers, setUp);
        armybattle::RemoveScratchDir(data);
        return status;
    }

    std::vector<Job> jobs;
    std::vector<Outcome> results;
    int errors = 0;
    if (!sw.mergeFiles.empty()) ReadMerged(sw.mergeFiles, o, jobs, results, errors);

    // Everything is checked before a battle is played or a file is written.
    const std::vector<GameMetaData> rows = LoadCatalogue(o.catalogue);
    std::vector<std::vector<Army>> armies(5);
    for (int level : o.levels) armies[static_cast<size_t>(level)] = ArmiesAt(rows, level, o.coins);
    // The rows in play: those asked for, those a merge's lines name, or all.
    std::vector<int> chosen = sw.rows;
    if (chosen.empty() && !sw.mergeFiles.empty())
        for (const Job& j : jobs) chosen.push_back(j.a), chosen.push_back(j.b);
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    for (int id : chosen)
        if (id < 0 || id >= static_cast<int>(rows.size()))
            Fail("row " + std::to_string(id) + " is not in the catalogue (rows 0 to " +
                 std::to_string(rows.size() - 1) + ")");
    if (!chosen.empty())
        for (int level : o.levels) {
            std::vector<Army>& at = armies[static_cast<size_t>(level)];
            std::vector<Army> kept;
            for (int id : chosen) kept.push_back(at[static_cast<size_t>(id)]);
            at = kept;
        }
    // Tables index the rows in play; a merge's lines name catalogue rows.
    std::map<int, int> indexOf;
    const int n = static_cast<int>(armies[static_cast<size_t>(o.levels.front())].size());
    for (int k = 0; k < n; ++k)
        indexOf[armies[static_cast<size_t>(o.levels.front())][static_cast<size_t>(k)].id] = k;
    for (int level : o.levels) {
        std::string leftOut;
        for (const Army& a : armies[static_cast<size_t>(level)])
            if (!a.fielded)
                leftOut += " " + a.name + " (" +
                           std::to_string(rows[static_cast<size_t>(a.id)]
                                              .CharacterAttributes[static_cast<size_t>(level)]
                                              .CoinsPrice) +
                           ")";
        if (!leftOut.empty())
            std::printf("level %d: left out, one unit costs more than %d coins:%s\n", level, o.coins,
                        leftOut.c_str());
    }

    if (sw.mergeFiles.empty()) {
        // Army a as team A against army b as team B, for every ordered pair:
        // the two orders of a pair are its two sides of the field.
        for (int level : o.levels)
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    const auto& at = armies[static_cast<size_t>(level)];
                    if (!at[static_cast<size_t>(a)].fielded || !at[static_cast<size_t>(b)].fielded) continue;
                    for (int s = 0; s < o.seeds; ++s) jobs.push_back({level, a, b, s});
                }
        if (!sw.emitDir.empty()) return EmitBatch(o, sw.emitDir, jobs, armies);
        std::printf("matchups: %d rows, %zu battles (%d seeds, both sides, levels", n, jobs.size(), o.seeds);
        for (int l : o.levels) std::printf(" %d", l);
        std::printf("), %d coins a side, %d worker threads\n", o.coins, workers);
        results = RunAll(jobs.size(), workers, setUp, [&](size_t k) { return Play(jobs[k], armies, o); });
    } else {
        std::vector<Job> kept;
        std::vector<Outcome> keptResults;
        for (size_t k = 0; k < jobs.size(); ++k) {
            auto a = indexOf.find(jobs[k].a), b = indexOf.find(jobs[k].b);
            if (a == indexOf.end() || b == indexOf.end()) continue;  // a row not asked for
            kept.push_back({jobs[k].level, a->second, b->second, jobs[k].seed});
            keptResults.push_back(results[k]);
        }
        jobs = std::move(kept);
        results = std::move(keptResults);
    }

    const int missing = Report(o, armies, jobs, results);
    int stalls = 0;
    for (const Outcome& r : results) stalls += r.drawn || r.unfinished;
    armybattle::RemoveScratchDir(data);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("%zu battles in %.0f s of wall time on %d worker threads; %d drawn or unfinished\n",
                jobs.size(), wall, sw.mergeFiles.empty() ? workers : 0, stalls);
    return missing > 0 || errors > 0 ? 1 : 0;
}
