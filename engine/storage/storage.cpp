#include "engine/storage/storage.h"

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace engine {

void InstallStorage() {
    // Once per engine context: each new context needs its hooks again.
    struct Installed {
        bool done = false;
    };
    bool& installed = Context::Current().Part<Installed>().done;
    if (installed) return;
    installed = true;
    // Reset never touches the files: stored settings outlive a restart, as on a
    // device. Tests isolate themselves by pointing SetDataDir at a fresh folder.
    // A write that failed (a full disk) is tried again at each safe moment: a
    // scene load, and the reset at quit, before the settings are let go.
    Engine::Get().AddResetHook([] {
        Storage::RetryPendingWrites();
        storage_detail::ForgetLoadedSettings();
    });
    SceneManager::AddSceneLoaded([](const Scene&) { Storage::RetryPendingWrites(); });
}

}  // namespace engine
