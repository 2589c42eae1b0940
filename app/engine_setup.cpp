// Every engine module's install call, in one place. Each is idempotent.
#include "app/setup.h"
#include "engine/audio/audio.h"
#include "engine/core/renderer.h"
#include "engine/core/scene.h"
#include "engine/host/host.h"
#include "engine/host/script_hooks.h"
#include "engine/nav/navigation.h"
#include "engine/physics/physics.h"
#include "engine/services/services.h"
#include "engine/storage/storage.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"

namespace armybattle {

namespace {
// touch-world projects through the main camera.
bool MainCameraWorldToScreen(engine::Vector3 world, engine::Vector2& screen) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return false;
    engine::Vector3 p = cam->WorldToScreenPoint(world);
    if (p.z <= 0) return false;  // behind the camera: no screen point
    screen = {p.x, p.y};
    return true;
}
}  // namespace

void InstallEngine() {
    engine::SceneManager::Install();
    engine::RegisterRendererComponents();
    engine::InstallStorage();
    engine::InstallHost();
    engine::InstallUI();
    engine::InstallAudio();
    engine::InstallServices();
    engine::InstallPhysics();
    engine::ScriptHooks::SetWorldToScreen(MainCameraWorldToScreen);
    engine::InstallNavigation();
}

}  // namespace armybattle
