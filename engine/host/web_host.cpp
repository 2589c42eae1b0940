#include "engine/host/web_host.h"

#include "engine/core/context.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/host/application.h"
#include "engine/host/host.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <sys/stat.h>
#endif

namespace engine {

std::string HostArgsJson(const std::vector<HostArg>& args) {
    Json list = Json::array();
    for (const HostArg& a : args) {
        if (auto* s = std::get_if<std::string>(&a))
            list.push_back(*s);
        else
            list.push_back(std::get<int>(a));
    }
    return list.dump();
}

#if defined(__EMSCRIPTEN__)

namespace {
// Emscripten starts with a umask of 0777, so every file the game creates
// would get mode 0 and, read back from IndexedDB after a reload, could not be
// opened: the save would be lost. A process-wide setting made once at load,
// before main writes anything; not state the engine keeps.
const int kUmaskSet = (::umask(022), 0);
}  // namespace

// clang-format off
EM_JS(int, ArmybattlePageCall, (const char* method, const char* argsJson), {
    var host = window.armybattleHost;
    if (!host || typeof host.call !== 'function') return 0;
    try {
        return host.call(UTF8ToString(method), JSON.parse(UTF8ToString(argsJson))) === true ? 1 : 0;
    } catch (e) {
        console.warn('armybattleHost.call failed: ' + e);
        return 0;
    }
});

EM_JS(void, ArmybattleOpenTab, (const char* url), {
    // With noopener the browser returns null even when it opened the tab, so
    // there is nothing to check.
    window.open(UTF8ToString(url), '_blank', 'noopener,noreferrer');
});

// clang-format on

void WebHost::Call(const std::string& method, const std::vector<HostArg>& args) {
    if (ArmybattlePageCall(method.c_str(), HostArgsJson(args).c_str())) return;
    SimulatedAdHost::Call(method, args);
}

bool OpenInBrowserTab(const std::string& url) {
    // Pages the game ships (file:// addresses) are not on the web server.
    if (!Application::IsWebUrl(url)) {
        Debug::LogWarning("Application.OpenURL: " + url + " is not opened in the browser");
        return false;
    }
    ArmybattleOpenTab(url.c_str());
    return true;
}

#else

void WebHost::Call(const std::string& method, const std::vector<HostArg>& args) {
    SimulatedAdHost::Call(method, args);
}

bool OpenInBrowserTab(const std::string&) {
    return false;
}

#endif

}  // namespace engine

#if defined(__EMSCRIPTEN__)
// A notice from the page's host, queued for the named scene object like any
// host message (delivered at the next frame).
extern "C" EMSCRIPTEN_KEEPALIVE void armybattle_host_notice(const char* object, const char* method,
                                                            const char* json) {
    if (!object || !method || !json) return;
    engine::HostBridge::PostMessage(object, method, json);
}

// The scene being played, for the page and its tests (how long until the menu).
namespace {
struct PageSceneName {
    std::string name;  // kept until the next ask, while the page copies it
};
}  // namespace
extern "C" EMSCRIPTEN_KEEPALIVE const char* armybattle_active_scene() {
    std::string& name = engine::Context::Current().Part<PageSceneName>().name;
    name = engine::SceneManager::GetActiveScene().name;
    return name.c_str();
}
#endif
