#include "game/session/test_helper.h"

#include "engine/core/log.h"
#include "engine/storage/settings.h"
#include "game/ads/reward_hooks.h"
#include "game/ads/sdk_manager.h"

namespace game {

void Test::Unlock(const char* code, const char* lockContainer) {
    SDKManager* sdk = SDKManager::Existing();
    if (!sdk || sdk->videoState != code) return;
    if (!engine::GameObject::Find("Army"))
        engine::Debug::LogWarning(std::string("Test: no \"Army\" in this scene, only the setting ") + code +
                                  " is stored");
    // The same unlock the reward dispatcher gives: hide the lock, open the panel, store the key.
    sdk->UnlockClass(code, lockContainer);
}

void Test::test1() {
    Unlock("Cavalary", "Cavlary");
}
void Test::test2() {
    Unlock("Tanks", "Tank");
}
void Test::test3() {
    Unlock("Special", "Special");
}

}  // namespace game
