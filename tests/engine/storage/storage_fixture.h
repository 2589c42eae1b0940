#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/storage/storage.h"

// Every test gets its own empty data folder, so stored settings never leak
// between tests or into the developer's real folder.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        engine::Debug::ClearLog();
        engine::InstallStorage();
        engine::Engine::Get().Reset();
        std::string tmpl = (std::filesystem::temp_directory_path() / "armybattle-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        engine::Storage::SetDataDir(dir.string());
    }
    void TearDown() override {
        engine::Storage::testFailBeforeRename = false;
        engine::Storage::testBeforeRename = nullptr;
        engine::Engine::Get().Reset();
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
        engine::Storage::SetDataDir("");
    }
    std::string In(const std::string& name) const { return (dir / name).string(); }
    // Leftovers of writes that never reached their rename.
    int TempFiles() const {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().find(".tmp-") != std::string::npos) ++n;
        return n;
    }
    std::filesystem::path dir;
};

// Runs `child` in a forked process and returns its exit status (-1 when it did
// not exit normally). The child never returns into the test runner.
template <class F>
int RunInChild(F child) {
    pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(100);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
