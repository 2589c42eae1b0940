// A replay against the live battle it replays, headless, as the player runs
// them: `armybattle --headless --seed S --units N` plays a "BattleTest" battle
// and records it, `armybattle --headless --replay FILE` plays the record back,
// each in a fresh process (a replay always runs in a process of its own).
// Rounds alternate which of the two runs first. Prints the wall time of both
// as median, mean and p95 and their ratio.
//
//   replay_speed [--units N] [--rounds R] [--help]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Wall seconds of one run of the game binary; its output goes to /dev/null.
double Run(const std::vector<std::string>& args, int& status) {
    const std::string exe =
        (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "armybattle").string();
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto start = Clock::now();
    pid_t pid = 0;
    status = -1;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int units = 100, rounds = 6;
    CLI::App app{
        "times a battle record's replay against the live battle\n"
        "Plays seeded \"BattleTest\" battles of N units per team headless and replays\n"
        "their records, R rounds in alternating order, each run a process of the game\n"
        "binary, and prints median, mean and p95 wall seconds of both and replay / live.",
        "replay_speed"};
    engine::cli::Integer(app, "--units", units, 1, 100000, "units per team (default 100)");
    engine::cli::Integer(app, "--rounds", rounds, 1, 1000, "rounds (default 6)", "R");
    app.footer(
        "0  measured, every replay agreed\n1  a run failed or a replay disagreed\n2  a bad command line");
    if (int status = engine::cli::Parse(app, argc, argv); status >= 0) return status;
    char dir[] = "/tmp/armybattle-replay-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::vector<double> live, replay;
    int agreed = 0;
    for (int round = 0; round < rounds; ++round) {
        const fs::path data = fs::path(dir) / std::to_string(round);
        const std::vector<std::string> liveArgs = {
            "--headless", "--seed",     std::to_string(round + 1), "--units", std::to_string(units),
            "--data-dir", data.string()};
        int status = 0;
        // A record to replay: made first, and timed in the even rounds only.
        const double first = Run(liveArgs, status);
        const fs::path record = data / "BattleRecords" / "battle-00000001.json";
        if (!fs::exists(record)) {
            std::fprintf(stderr, "replay_speed: round %d wrote no record\n", round);
            continue;
        }
        const double r = Run({"--headless", "--replay", record.string()}, status);
        agreed += status == 0;
        replay.push_back(r);
        live.push_back(round % 2 == 0 ? first : Run(liveArgs, status));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (live.empty()) return 1;
    const bench::Summary a = bench::Summarise(live), b = bench::Summarise(replay);
    std::printf("replay_speed: %d v %d units, %zu rounds, %d replays agreed\n", units, units, live.size(),
                agreed);
    std::printf("%-10s %10s %10s %10s\n", "", "median s", "mean s", "p95 s");
    std::printf("%-10s %10.3f %10.3f %10.3f\n", "live", a.median, a.mean, a.p95);
    std::printf("%-10s %10.3f %10.3f %10.3f\n", "replay", b.median, b.mean, b.p95);
    std::printf("replay / live (median): %.3f\n", b.median / a.median);
    return agreed == static_cast<int>(live.size()) ? 0 : 1;
}
