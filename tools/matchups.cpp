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
};

// One catalogue row at one upgrade level, as bought with the coins. The three stats are those of a
// single unit, not sums over the army.
struct Army {
    int id = 0;
    std::string name;
    int count = 0;
    int coins = 0;  // what the army costs
    float health = 0, damage = 0, speed = 0;
};

// One battle: army `a` as team A against army `b` as team B.
struct Job {
    // `a` and `b` are row numbers and also positions in the army list of that level. `seed` counts
    // from 0 and is turned into the engine's seed by Play.
    int level, a, b, seed;
};

// `winner` uses the same numbers as `side` in Tabulate, which compares them directly. It is -1 for
// draws and unfinished battles, which the two flags tell apart.
struct Outcome {
    int winner = -1;  // 0 team A, 1 team B, -1 none
    bool drawn = false, unfinished = false;
    double seconds = 0;
    int aliveA = 0, aliveB = 0;
};

// Ends the whole process, so it is called only from the main thread while no workers run: during
// the checks before the battles and while the reports are written.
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
        "itself (UNITS a side) over the seeds and prints each team's wins.",
        "matchups"};
    cli::Text(app, "--catalogue", o.catalogue, "the catalogue file (default the content's GameMeta)", "FILE",
              "a file");
    cli::Integer(app, "--coins", o.coins, 1, 1000000000, "what each army costs (default 600)");
    // The limits 0 to 4 matter beyond the command line: main makes exactly five army lists and
    // uses a level as an index without another check.
    cli::IntegerList(app, "--levels", o.levels, 0, 4, "upgrade levels (default 0,4)");
    cli::Integer(app, "--seeds", o.seeds, 1, 1000000, "seeds per pair and side (default 4)");
    cli::Integer(app, "--jobs", o.jobs, 1, 1024, "worker threads (default: every core)");
    cli::Text(app, "--out", o.out, "the folder of the CSV and PNG files (default matchups)", "DIR",
              "a folder");
    cli::Real(app, "--max-seconds", o.maxSeconds, 0, 1e7,
              "battle time after which a battle is unfinished (default 300)", true);
    cli::Integer(app, "--fps", o.fps, 1, 1000, "fixed frame rate of the battles (default 30)");
    // The smallest accepted value is 1, so 0 can stand for "not given" and main picks the
    // catalogue run.
    cli::Integer(app, "--mirror", o.mirror, 1, 5000,
                 "mirror battles of UNITS a side in the demo scene instead", "UNITS");
    cli::IntegerList(app, "--kinds", o.kinds, 0, 1000,
                     "for --mirror: these catalogue rows instead of the demo mix");
    cli::Text(app, "--content", o.content, "the content folder (default the built-in one)", "DIR",
              "a folder");
    app.footer(
        "0  done\n2  a bad command line, catalogue or content folder, or a file that cannot be written");
    if (int status = cli::Parse(app, argc, argv); status >= 0) return status;
    if (!o.content.empty() && !std::filesystem::is_directory(o.content))
        return cli::Refuse(app, "--content: no folder " + o.content);
    return -1;
}

// Reads the rows from the given file, or from the content when no file is named. Both ways end in
// the same FromJson call, and a missing, broken or empty catalogue ends the program with a
// message.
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

// Equal-cost armies: as many units as the coins buy, and at least one (an
// army dearer than the coins is marked by its cost in the CSV).
std::vector<Army> ArmiesAt(const std::vector<GameMetaData>& rows, int level, int coins) {
    // A bad row ends the program instead of being skipped: jobs, tables and labels all use the row
    // number as an index, so army i must belong to row i.
    std::vector<Army> armies;
    for (size_t i = 0; i < rows.size(); ++i) {
        const GameMetaData& r = rows[i];
        const std::string id = std::to_string(i);
        // Loaded here only to find a missing template now rather than in the middle of the
        // battles.
        if (!engine::Resources::LoadPrefab("Army/" + id + "/" + id))
            Fail("catalogue row " + id + " (" + r.CharacterName + ") has no unit template \"Army/" + id +
                 "/" + id + "\"");
        // Tested before the element is read, since the operator below does not check its index.
        if (static_cast<size_t>(level) >= r.CharacterAttributes.size())
            Fail("catalogue row " + id + " (" + r.CharacterName + ") has no upgrade level " +
                 std::to_string(level));
        const CharacterAttribute& at = r.CharacterAttributes[static_cast<size_t>(level)];
        // A price of zero would divide by zero in the count below.
        if (at.CoinsPrice <= 0)
            Fail("catalogue row " + id + " (" + r.CharacterName + ") has no positive coin price at level " +
                 std::to_string(level));
        Army a;
        a.id = static_cast<int>(i);
        a.name = r.CharacterName;
        // Whole units, so costs are near the coins rather than equal to them: 600 coins at price
        // 250 buy 2 units for 500. At price 900 the army is still one unit and costs 900.
        a.count = std::max(1, coins / at.CoinsPrice);
        a.coins = a.count * at.CoinsPrice;
        a.health = at.Health;
        a.damage = at.Damage;
        a.speed = at.Speed;
        armies.push_back(a);
    }
    return armies;
}

// Rows of the team's grid, front row first, centred on the field's axis.
void Place(const Army& army, NPCTeams team, std::vector<TrialUnit>& out) {
    // The grid's width decides how many units stand side by side: with a halfWidth of 10 and a
    // spacing of 2.5 there are 8 columns. Units are appended to `out`, so both teams can share one
    // list.
    const TrialGrid g = TrialGridOf(army.count);
    const float spacing = 2.5f;
    const int cols = std::max(1, static_cast<int>(g.halfWidth * 2 / spacing));
    // The two teams stand on opposite sides of z = 0, and further rows lie further from it.
    const float side = team == NPCTeams::TeamA ? -1.0f : 1.0f;
    for (int k = 0; k < army.count; ++k) {
        const int row = k / cols, col = k % cols;
        // The last row may be shorter and is centred by its own length: 10 units in 8 columns put
        // the last two at x = -1.25 and 1.25.
        const int inRow = std::min(cols, army.count - row * cols);
        TrialUnit u;
        u.characterId = army.id;
        u.team = team;
        u.position = {(col - (inRow - 1) * 0.5f) * spacing, 0, side * (g.zNear + row * spacing)};
        // Each unit carries its stats from the catalogue in use, so the numbers of a --catalogue
        // file are what the trial is given.
        u.health = army.health;
        u.damage = army.damage;
        u.speed = army.speed;
        u.name = army.name;
        out.push_back(u);
    }
}

void ResetBattle(uint64_t seed) {
    // Clears what the last battle left in this worker's engine and game manager, then seeds.
    // Seeding comes last, so that any draw made during the resets cannot shift the battle's
    // sequence. Every battle must begin here, or its result would depend on which tasks the worker
    // ran before.
    engine::Engine::Get().Reset();
    GameManager::ResetInstance();
    engine::Random::InitState(seed);
}

// `unfinished` is the reverse of `ended`: the time limit came before a decision.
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

// Builds both armies and runs one trial. It reads the jobs and armies that all workers share
// without changing them, so no lock is needed.
Outcome Play(const Job& job, const std::vector<std::vector<Army>>& armies, const Options& o) {
    const std::vector<Army>& at = armies[static_cast<size_t>(job.level)];
    std::vector<TrialUnit> units;
    Place(at[static_cast<size_t>(job.a)], NPCTeams::TeamA, units);
    Place(at[static_cast<size_t>(job.b)], NPCTeams::TeamB, units);
    // Seeds 0, 1 and 2 become 1, 7920 and 15839. The pair is not mixed in, so every pair meets the
    // same seeds.
    ResetBattle(static_cast<uint64_t>(job.seed) * 7919u + 1u);
    return ToOutcome(RunTrial(units, o.maxSeconds, 1.0f / static_cast<float>(o.fps)));
}

// The demo mix against itself in the demo scene, both armies in mirrored places.
Outcome PlayMirror(int seed, const Options& o) {
    // The reset comes first and the unit count and kinds are set before the scene loads, since the
    // load call itself is not told about them.
    ResetBattle(static_cast<uint64_t>(seed));
    SetBattleTestUnits(o.mirror);
    SetBattleTestKinds(o.kinds);
    engine::SceneManager::LoadSceneNow(kBattleTestScene);
    const float frame = 1.0f / static_cast<float>(o.fps);
    // One frame runs before the manager is looked up.
    engine::Engine::Get().Step(frame);
    TrialResult r;
    NPCManager* m = NPCManager::Instance();
    if (!m) return {};
    m->StartBattle();
    const double start = engine::Time::time();
    // Tested before each step and once more after the loop, so a battle decided by the very last
    // step still counts as ended.
    auto over = [&] { return m->TeamACount == 0 || m->TeamBCount == 0 || m->BattleDrawn; };
    while (!over() && engine::Time::time() - start < o.maxSeconds) engine::Engine::Get().Step(frame);
    r.ended = over();
    r.drawn = m->BattleDrawn;
    r.seconds = engine::Time::time() - start;
    r.aliveA = m->TeamACount;
    r.aliveB = m->TeamBCount;
    // A winner needs exactly one empty side. If both fall in the same frame the battle has ended
    // but nobody has won.
    if (r.ended && !r.drawn && (r.aliveA == 0) != (r.aliveB == 0)) r.winner = r.aliveB == 0 ? 0 : 1;
    return ToOutcome(r);
}

// ---------------------------------------------------------------- workers

// Everything a battle needs, set up in the current engine context: the
// content, a throw-away data folder and the game's registrations.
void SetUpGame(const Options& o, const std::string& data) {
    // Called once for the main thread and once in each worker, because every context needs its own
    // setup. The content folder, launch settings and data folder come before InstallEngine and the
    // registrations. The data folder's path is the same for all of them.
    if (!o.content.empty()) engine::Resources::SetContentDir(o.content);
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
    // Sized before the threads start and never resized; each worker writes only its own elements,
    // so the results need no lock.
    std::vector<Outcome> results(count);
    std::atomic<size_t> done{0};
    std::vector<std::thread> threads;
    // Never starts more threads than there are tasks: 16 workers for 4 tasks make 4 threads.
    for (int w = 0; w < workers && static_cast<size_t>(w) < count; ++w) {
        // `w` is copied because the loop goes on changing it. The rest is taken by reference,
        // which holds because all threads are joined before this function returns.
        threads.emplace_back([&, w] {
            engine::Context context;
            // Declared after the context, so it is destroyed first and the context is never gone
            // while still in scope.
            engine::ContextScope scope(context);
            setUp();
            // A fixed stride: with 3 workers and 10 tasks worker 1 plays 1, 4 and 7. No queue is
            // shared, and which worker plays a task does not depend on timing.
            for (size_t k = static_cast<size_t>(w); k < count; k += static_cast<size_t>(workers)) {
                results[k] = task(k);
                done.fetch_add(1);
            }
        });
    }
    auto lastReport = std::chrono::steady_clock::now();
    // The calling thread only waits here. It looks every 50 ms and reports to stderr at most about
    // every 10 seconds, which keeps stdout for the results.
    while (done.load() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto now = std::chrono::steady_clock::now();
        if (now - lastReport > std::chrono::seconds(10)) {
            std::fprintf(stderr, "matchups: %zu of %zu battles\n", done.load(), count);
            lastReport = now;
        }
    }
    // All tasks are done by now, but the threads may still be taking down their contexts.
    // Destroying a thread that was not joined would end the program.
    for (std::thread& t : threads) t.join();
    return results;
}

// ---------------------------------------------------------------- report

struct Cell {
    // Totals from the row army's point of view. The three sums on the next line become means only
    // when they are reported.
    int battles = 0, wins = 0, losses = 0, draws = 0, unfinished = 0;
    double seconds = 0, survivors = 0, enemySurvivors = 0;
    // A draw is half a win: 5 wins and 2 draws in 8 battles give 0.75. An unfinished battle adds
    // to the battles but not to the wins, so it lowers the rate of both sides. With no battles the
    // rate is the neutral 0.5.
    double rate() const { return battles ? (wins + 0.5 * draws) / battles : 0.5; }
};

using Table = std::vector<std::vector<Cell>>;

// Cell (r, c) gathers every battle of army r against army c, on either side.
Table Tabulate(const std::vector<Job>& jobs, const std::vector<Outcome>& res, int level, size_t n) {
    // Relies on res[k] being the outcome of jobs[k], the order RunAll keeps.
    Table t(n, std::vector<Cell>(n));
    for (size_t k = 0; k < jobs.size(); ++k) {
        const Job& j = jobs[k];
        if (j.level != level) continue;
        const Outcome& o = res[k];
        // Each battle is entered twice, once from each side, with wins and losses swapped. With 4
        // seeds a cell off the diagonal gets 8 battles, 4 from each side of the field, while a row
        // against itself gets 4.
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

// One line for each ordered pair, so a pair shows up twice, seen from either army. Names are in
// quotes, so a comma in a name does not start a new column.
std::string CsvText(const Table& t, const std::vector<Army>& armies, int level) {
    std::ostringstream s;
    s << "level,row_id,row_name,col_id,col_name,row_units,col_units,row_coins,col_coins,battles,row_wins,col_"
         "wins,draws,unfinished,row_win_rate,mean_seconds,mean_row_survivors,mean_col_survivors\n";
    char buf[512];
    for (size_t r = 0; r < t.size(); ++r)
        for (size_t c = 0; c < t.size(); ++c) {
            const Cell& x = t[r][c];
            // At least 1, so a cell without battles prints zeros instead of dividing by zero.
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
    // The picture starts white and opaque. `font` is only borrowed: main opens it once for all
    // levels and closes it, so a Picture must not.
    int w, h;
    std::vector<unsigned char> px;
    TTF_Font* font = nullptr;

    Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height * 4), 255) {}
    void Put(int x, int y, SDL_Color c, float a = 1) {
        // Drops pixels outside the picture, which lets long labels run over the edge without a
        // check in Text or Fill.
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
        // Converted so that the bytes are red, green, blue and alpha in memory order; the loop
        // reads only the alpha, at offset 3, as the strength of the black ink.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        if (!rgba) return 0;
        const int tw = rgba->w;
        // Right alignment moves the start left by the text's width. It does nothing for text that
        // reads upwards.
        if (alignRight) x -= up ? 0 : tw;
        const auto* src = static_cast<const unsigned char*>(rgba->pixels);
        // For upward text the picture is turned a quarter to the left: a column tx of the text
        // moves up to y - tx, and a row ty moves right to x + ty.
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
    // Mixes each channel in a straight line and rounds it. A rate of 0.25 is halfway from blue to
    // white, (148, 168, 228). At exactly 0.5 the second half starts with t = 0, which is white, so
    // the two halves meet without a jump.
    auto mix = [](double a, double b, double t) { return static_cast<Uint8>(std::lround(a + (b - a) * t)); };
    if (rate < 0.5) {
        double t = rate / 0.5;
        return {mix(40, 255, t), mix(80, 255, t), mix(200, 255, t), 255};
    }
    double t = (rate - 0.5) / 0.5;
    return {mix(255, 200, t), mix(255, 30, t), mix(255, 30, t), 255};
}

// Draws a square of n by n cells with room for labels to the left and above and for the scale
// below. With 30 rows the picture is 770 by 830 pixels. Returns what the PNG writer returns, with
// its message in `error`.
bool HeatMap(const Table& t, const std::vector<Army>& armies, const std::string& title,
             const std::string& file, TTF_Font* font, std::string* error) {
    const int n = static_cast<int>(t.size());
    const int cell = 20, left = 150, top = 170, legend = 60;
    Picture pic(left + n * cell + 20, top + n * cell + legend);
    pic.font = font;
    pic.Text(title, 10, 8);
    pic.Text("row wins → red, even → white, column wins → blue; a black dot: draws", 10, 30);
    for (int r = 0; r < n; ++r) {
        const Army& a = armies[static_cast<size_t>(r)];
        const std::string label = a.name + " ×" + std::to_string(a.count);
        // The same label serves the row and the column of an army, since both run in catalogue
        // order.
        pic.Text(label, left - 6, top + r * cell + 1, false, true);
        pic.Text(label, left + r * cell + 2, top - 6, true);
        for (int c = 0; c < n; ++c) {
            const Cell& x = t[static_cast<size_t>(r)][static_cast<size_t>(c)];
            // One pixel less than the cell in each direction, so the white background shows
            // through as grid lines.
            pic.Fill(left + c * cell, top + r * cell, cell - 1, cell - 1, RateColour(x.rate()));
            // The mark also appears for unfinished battles. Its 5 pixels start at 7, which centres
            // them in the 19 that are painted.
            if (x.draws + x.unfinished > 0)
                pic.Fill(left + c * cell + 7, top + r * cell + 7, 5, 5, {0, 0, 0, 255});
        }
    }
    // The colour scale.
    const int ly = top + n * cell + 15;
    for (int i = 0; i <= 200; ++i) pic.Fill(left + i, ly, 1, 16, RateColour(i / 200.0));
    pic.Text("0 %", left - 30, ly);
    pic.Text("100 %", left + 206, ly);
    return engine::WritePng(file, pic.w, pic.h, pic.px, error);
}

// Returns the first listed font that exists and opens. Null is not an error for the caller: the
// text calls then draw nothing and the coloured cells still appear.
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
    // Only the cells above the diagonal, so each pair is listed once and an army never meets
    // itself here.
    for (size_t r = 0; r < t.size(); ++r)
        for (size_t c = r + 1; c < t.size(); ++c) pairs.push_back({r, c, t[r][c].rate()});
    // Sorts by the distance from an even fight, so 0.1 and 0.9 rank alike. The stable sort keeps
    // catalogue order among equals, and the list is the same from run to run.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return std::fabs(a.rate - 0.5) > std::fabs(b.rate - 0.5);
    });
    std::printf("level %d: the ten most one-sided pairs\n", level);
    for (size_t k = 0; k < std::min<size_t>(10, pairs.size()); ++k) {
        const Pair& p = pairs[k];
        // Below one half the column army is the stronger one, so the pair is turned round and the
        // mirrored cell is read. Rate and survivors then belong to the army named first.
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
    // The average includes the row's battles against itself. Each pair holds the mean first, so
    // the sort below goes by strength and then by row number.
    for (size_t r = 0; r < t.size(); ++r) {
        double s = 0;
        for (size_t c = 0; c < t.size(); ++c) s += t[r][c].rate();
        mean.push_back({s / static_cast<double>(t.size()), r});
    }
    std::sort(mean.begin(), mean.end());
    std::printf("level %d: mean win rate against every row, weakest first\n ", level);
    for (const auto& [rate, r] : mean) std::printf(" %s %.0f%%;", armies[r].name.c_str(), 100 * rate);
    std::printf("\n");
}

bool WriteText(const std::string& file, const std::string& text) {
    // Binary mode keeps the line ends as written, and an existing file is replaced. If the file
    // cannot be opened, the write does nothing and the result is false.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Plays the demo mix with seeds 1 to o.seeds, one battle each. Only drawn and unfinished battles
// get a line of their own, numbered by the seed that repeats them; the rest go into the totals.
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
        // Comparisons and flags add 1 or 0 here, so each battle is counted without a branch.
        a += r.winner == 0;
        b += r.winner == 1;
        draws += r.drawn;
        unfinished += r.unfinished;
        survivors += r.aliveA + r.aliveB;
    }
    // The divisions are sound because --seeds accepts nothing below 1.
    std::printf(
        "mirror %d a side over %d seeds: team A won %d (%.0f %%), team B won %d (%.0f %%), %d drawn, %d "
        "unfinished; winners kept %.1f units on average; the longest took %.0f s\n",
        o.mirror, o.seeds, a, 100.0 * a / o.seeds, b, 100.0 * b / o.seeds, draws, unfinished,
        survivors / o.seeds, longest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int status = ParseOptions(argc, argv, o); status >= 0) return status;
    if (!o.content.empty()) engine::Resources::SetContentDir(o.content);
    const auto wallStart = std::chrono::steady_clock::now();
    // Nothing of the player's is touched: any stored setting goes to a throwaway folder.
    // Not made here: a check that fails before anything is stored leaves nothing behind.
    const std::string data = armybattle::ScratchDirPath("armybattle-matchups");
    // The main thread needs the setup too: the catalogue and the template checks below load
    // content in this context.
    SetUpGame(o, data);
    const std::function<void()> setUp = [&o, &data] { SetUpGame(o, data); };
    // hardware_concurrency may return 0 when the number is unknown; then one worker is used.
    const int workers =
        o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    // Mirror battles leave before the catalogue is read, so --catalogue, --coins and --levels have
    // no effect on them.
    if (o.mirror > 0) {
        int status = RunMirror(o, workers, setUp);
        armybattle::RemoveScratchDir(data);
        return status;
    }

    // Everything is checked before a battle is played or a file is written.
    const std::vector<GameMetaData> rows = LoadCatalogue(o.catalogue);
    // One list per level from 0 to 4, indexed by the level itself. Levels that were not asked for
    // stay empty, and no job refers to them.
    std::vector<std::vector<Army>> armies(5);
    for (int level : o.levels) armies[static_cast<size_t>(level)] = ArmiesAt(rows, level, o.coins);

    // Army a as team A against army b as team B, for every ordered pair: the
    // two orders of a pair are its two sides of the field.
    std::vector<Job> jobs;
    // The number of battles grows with the square of the rows: 30 rows, 4 seeds and 2 levels make
    // 30 * 30 * 4 * 2 = 7200.
    const int n = static_cast<int>(rows.size());
    for (int level : o.levels)
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                for (int s = 0; s < o.seeds; ++s) jobs.push_back({level, a, b, s});
    std::printf("matchups: %d rows, %zu battles (%d seeds, both sides, levels", n, jobs.size(), o.seeds);
    for (int l : o.levels) std::printf(" %d", l);
    std::printf("), %d coins a side, %d worker processes\n", o.coins, workers);
    // RunAll returns only when every battle is over, so the reports below run on one thread with
    // the complete results.
    auto results = RunAll(jobs.size(), workers, setUp, [&](size_t k) { return Play(jobs[k], armies, o); });

    std::error_code ec;
    // An existing folder is no error, so a later run can write into the same place and replace its
    // files.
    std::filesystem::create_directories(o.out, ec);
    if (ec) Fail("cannot create the folder '" + o.out + "': " + ec.message());
    TTF_Font* font = OpenFont();
    int stalls = 0;
    // Adds one for each battle without a decision, for the closing line.
    for (const Outcome& r : results) stalls += r.drawn || r.unfinished;
    for (int level : o.levels) {
        const std::vector<Army>& at = armies[static_cast<size_t>(level)];
        Table t = Tabulate(jobs, results, level, at.size());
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
        std::printf("wrote %s.csv and %s.png\n", base.c_str(), base.c_str());
    }
    if (font) TTF_CloseFont(font);
    armybattle::RemoveScratchDir(data);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("%zu battles in %.0f s of wall time on %d worker processes; %d drawn or unfinished\n",
                jobs.size(), wall, workers, stalls);
    return 0;
}
