/*
 * Reads the sweep's command line options, turns battles into JSON batch entries and reads result
 * lines back into numbers. The battle's name is the one link between the two halves: BatchEntry
 * writes the name that BattleName makes, and ParseLine recovers the BattleId from it through
 * ParseBattleName. No state is kept between calls, so lists can be written in one run and their
 * results read in another.
 */
#include "tools/matchups_sweep.h"

#include <cstdio>

#include "engine/core/cli.h"

namespace sweep {

int TakeOptions(int argc, char** argv, Options& o, std::vector<std::string>& rest) {
    CLI::App app{"Balance sweeps across machines.", "matchups"};
    // The tool's own reader answers --help for every option.
    app.add_option("--emit-batch", o.emitDir,
                   "Write the battles as --batch lists into DIR (one file per level and row) and stop");
    app.add_option("--merge", o.mergeFiles, "Build the tables from the joined result lines of those lists")
        ->expected(1, -1)
        ->check(CLI::ExistingFile);
    app.add_option("--rows", o.rows, "Only these catalogue rows, for example 0,7,17")
        ->delimiter(',')
        ->check(CLI::Range(0, 9999));
    if (int status = engine::cli::ParseKnown(app, argc, argv, rest); status >= 0) return status;
    // Checked only once parsing has let the run go on, since each option is valid alone.
    if (!o.emitDir.empty() && !o.mergeFiles.empty()) {
        std::fprintf(stderr, "matchups: --emit-batch and --merge do not go together\n");
        return 2;
    }
    return -1;
}

std::string BattleName(const BattleId& id) {
    char buf[128];
    // ParseBattleName reads this same format, so change both together. Five ints of at most 11
    // characters and 34 fixed ones fit the buffer.
    std::snprintf(buf, sizeof buf, "matchups coins=%d level=%d a=%d b=%d seed=%d", id.coins, id.level, id.a,
                  id.b, id.seed);
    return buf;
}

bool ParseBattleName(const std::string& name, BattleId& id) {
    char tail = 0;
    // The final %c catches trailing text: "matchups coins=500 level=2 a=0 b=7 seed=3" converts
    // five fields and passes, while an added "x" makes six and fails. `id` may be partly
    // overwritten even when the answer is false.
    return std::sscanf(name.c_str(), "matchups coins=%d level=%d a=%d b=%d seed=%d%c", &id.coins, &id.level,
                       &id.a, &id.b, &id.seed, &tail) == 5 &&
           id.coins > 0 && id.level >= 0 && id.level <= 4 && id.a >= 0 && id.b >= 0 && id.seed >= 0;
}

engine::Json BatchEntry(const BattleId& id, uint64_t seed, double maxSeconds,
                        const std::vector<Placed>& units) {
    engine::Json teams[2] = {engine::Json::array(), engine::Json::array()};
    int counts[2] = {0, 0};
    // Splits the mixed list by team, keeping the order of units within each.
    for (const Placed& p : units) {
        const int t = p.teamA ? 0 : 1;
        // Team B faces team A across the field.
        engine::Json rot = p.teamA ? engine::Json::array({0, 0, 0, 1}) : engine::Json::array({0, 1, 0, 0});
        teams[t].push_back({{"team", p.teamA ? "TeamA" : "TeamB"},
                            {"id", p.id},
                            {"upgrade", p.upgrade},
                            {"position", engine::Json::array({p.x, p.y, p.z})},
                            {"rotation", rot}});
        ++counts[t];
    }
    auto layout = [&](int t) {
        return engine::Json{{"format", "armybattle-layout"}, {"formatVersion", 1}, {"units", teams[t]}};
    };
    // "field" takes the larger team's count, so 3 against 5 gives 5. "seed" is the caller's value,
    // separate from the id.seed in the name.
    return {{"name", BattleName(id)},   {"seed", seed},       {"field", std::max(counts[0], counts[1])},
            {"maxSeconds", maxSeconds}, {"teamA", layout(0)}, {"teamB", layout(1)}};
}

engine::Json BatchList(std::vector<engine::Json> battles) {
    return {{"format", "armybattle-batch"}, {"battles", std::move(battles)}};
}

bool ParseLine(const std::string& text, Line& out) {
    engine::Json j;
    if (!engine::ParseJson(text, j, nullptr) || !j.is_object()) return false;
    auto name = j.find("name");
    auto result = j.find("result");
    if (name == j.end() || !name->is_string() || result == j.end() || !result->is_string()) return false;
    if (!ParseBattleName(name->get<std::string>(), out.id)) return false;
    out.result = result->get<std::string>();
    out.seconds = j.value("duration", 0.0);
    // Cleared first so that a reused Line keeps no old counts when "survivors" is absent.
    out.aliveA = out.aliveB = 0;
    if (auto s = j.find("survivors"); s != j.end() && s->is_object()) {
        out.aliveA = s->value("TeamA", 0);
        out.aliveB = s->value("TeamB", 0);
    }
    return true;
}

}  // namespace sweep
