// Runs the built armybattle executable (or its demo host: the same game plus
// the "Demo" fixture scene) as a child process and collects what it printed.
// The binary sits at <build>/app/armybattle beside this test's <build>/tests
// folder; the demo host in <build>/tests.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace apptest {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

inline fs::path BinaryPath() {
    fs::path self = fs::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path() / "app" / "armybattle";
}

inline fs::path DemoHostPath() {
    fs::path self = fs::read_symlink("/proc/self/exe");
    return self.parent_path() / "armybattle_demo_host";
}

inline fs::path ScriptPath(const std::string& name) {
    return fs::path(ARMYBATTLE_TEST_DATA) / "scripts" / name;
}

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) out.push_back(line);
    return out;
}

// A fresh folder per test for data and captured output.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("armybattle_app_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs the binary with `args`; `stdinFile` empty means /dev/null. Display
// variables are removed so a run never opens a window by accident.
inline RunResult RunBinary(const std::vector<std::string>& args, const TempDir& tmp,
                           const std::string& stdinFile = "", const fs::path& binary = BinaryPath()) {
    RunResult r;
    std::string exe = binary.string();
    std::vector<std::string> argvS = {exe};
    argvS.insert(argvS.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvS) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envS;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        if (kv.rfind("DISPLAY=", 0) == 0 || kv.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            kv.rfind("SDL_VIDEODRIVER=", 0) == 0)
            continue;
        envS.push_back(kv);
    }
    std::vector<char*> envp;
    for (auto& e : envS) envp.push_back(e.data());
    envp.push_back(nullptr);

    fs::path outPath = tmp.path() / "stdout.txt", errPath = tmp.path() / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY,
                                     0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        r.err = "could not start " + exe + ": " + std::strerror(rc);
        return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    return r;
}

}  // namespace apptest
