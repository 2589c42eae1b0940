/*
 * Keeps the registered scene builders and carries out load requests at the end of the frame.
 * LoadScene stores only a name, while LoadSceneAsync adds an operation whose progress EndOfFrame
 * raises; both lead to Build, which removes the old scene's objects, runs the builder and then
 * calls the loaded handlers. LoadSceneNow calls Build directly. Requests and registration call
 * Install first, since without its hook a queued load would not run.
 */
#include "engine/core/scene.h"

#include <map>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::SceneManager {

namespace {
struct State {
    std::vector<std::string> buildList;
    std::map<std::string, Builder> builders;
    Scene active;
    // Empty means no request. A second LoadScene in the same frame replaces the first.
    std::string pending;
    std::vector<std::shared_ptr<AsyncOperation>> asyncOps;
    std::string asyncScene;
    std::vector<std::pair<int, std::function<void(const Scene&)>>> loaded;
    int nextHandle = 1;
    bool installed = false;
};
State& S() {
    return Context::Current().Part<State>();
}
// Frames an asynchronous load takes to reach 0.9 before it activates.
constexpr float kAsyncStep = 0.3f;

int IndexOf(const std::string& name) {
    auto& bl = S().buildList;
    for (size_t i = 0; i < bl.size(); ++i)
        if (bl[i] == name) return static_cast<int>(i);
    return -1;
}

void Build(const std::string& name) {
    auto& s = S();
    auto it = s.builders.find(name);
    if (it == s.builders.end()) return;
    Engine::Get().DestroySceneObjects();
    // Set before the builder runs, so GetActiveScene already names the new scene inside it. A
    // scene outside the build list gets index -1.
    s.active = {name, IndexOf(name)};
    it->second();
    Scene scene = s.active;
    // Iterates over a copy because a handler may add or remove handlers. One removed during this
    // round is still called.
    auto handlers = s.loaded;
    for (auto& h : handlers) h.second(scene);
}

void EndOfFrame() {
    auto& s = S();
    if (!s.asyncOps.empty()) {
        bool ready = true;
        for (auto& op : s.asyncOps) {
            // Progress goes 0.3, 0.6, 0.9, so a new operation can activate at its third end of
            // frame. One operation with allowSceneActivation off holds back the others too.
            if (op->progress < 0.9f) op->progress = std::min(0.9f, op->progress + kAsyncStep);
            if (op->progress < 0.9f || !op->allowSceneActivation) ready = false;
        }
        if (ready) {
            std::string name = s.asyncScene;
            auto ops = s.asyncOps;
            // Cleared before Build so that an asynchronous load requested by the builder or a
            // handler is kept for later frames.
            s.asyncOps.clear();
            s.asyncScene.clear();
            Build(name);
            for (auto& op : ops) {
                op->progress = 1.0f;
                op->isDone = true;
            }
        }
    }
    // Runs after the asynchronous part, so a plain load wins when both fall due, and a LoadScene
    // made while that scene was being built takes effect in this same frame.
    if (!s.pending.empty()) {
        std::string name = s.pending;
        s.pending.clear();
        Build(name);
    }
}
}  // namespace

void Install() {
    auto& s = S();
    // A second hook would advance loads twice per frame.
    if (s.installed) return;
    s.installed = true;
    Engine::Get().AddHook(Phase::EndOfFrame, EndOfFrame);
    // A reset drops the active scene and queued loads but keeps the build list, builders and
    // handlers.
    Engine::Get().AddResetHook([] {
        auto& st = S();
        st.active = {};
        st.pending.clear();
        st.asyncOps.clear();
        st.asyncScene.clear();
    });
}

void SetBuildList(const std::vector<std::string>& names) {
    S().buildList = names;
}
const std::vector<std::string>& BuildList() {
    return S().buildList;
}
void Register(const std::string& name, Builder builder) {
    Install();
    S().builders[name] = std::move(builder);
}
bool Exists(const std::string& name) {
    return S().builders.count(name) > 0;
}

void LoadScene(const std::string& name) {
    Install();
    if (!Exists(name)) {
        Debug::LogError("Scene '" + name +
                        "' couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.");
        return;
    }
    S().pending = name;
}

void LoadScene(int buildIndex) {
    auto& bl = S().buildList;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(bl.size())) {
        Debug::LogError("Scene with build index " + std::to_string(buildIndex) +
                        " couldn't be loaded because it is not in the build settings.");
        return;
    }
    LoadScene(bl[buildIndex]);
}

std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name) {
    Install();
    auto op = std::make_shared<AsyncOperation>();
    if (!Exists(name)) {
        Debug::LogError("Scene '" + name +
                        "' couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.");
        op->isDone = true;
        return op;
    }
    auto& s = S();
    // Only one scene loads asynchronously at a time: another name drops the earlier operations,
    // the same name joins them.
    if (!s.asyncScene.empty() && s.asyncScene != name) s.asyncOps.clear();
    s.asyncScene = name;
    s.asyncOps.push_back(op);
    return op;
}

std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex) {
    auto& bl = S().buildList;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(bl.size())) {
        Debug::LogError("Scene with build index " + std::to_string(buildIndex) +
                        " couldn't be loaded because it is not in the build settings.");
        auto op = std::make_shared<AsyncOperation>();
        op->isDone = true;
        return op;
    }
    return LoadSceneAsync(bl[buildIndex]);
}

Scene GetActiveScene() {
    return S().active;
}
bool LoadPending() {
    return !S().pending.empty() || !S().asyncOps.empty();
}

int AddSceneLoaded(std::function<void(const Scene&)> handler) {
    // Handles start at 1 and are not reused after removal.
    int h = S().nextHandle++;
    S().loaded.push_back({h, std::move(handler)});
    return h;
}

void RemoveSceneLoaded(int handle) {
    auto& l = S().loaded;
    for (auto it = l.begin(); it != l.end(); ++it)
        if (it->first == handle) {
            l.erase(it);
            return;
        }
}

// Leaves queued loads in place, so they still run at the end of the frame.
bool LoadSceneNow(const std::string& name) {
    Install();
    if (!Exists(name)) {
        Debug::LogError("Scene '" + name +
                        "' couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.");
        return false;
    }
    Build(name);
    return true;
}

}  // namespace engine::SceneManager
