#include "engine/storage/storage.h"

#include "engine/core/context.h"
#include "engine/core/engine.h"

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
    Engine::Get().AddResetHook([] { storage_detail::ForgetLoadedSettings(); });
}

}  // namespace engine
