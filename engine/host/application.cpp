/*
 * Validates web addresses and local file paths, hands accepted ones to xdg-open, and holds the
 * quit, online and file-drop state. Both open calls take the same path: check the input, build an
 * argument vector, give it to the installed opener or else to a spawned process, and record the
 * address if that reports success. The state sits in parts of the current engine context, so
 * changing the context changes the opener, the history and the flags with it.
 */
#include "engine/host/application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/host/web_host.h"

extern char** environ;

namespace engine {

namespace {
// Longer addresses are not links a game settings page would hold.
constexpr size_t kMaxUrlLength = 4096;

struct AppState {
    Application::UrlOpener opener;
    std::vector<std::string> opened;
    // Pids from SpawnDetached that have not been reaped yet. ResetApplicationState does not clear
    // them, so a child still running then can be collected later.
    std::vector<pid_t> children;
    bool quit = false;
    bool online = false;
};
AppState& A() {
    return Context::Current().Part<AppState>();
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Log text for an address we refuse: control characters could forge log lines.
std::string Printable(const std::string& s) {
    std::string out;
    // The limit counts input bytes, so 200 control characters grow to 800 characters of output; a
    // newline becomes \x0a. Bytes from 0x80 up pass unchanged.
    for (unsigned char c : s.substr(0, 200)) {
        if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > 200) out += "...";
    return out;
}

// Children of earlier opens are reaped without blocking, so none stay zombies.
void ReapChildren() {
    auto& kids = A().children;
    for (size_t i = 0; i < kids.size();) {
        int status = 0;
        pid_t r = waitpid(kids[i], &status, WNOHANG);
        if (r == kids[i] || r < 0) {
            // The last pid fills the freed slot, so `i` stays put to examine it next. A negative
            // result means there is nothing left to wait for under that pid, and it is dropped as
            // well.
            kids[i] = kids.back();
            kids.pop_back();
        } else {
            ++i;
        }
    }
}

bool SpawnDetached(const std::vector<std::string>& argv) {
#if defined(__EMSCRIPTEN__)
    // A page starts no processes: the browser opens the address in a new tab.
    return OpenInBrowserTab(argv.back());
#endif
    ReapChildren();
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = 0;
    // The pointers in cargv borrow from `argv`, which outlives the call. posix_spawnp returns the
    // error number itself instead of setting errno. Success means that a child was started, not
    // that a browser showed the address.
    int rc = posix_spawnp(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ);
    if (rc != 0) {
        Debug::LogWarning(std::string("Application.OpenURL: could not start ") + argv[0] + " (error " +
                          std::to_string(rc) + ")");
        return false;
    }
    A().children.push_back(pid);
    return true;
}
}  // namespace

void ResetApplicationState() {
    // The opener and the online flag are launch configuration and stay.
    A().opened.clear();
    A().quit = false;
    ReapChildren();
}

namespace Application {

bool IsWebUrl(const std::string& url) {
    if (url.empty() || url.size() > kMaxUrlLength) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    // The authority ends at the path, query or fragment; drop user info and port.
    size_t end = url.find_first_of("/?#", rest);
    std::string authority = url.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    std::string host = authority;
    // A bracketed IPv6 host contains colons, so it must be handled before the port is cut off.
    // "[::1]:80" has its bracket at index 4 and passes; "[]" has it at 1 and is refused.
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos || close == 1) return false;
        return true;
    }
    // "host:8080" leaves "host", while ":80" leaves an empty host and is refused.
    size_t colon = host.find(':');
    if (colon != std::string::npos) host = host.substr(0, colon);
    return !host.empty();
}

bool OpenURL(const std::string& url) {
    if (!IsWebUrl(url)) {
        Debug::LogWarning("Application.OpenURL refused \"" + Printable(url) +
                          "\": only http and https addresses with a host are opened");
        return false;
    }
    std::vector<std::string> argv = {"xdg-open", url};
    bool started = A().opener ? A().opener(argv) : SpawnDetached(argv);
    if (started) A().opened.push_back(url);
    return started;
}

bool OpenLocalFile(const std::string& path) {
    std::error_code ec;
    // The tests short-circuit, so path[0] is not read on an empty path. With `ec` passed, a file
    // system error yields false instead of an exception.
    bool ok = !path.empty() && path.size() <= kMaxUrlLength && path[0] == '/' &&
              std::filesystem::is_regular_file(path, ec);
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) ok = false;
    if (!ok) {
        Debug::LogWarning("Application.OpenURL refused \"" + Printable(path) +
                          "\": not a page the game ships");
        return false;
    }
    // Percent-encoded, so the address is one plain argument whatever the path holds.
    std::string url = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    std::vector<std::string> argv = {"xdg-open", url};
    bool started = A().opener ? A().opener(argv) : SpawnDetached(argv);
    if (started) A().opened.push_back(url);
    return started;
}

void SetUrlOpener(UrlOpener opener) {
    A().opener = std::move(opener);
}
const std::vector<std::string>& OpenedUrls() {
    return A().opened;
}

namespace {
// Kept apart from AppState; ResetApplicationState leaves the handler in place.
Application::FileDropHandler& DropHandler() {
    struct DropHandlerPart {
        Application::FileDropHandler handler{};
    };
    return Context::Current().Part<DropHandlerPart>().handler;
}
}  // namespace

void SetFileDropHandler(FileDropHandler handler) {
    DropHandler() = std::move(handler);
}

void FileDropped(const std::string& path) {
    if (DropHandler()) DropHandler()(path);
}

void Quit() {
    // Only raises a flag that quitRequested reports; repeated calls before a reset log once.
    if (!A().quit) Debug::Log("Application.Quit");
    A().quit = true;
}
bool quitRequested() {
    return A().quit;
}

NetworkReachability internetReachability() {
    return A().online ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}
void SetOnline(bool online) {
    A().online = online;
}

std::string platform() {
    return "LinuxPlayer";
}

}  // namespace Application
}  // namespace engine
