/*
 * Checks which addresses Application::OpenURL lets through and how it starts the program that
 * opens them. One fixture swaps the opener for a recorder and looks at the argument lists; the
 * other lets the real spawn run against a script placed first on PATH. Both change process-wide
 * state, the opener or PATH, so set-up and tear-down have to stay paired. A last test covers the
 * quit request and the online switch.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/host/application.h"
#include "engine/host/host.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

class OpenUrlTest : public ::testing::Test {
protected:
    // One argument list for each call that reached the opener, in call order.
    std::vector<std::vector<std::string>> seen;
    void SetUp() override {
        Debug::SetEcho(false);
        InstallHost();
        Engine::Get().Reset();
        Debug::ClearLog();
        // The lambda keeps a pointer to this fixture, so it must not outlive the test. Returning
        // true tells OpenURL that the opener worked.
        Application::SetUrlOpener([this](const std::vector<std::string>& argv) {
            seen.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        // Drops the recorder before the fixture it points to is destroyed.
        Application::SetUrlOpener(nullptr);
        Engine::Get().Reset();
    }
};

TEST_F(OpenUrlTest, RefusesAnythingButWebAddresses) {
    const char* refused[] = {
        "",
        "file:///etc/passwd",
        "FILE:///etc/passwd",
        "javascript:alert(1)",
        "relative/page.html",
        "/absolute/page.html",
        "www.example.com",
        "ftp://example.com/x",
        "mailto:someone@example.com",
        "http://",
        "https:///no-host",
        "https://:8080/only-port",
        "https://user@/no-host",
        "-https://example.com",
        "https://exa mple.com/",
        "https://example.com/a\nb",
        "https://example.com/\x7f",
        "https://x.example/a;rm -rf ~ $(id)",  // spaces are never part of an address
    };
    for (const char* url : refused) {
        // Cleared for each address, so the "refused" line found below belongs to this one and not
        // to an earlier case.
        Debug::ClearLog();
        EXPECT_FALSE(Application::OpenURL(url)) << url;
        EXPECT_TRUE(Debug::Contains("refused")) << url;
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(Application::OpenedUrls().empty());
}

TEST_F(OpenUrlTest, HandsWebAddressesOverAsOneArgument) {
    const char* accepted[] = {
        "http://example.com",
        "https://example.com/privacy.html",
        "HTTPS://Example.COM/a?q=1#top",
        "https://user@example.com:8443/x",
        "https://[::1]/local",
        // Shell syntax in the address stays inert text: there is no shell.
        "https://x.example/a;rm${IFS}-rf${IFS}~;$(id)`id`|cat&&echo>out<in'\"*",
    };
    for (const char* url : accepted) {
        seen.clear();
        EXPECT_TRUE(Application::OpenURL(url)) << url;
        ASSERT_EQ(seen.size(), 1u) << url;
        // The address must arrive exactly as given, with its capitals kept, as a single argument
        // after the program name.
        EXPECT_EQ(seen[0], (std::vector<std::string>{"xdg-open", url}));
    }
    // Unlike seen, this list is not cleared inside the loop, so it ends with one entry for each
    // accepted address.
    EXPECT_EQ(Application::OpenedUrls().size(), std::size(accepted));
}

TEST_F(OpenUrlTest, AFailedOpenIsNotRecordedAsOpened) {
    // Replaces the recorder from SetUp with an opener that reports failure.
    Application::SetUrlOpener([](const std::vector<std::string>&) { return false; });
    EXPECT_FALSE(Application::OpenURL("https://example.com"));
    EXPECT_TRUE(Application::OpenedUrls().empty());
}

// The real spawn, against a stand-in xdg-open that writes down its arguments.
class RealSpawnTest : public ::testing::Test {
protected:
    // Scratch folder named after the process id, so test processes running side by side do not
    // share files.
    fs::path dir;
    std::string oldPath;
    void SetUp() override {
        Debug::SetEcho(false);
        InstallHost();
        Engine::Get().Reset();
        Application::SetUrlOpener(nullptr);
        dir = fs::temp_directory_path() / ("armybattle_url_" + std::to_string(getpid()));
        // A leftover "args" file from an earlier process with the same id would make WaitForArgs
        // return at once with old content.
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        // getenv gives null when PATH is unset, and a std::string must not be built from null. The
        // value is copied because the later setenv calls may invalidate the pointer.
        const char* p = std::getenv("PATH");
        oldPath = p ? p : "";
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
        Engine::Get().Reset();
    }
    // The script writes its argument count and first argument to args.tmp, then renames that to
    // args. A rename within one folder is atomic, so WaitForArgs cannot read a half-written file.
    void InstallFakeOpener() {
        fs::path script = dir / "bin" / "xdg-open";
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before anything can run it.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << (dir / "args.tmp").string()
                              << "\"\nmv \"" << (dir / "args.tmp").string() << "\" \""
                              << (dir / "args").string() << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
        // In front of the usual PATH, so a shell, were one involved, would find touch.
        setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    }
    // The opener is a separate process, so its result is polled for: up to 500 tries 10 ms apart,
    // about 5 seconds. If the file never appears, the result is an empty string and the caller's
    // comparison fails.
    std::string WaitForArgs() {
        for (int i = 0; i < 500 && !fs::exists(dir / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(dir / "args");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(RealSpawnTest, ShellSyntaxInTheAddressIsNeverRun) {
    InstallFakeOpener();
    std::string marker = (dir / "pwned").string();
    // Tries three ways a shell would run a command: after a semicolon, in $( ) and in backticks.
    // ${IFS} takes the place of the spaces, since an address with real spaces would be refused
    // before the spawn.
    std::string url = "https://x.example/a;touch${IFS}" + marker + ";$(touch${IFS}" + marker +
                      ")`touch${IFS}" + marker + "`";
    ASSERT_TRUE(Application::OpenURL(url));
    // The leading "1" is the argument count: the whole address arrived as one argument, not split
    // up.
    EXPECT_EQ(WaitForArgs(), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(RealSpawnTest, AMissingOpenerIsLoggedNotFatal) {
    // Replaces PATH instead of adding to it, so an xdg-open installed on the machine cannot be
    // found either.
    setenv("PATH", (dir / "bin").c_str(), 1);  // empty folder: no xdg-open
    Debug::ClearLog();
    EXPECT_FALSE(Application::OpenURL("https://example.com"));
    EXPECT_TRUE(Debug::Contains("could not start xdg-open"));
}

TEST(ApplicationTest, QuitAndReachability) {
    Debug::SetEcho(false);
    InstallHost();
    Engine::Get().Reset();
    EXPECT_FALSE(Application::quitRequested());
    Application::Quit();
    EXPECT_TRUE(Application::quitRequested());
    // The reset has to withdraw the quit request, or the next run in this process would start out
    // already quitting.
    Engine::Get().Reset();
    EXPECT_FALSE(Application::quitRequested());

    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
    Application::SetOnline(true);
    EXPECT_NE(Application::internetReachability(), NetworkReachability::NotReachable);
    Application::SetOnline(false);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
}

}  // namespace
