// Crowd cost in a battle: two teams of units on one field, each chasing an
// enemy that chases back; units close to their target "kill" it now and then
// and the attackers pick new targets, so paths keep being re-planned.
//
// For 500, 2,000 and 4,000 units it prints the milliseconds of the whole path
// following step per frame (re-targeting, the crowd step, write-back) as
// median, p95 and mean, next to a baseline that differs from ours only in the
// avoidance sampling (the library's own parameters), and what each setting
// costs in movement:
//   toward  mean metres per unit closed toward its target per second of battle
//   overlap mean count of unit pairs closer than 0.7 m (radius 0.5) per frame
// Settings that use our shared step run once per thread count. The rows of
// every other size run in the opposite order, so no form always runs first.
//
// The ForUnitCount(units) row is what a game scene of the row's size gets.
// With --seeds N each row is the mean of N battles laid out from N seeds, with
// the battle-to-battle spread (sd) of toward and overlap beside them, so a
// change of look can be told from noise; the order flips every seed as well.
//
//   crowd_update [--frames N] [--sizes 500,2000,4000] [--threads 1,4] [--seeds N] [--quick]
//                [--only TEXT|TEXT]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_util.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/time.h"
#include "engine/nav/nav.h"

using namespace engine;

namespace {

// Runs one simulated battle for each pairing of a unit count and a crowd setting, then prints a
// row of timings and movement figures for each. main reads the options, builds the list of
// settings and, for each size, constructs a Battle, calls Run on it and lets it go before the next
// one starts. The engine, the navigation settings and the thread count are global state that
// battles share, so they must run one after another, with the thread count set before a battle is
// built. Results are stored by the position of their setting, which keeps the printed order and
// the ratio independent of the running order.
constexpr float kFrame = 1.0f / 60.0f;
// Must stay at or below 1 m: Overlaps sorts units into 1 m cells and looks no further than the
// neighbouring cells.
constexpr float kOverlap = 0.7f;

struct Config {
    const char* name;
    NavCrowdSettings crowd;
    int threads = 1;
    bool forSize = false;  // NavCrowdSettings::ForUnitCount of the row's size instead of `crowd`
};

// The baseline: our re-planning and neighbour range, the library's own
// avoidance sampling parameters, the library's step every frame.
NavCrowdSettings LibraryAvoidance() {
    NavCrowdSettings s;
    s.avoidanceQuality = -1;
    return s;
}

std::vector<Config> Configs(const std::vector<int>& threads) {
    std::vector<Config> out;
    out.push_back({"library-avoidance", LibraryAvoidance()});
    NavCrowdSettings ours;  // the module's defaults
    out.push_back({"module-defaults", ours});
    // What a game scene of that many units gets, for every size.
    out.push_back({"ForUnitCount(units)", ours, 1, true});
    NavCrowdSettings thorough = ours;
    thorough.avoidanceQuality = 2;
    out.push_back({"thorough-avoid", thorough});
    NavCrowdSettings lean = ours;
    lean.avoidanceQuality = 0;
    lean.collisionQueryRadii = 2;
    out.push_back({"lean-avoid", lean});
    NavCrowdSettings every2 = lean;
    every2.updateInterval = 2;
    out.push_back({"lean+every2", every2});
    NavCrowdSettings noStagger = every2;
    noStagger.maxReplansPerFrame = 1 << 20;
    noStagger.repathFraction = 0;
    out.push_back({"lean+every2,no-stagger", noStagger});
    NavCrowdSettings shared = lean;
    shared.sharedStep = true;
    NavCrowdSettings avoid2 = shared;
    avoid2.avoidanceGroups = 2;
    NavCrowdSettings step2 = shared;
    step2.stepGroups = 2;
    NavCrowdSettings step2avoid2 = step2;
    step2avoid2.avoidanceGroups = 2;
    NavCrowdSettings step3 = shared;
    step3.stepGroups = 3;
    for (int th : threads) {
        out.push_back({"shared lean", shared, th});
        out.push_back({"shared lean,avoid/2", avoid2, th});
        out.push_back({"shared lean,step/2", step2, th});
        out.push_back({"shared lean,step/2,avoid/2", step2avoid2, th});
        out.push_back({"shared lean,step/3 (big)", step3, th});
    }
    return out;
}

// A unit's index in Battle's list is its identity, and target is such an index, or -1 for none.
// The follower may be used only while alive is true, because its object is destroyed on death.
struct Unit {
    PathFollower* follower;
    int team;
    int target = -1;
    bool alive = true;
    float lastDistance = 0;
};

struct Result {
    double median = 0, p95 = 0, mean = 0, crowdMean = 0;
    double syncMean = 0, syncP95 = 0;  // the frame's step without the crowd step
    double toward = 0, overlap = 0;
    int deaths = 0;
};

// The mean of every figure over battles from several seeds (deaths summed).
Result MeanOf(const std::vector<Result>& rs) {
    Result m;
    for (const Result& r : rs) {
        m.median += r.median;
        m.p95 += r.p95;
        m.mean += r.mean;
        m.crowdMean += r.crowdMean;
        m.syncMean += r.syncMean;
        m.syncP95 += r.syncP95;
        m.toward += r.toward;
        m.overlap += r.overlap;
        m.deaths += r.deaths;
    }
    const double k = rs.empty() ? 1.0 : static_cast<double>(rs.size());
    for (double* v :
         {&m.median, &m.p95, &m.mean, &m.crowdMean, &m.syncMean, &m.syncP95, &m.toward, &m.overlap})
        *v /= k;
    return m;
}

// Standard deviation of one figure from battle to battle: what "the same
// within noise" is measured against.
double SpreadOf(const std::vector<Result>& rs, double mean, double Result::*field) {
    if (rs.size() < 2) return 0;
    double sum = 0;
    for (const Result& r : rs) sum += (r.*field - mean) * (r.*field - mean);
    return std::sqrt(sum / static_cast<double>(rs.size() - 1));
}

// Holds the engine's one global world for its lifetime: the constructor and the destructor both
// reset it, so two battles must not overlap.
class Battle {
public:
    Battle(int n, unsigned seed, const NavCrowdSettings& settings) : rng_(seed) {
        Debug::SetEcho(false);
        Engine::Get().Reset();  // also puts the crowd settings back to their defaults
        // Has to come after the reset, which would otherwise undo these settings.
        Navigation::SetCrowdSettings(settings);
        GameObject* ground = CreateGameObject("Ground");
        ground->transform->SetPosition(Vector3(0, -0.5f, 0));
        auto* s = ground->AddComponent<NavSurface>();
        s->size = Vector3(240, 1, 200);
        // A few rocks, as a battlefield has.
        for (int i = 0; i < 6; ++i) {
            GameObject* rock = CreateGameObject("Rock");
            // Gives x = -30, -18, -6, 6, 18, 30 with z switching between -25 and 25, starting at
            // -25.
            rock->transform->SetPosition(Vector3(-30.0f + 12 * i, 1, (i % 2 ? 25.0f : -25.0f)));
            auto* r = rock->AddComponent<NavSurface>();
            r->size = Vector3(4, 2, 6);
            r->walkable = false;
        }
        // Built once the ground and the rocks are in place, so that both are part of it.
        Navigation::Build();
        // An odd n loses one unit: 501 gives two teams of 250.
        int perTeam = n / 2;
        // Makes each block about twice as deep in z as in x. For 250 units, sqrt(500) is cut to 22
        // rows, which fill 12 columns, the last one partly.
        int rows = std::max(1, static_cast<int>(std::sqrt(perTeam * 2.0)));
        std::uniform_real_distribution<float> speed(1.6f, 2.6f);
        for (int team = 0; team < 2; ++team) {
            for (int i = 0; i < perTeam; ++i) {
                int row = i % rows, col = i / rows;
                // The front columns stand at x = -20 and x = 20, 40 m apart, and further columns
                // extend outward from there.
                float x = (team == 0 ? -1 : 1) * (20.0f + col * 1.6f);
                float z = (row - rows * 0.5f) * 1.6f;
                GameObject* g = CreateGameObject(team == 0 ? "A" : "B");
                g->transform->SetPosition(Vector3(x, 0, z));
                auto* f = g->AddComponent<PathFollower>();
                f->maxSpeed = speed(rng_);
                f->rotationSpeed = 300;
                f->endReachedDistance = 1.5f;
                g->AddComponent<Seeker>();
                g->AddComponent<LocalAvoidance>();
                units_.push_back({f, team});
            }
        }
        // Taken outside Run, so this first step with the new units is not among the samples.
        Engine::Get().Step(kFrame);
        for (size_t i = 0; i < units_.size(); ++i) Retarget(static_cast<int>(i));
    }
    ~Battle() { Engine::Get().Reset(); }

    // Each frame steps the engine, reads that step's statistics and then does the battle's own
    // bookkeeping, whose cost stays out of the samples because they come from the navigation
    // statistics and not from a clock around the loop.
    Result Run(int frames) {
        std::vector<double> tick, sync;
        double crowd = 0, toward = 0, overlapSum = 0;
        int overlapSamples = 0, deaths = 0;
        for (int frame = 0; frame < frames; ++frame) {
            Engine::Get().Step(kFrame);
            NavStats st = Navigation::Stats();
            tick.push_back(st.lastTickMs);
            // An unchanged update count means this frame skipped the crowd step, so its share is
            // zero and the whole tick counts as sync. With a step every other frame, ticks of 3.0
            // and 0.4 ms with a 2.5 ms crowd step give sync samples of 0.5 and 0.4.
            double stepped = st.crowdUpdates > lastUpdates_ ? st.lastCrowdMs : 0;
            crowd += stepped;
            sync.push_back(st.lastTickMs - stepped);
            lastUpdates_ = st.crowdUpdates;
            for (size_t i = 0; i < units_.size(); ++i) {
                Unit& u = units_[i];
                if (!u.alive) continue;
                // A new target means a new distance to measure from, so this frame adds nothing to
                // toward. A unit that found no enemy tries again on the next frame.
                if (u.target < 0 || !units_[u.target].alive) {
                    Retarget(static_cast<int>(i));
                    continue;
                }
                float d = Distance(static_cast<int>(i), u.target);
                // Negative when the gap grows. The target's own movement counts too, so two units
                // chasing each other both record the full change in their shared gap.
                toward += u.lastDistance - d;
                u.lastDistance = d;
            }
            // Frame 0 is sampled, so even the shortest run has a value; 1200 frames give 40
            // samples.
            if (frame % 30 == 0) {
                overlapSum += Overlaps();
                ++overlapSamples;
            }
            // Once per 60 frames, one simulated second, first at frame 59. A run of 1200 frames
            // has 20 rounds, and one shorter than 60 has none.
            if (frame % 60 == 59) deaths += Skirmish();
        }
        const bench::Summary ts = bench::Summarise(tick), ss = bench::Summarise(sync);
        Result r;
        r.median = ts.median;
        r.p95 = ts.p95;
        r.mean = ts.mean;
        // Divided by all frames, including those without a crowd step, so it can be compared with
        // the mean tick.
        r.crowdMean = crowd / frames;
        r.syncMean = ss.mean;
        r.syncP95 = ss.p95;
        // Divides by the starting number of units, dead ones included, and by simulated seconds.
        // 10,000 m closed by 500 units in 1200 frames is 10,000 / 500 / 20 = 1.0.
        r.toward = toward / units_.size() / (frames * kFrame);
        r.overlap = overlapSamples ? overlapSum / overlapSamples : 0;
        r.deaths = deaths;
        return r;
    }

private:
    // Reads through the follower, so the unit must be alive.
    Vector3 Pos(int i) const { return units_[i].follower->transform()->position(); }
    // Measured on the ground plane; height is ignored.
    float Distance(int a, int b) const {
        Vector3 d = Pos(a) - Pos(b);
        return std::sqrt(d.x * d.x + d.z * d.z);
    }

    // The nearest of a few random living enemies, as a cheap stand-in for the
    // battle manager's search.
    void Retarget(int i) {
        Unit& u = units_[i];
        int best = -1;
        float bestD = 1e9f;
        // Both ends of this distribution are included, hence the -1.
        std::uniform_int_distribution<int> pick(0, static_cast<int>(units_.size()) - 1);
        // Draws may repeat, and those that hit a dead unit or the unit's own team are used up, so
        // fewer than 12 enemies are compared and sometimes none.
        for (int k = 0; k < 12; ++k) {
            int j = pick(rng_);
            if (!units_[j].alive || units_[j].team == u.team) continue;
            float d = Distance(i, j);
            if (d < bestD) {
                bestD = d;
                best = j;
            }
        }
        u.target = best;
        u.follower->SetTarget(best >= 0 ? units_[best].follower->transform() : nullptr);
        // Starts from the new gap, so the next difference Run takes covers movement and not the
        // switch of target.
        u.lastDistance = best >= 0 ? bestD : 0;
    }

    // Units within reach of their target fell it with some chance.
    int Skirmish() {
        std::uniform_real_distribution<float> roll(0, 1);
        int n = 0;
        // Deaths take effect during the pass: a unit felled earlier in it neither strikes nor is
        // struck again.
        for (size_t i = 0; i < units_.size(); ++i) {
            Unit& u = units_[i];
            if (!u.alive || u.target < 0 || !units_[u.target].alive) continue;
            // The roll is drawn only for units in reach, so the random sequence depends on where
            // the units stand.
            if (Distance(static_cast<int>(i), u.target) < 3 && roll(rng_) < 0.05f) {
                Unit& victim = units_[u.target];
                // The entry stays in the list, since removing it would shift the indices other
                // units hold as targets.
                victim.alive = false;
                Object::Destroy(victim.follower->gameObject);
                ++n;
            }
        }
        return n;
    }

    // Sorts living units into 1 m cells, then compares each with those in the 3 by 3 block around
    // its own cell, which avoids testing every pair.
    int Overlaps() const {
        std::unordered_map<long long, std::vector<int>> grid;
        auto key = [](int cx, int cz) {
            // The unsigned cast keeps a negative cz in the low 32 bits; sign-extended, it would
            // flip the bits that hold cx.
            return (static_cast<long long>(cx) << 32) ^ static_cast<unsigned>(cz);
        };
        for (size_t i = 0; i < units_.size(); ++i) {
            if (!units_[i].alive) continue;
            Vector3 p = Pos(static_cast<int>(i));
            // floor keeps cells one metre wide across zero: -0.4 goes to cell -1, where a plain
            // cast would put it in cell 0 along with 0.4.
            grid[key(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.z)))].push_back(
                static_cast<int>(i));
        }
        int n = 0;
        for (size_t i = 0; i < units_.size(); ++i) {
            if (!units_[i].alive) continue;
            Vector3 p = Pos(static_cast<int>(i));
            int cx = static_cast<int>(std::floor(p.x)), cz = static_cast<int>(std::floor(p.z));
            for (int dx = -1; dx <= 1; ++dx)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = grid.find(key(cx + dx, cz + dz));
                    if (it == grid.end()) continue;
                    // Requiring j > i counts each pair once and leaves out the unit itself.
                    for (int j : it->second)
                        if (j > static_cast<int>(i) && Distance(static_cast<int>(i), j) < kOverlap) ++n;
                }
        }
        return n;
    }

    // One generator feeds the speeds, the target picks and the kill rolls, so an extra draw in one
    // place changes those that follow.
    std::mt19937 rng_;
    std::vector<Unit> units_;
    // The crowd update count at the previous frame, by which Run tells whether the crowd step ran.
    int lastUpdates_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int frames = 1200;
    std::vector<int> sizes = {500, 2000, 4000};
    std::vector<int> threads = {1, Parallel::HardwareThreads()};
    bool quick = false;
    int seeds = 1;
    std::string only;
    CLI::App app{
        "times the crowd's path following against the library's own avoidance\n"
        "Per row: ms of path following per frame (median, p95, mean; with a crowd\n"
        "step every other frame, read mean and p95: half the frames skip the step),\n"
        "the crowd step alone (mean), the rest (the sync of the components with the\n"
        "agents, re-plans, the write-back; mean, p95), metres closed toward the\n"
        "target per unit-second,\n"
        "overlapping pairs per frame, deaths, and mean / mean of the baseline\n"
        "(library-avoidance: our settings but the library's avoidance sampling).",
        "crowd_update"};
    engine::cli::Integer(app, "--frames", frames, 10, 1000000, "frames per row (default 1200)");
    engine::cli::IntegerList(app, "--sizes", sizes, 2, 100000, "unit counts (default 500,2000,4000)");
    engine::cli::IntegerList(app, "--threads", threads, 1, Parallel::kMaxThreads,
                             "thread counts for the shared-step rows (default 1 and every core)");
    engine::cli::Integer(app, "--seeds", seeds, 1, 1000,
                         "battles per row, each laid out from its own seed (default 1);\n"
                         "figures are means over them, sd their spread from battle to battle");
    engine::cli::Flag(app, "--quick", quick,
                      "only the baseline, the module's defaults and ForUnitCount(units)");
    engine::cli::Text(app, "--only", only,
                      "only the baseline and the settings whose name holds TEXT, or\n"
                      "one of several texts split by '|'");
    app.footer("0  measured\n2  a bad command line");
    if (int status = engine::cli::Parse(app, argc, argv); status >= 0) return status;
    InstallNavigation();
    std::vector<Config> configs = Configs(threads);
    if (quick) configs.resize(3);
    if (!only.empty()) {
        // The baseline stays, for the ratio.
        std::vector<Config> picked = {configs[0]};
        for (size_t i = 1; i < configs.size(); ++i)
            for (size_t from = 0; from <= only.size();) {
                size_t bar = std::min(only.find('|', from), only.size());
                std::string want = only.substr(from, bar - from);
                if (!want.empty() && std::strstr(configs[i].name, want.c_str())) {
                    picked.push_back(configs[i]);
                    break;
                }
                from = bar + 1;
            }
        configs = picked;
    }
    std::printf("%-26s %3s %6s %8s %8s %8s %9s %8s %8s %8s %6s %8s %6s %6s %7s\n", "settings", "thr", "units",
                "median", "p95", "mean", "crowdMean", "syncMean", "syncP95", "toward", "sd", "overlap", "sd",
                "deaths", "ratio");
    for (size_t si = 0; si < sizes.size(); ++si) {
        const int n = sizes[si];
        std::vector<std::vector<Result>> results(configs.size());
        for (int seed = 0; seed < seeds; ++seed) {
            std::vector<size_t> order(configs.size());
            const bool reversed = (si + static_cast<size_t>(seed)) % 2 == 1;
            for (size_t i = 0; i < order.size(); ++i) order[i] = reversed ? order.size() - 1 - i : i;
            for (size_t i : order) {
                Parallel::SetThreadCount(configs[i].threads);
                const NavCrowdSettings crowd =
                    configs[i].forSize ? NavCrowdSettings::ForUnitCount(n) : configs[i].crowd;
                Battle battle(n, 12345u + static_cast<unsigned>(seed), crowd);
                results[i].push_back(battle.Run(frames));
            }
        }
        Parallel::SetThreadCount(1);
        std::vector<Result> means(configs.size());
        std::vector<double> towardSd(configs.size()), overlapSd(configs.size());
        for (size_t i = 0; i < configs.size(); ++i) {
            means[i] = MeanOf(results[i]);
            towardSd[i] = SpreadOf(results[i], means[i].toward, &Result::toward);
            overlapSd[i] = SpreadOf(results[i], means[i].overlap, &Result::overlap);
        }
        double baseline = means[0].mean;
        for (size_t i = 0; i < configs.size(); ++i) {
            const Result& r = means[i];
            std::printf(
                "%-26s %3d %6d %8.2f %8.2f %8.2f %9.2f %8.3f %8.3f %8.3f %6.3f %8.1f %6.1f %6d %7.2f\n",
                configs[i].name, configs[i].threads, n, r.median, r.p95, r.mean, r.crowdMean, r.syncMean,
                r.syncP95, r.toward, towardSd[i], r.overlap, overlapSd[i], r.deaths,
                baseline > 0 ? r.mean / baseline : 0);
        }
        std::fflush(stdout);
    }
    std::printf(
        "(ms per frame of path following; ratio = mean / mean of library-avoidance at the same size)\n");
    return 0;
}
