// Runs the game binary for the replay tests, with extra environment entries
// (a window replay needs the offscreen video driver).
#pragma once

#include "../../app/run_binary.h"
#include "engine/core/json.h"

namespace replaytest {

using apptest::RunResult;
using apptest::TempDir;
namespace fs = std::filesystem;

// Runs the binary and collects its exit status and output. With extra entries it builds a shell
// command of the form env 'K=V' 'exe' 'args'. Each part is wrapped in single quotes, so none may
// contain one itself. The output goes to the same two files on every call in a folder, and the
// result keeps its own copy of the text.
inline RunResult RunGame(const std::vector<std::string>& args, const TempDir& tmp,
                         const std::vector<std::string>& extraEnv = {}) {
    if (extraEnv.empty()) return apptest::RunBinary(args, tmp);
    // `env` puts the entries back after RunBinary cleared the display ones.
    RunResult r;
    std::string exe = apptest::BinaryPath().string();
    std::string cmd = "env";
    for (const std::string& e : extraEnv) cmd += " '" + e + "'";
    cmd += " '" + exe + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    fs::path outPath = tmp.path() / "stdout.txt", errPath = tmp.path() / "stderr.txt";
    cmd += " </dev/null >'" + outPath.string() + "' 2>'" + errPath.string() + "'";
    int status = std::system(cmd.c_str());
    // A run that did not exit normally becomes -1, which matches no exit code the tests expect.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = apptest::ReadAll(outPath);
    r.err = apptest::ReadAll(errPath);
    return r;
}

// Searches from the end, so earlier answers and trailing log lines don't matter. Lines that start
// with a brace but don't parse are passed over, and null comes back when none is left.
inline engine::Json LastJsonLine(const std::string& out) {
    engine::Json j;
    std::vector<std::string> lines = apptest::Lines(out);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->empty() && (*it)[0] == '{' && engine::ParseJson(*it, j)) return j;
    return engine::Json();
}

// The error code overload turns a missing folder into an empty list instead of an exception.
// Sorting is needed because directory order is unspecified.
inline std::vector<fs::path> Records(const fs::path& dataDir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dataDir / "BattleRecords", ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

inline void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace replaytest
