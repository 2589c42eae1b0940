#include "game/session/test_helper.h"

#include "engine/core/log.h"
#include "engine/storage/settings.h"
#include "game/ads/reward_hooks.h"
#include "game/ads/sdk_manager.h"

namespace game {

void Test::Unlock(const char* code, const char* lockContainer) {
    SDKManager* sdk = SDKManager::Existing();
    if (!sdk || sdk->videoState != code) return;
    if (engine::GameObject* army = engine::GameObject::Find("Army")) {
        engine::Transform* t = army->transform;
        if (t->childCount() > 0)
            if (engine::Transform* container = t->GetChild(0)->Find(lockContainer))
                if (engine::Transform* lock = container->Find("lock")) lock->gameObject->SetActive(false);
        engine::Transform* panel = t->childCount() > 1 ? t->GetChild(1)->Find(code) : nullptr;
        if (panel) {
            if (auto& show = GetRewardHooks().showClass2)
                show(army, panel->gameObject);
            else
                panel->gameObject->SetActive(true);
        }
    } else {
        engine::Debug::LogWarning(std::string("Test: no \"Army\" in this scene, only the setting ") + code +
                                  " is stored");
    }
    engine::PlayerPrefs::SetInt(code, 1);
    sdk->videoState = "";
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
