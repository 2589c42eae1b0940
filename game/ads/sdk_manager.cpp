/*
 * Turns the reward code in videoState into its effect, such as gems, an unlocked class or extra
 * level cash. GetReward compares the code with the known ones in turn and acts through RewardHooks
 * or on scene objects found by name. One dispatcher is kept per engine context; it survives scene
 * loads, and its own Awake enters it in the slot that GetInstance and Existing read.
 */
#include "game/ads/sdk_manager.h"

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/storage/settings.h"
#include "game/ads/reward_hooks.h"

namespace game {

namespace {
// The slot belongs to the current engine context, and the local struct gives it a type of its own
// for the lookup. It is returned by reference because Awake and OnDestroy write through it.
engine::Ref<SDKManager>& Instance() {
    struct InstancePart {
        engine::Ref<SDKManager> value{};
    };
    return engine::Context::Current().Part<InstancePart>().value;
}

void AddGemsAndSave(int gems) {
    RewardHooks& h = GetRewardHooks();
    // A missing hook and a hook that returns false end alike: a warning and no save, since nothing
    // was added.
    if (!h.addGems || !h.addGems(gems)) {
        engine::Debug::LogWarning("SDKManager: no save record, " + std::to_string(gems) + " gems not added");
        return;
    }
    if (h.saveProgress)
        h.saveProgress();
    else
        engine::Debug::LogWarning("SDKManager: no save hook, gems not written to the save file");
}

void Hide(engine::GameObject* obj) {
    if (obj) obj->SetActive(false);
}
}  // namespace

RewardHooks& GetRewardHooks() {
    return engine::Context::Current().Part<RewardHooks>();
}

SDKManager* SDKManager::Existing() {
    return Instance().get();
}

SDKManager* SDKManager::GetInstance() {
    if (SDKManager* s = Instance().get()) return s;
    engine::GameObject* g = engine::CreateGameObject("SDKManager1");
    g->AddComponent<SDKManager>();
    // Awake fills the slot, so this relies on Awake having run inside AddComponent.
    return Instance().get();
}

void SDKManager::Awake() {
    // Not "SDKManager": host notices are for the bridge's object.
    gameObject->name = "SDKManager1";
    if (SDKManager* other = Instance().get(); other && other != this) {
        engine::Object::Destroy(gameObject);
        return;
    }
    engine::Object::DontDestroyOnLoad(gameObject);
    Instance() = this;
}

void SDKManager::OnDestroy() {
    // A duplicate that Awake turned away also ends here and must not clear the survivor's entry.
    if (Instance().get() == this) Instance().reset();
}

// `code` is the reward code, the panel's name and the storage key at once; `lockContainer` is the
// tab's name, which can differ, as with "Tanks" and "Tank".
void SDKManager::UnlockClass(const char* code, const char* lockContainer) {
    if (videoState != code) return;
    if (engine::GameObject* army = engine::GameObject::Find("Army")) {
        // Child 0 holds the tabs and child 1 the panels, in the order BuildArmyTree creates them.
        engine::Transform* t = army->transform;
        if (t->childCount() > 0)
            if (engine::Transform* container = t->GetChild(0)->Find(lockContainer))
                if (engine::Transform* lock = container->Find("lock")) Hide(lock->gameObject);
        engine::Transform* panel = t->childCount() > 1 ? t->GetChild(1)->Find(code) : nullptr;
        if (panel) {
            if (auto& show = GetRewardHooks().showClass2)
                show(army, panel->gameObject);
            else
                panel->gameObject->SetActive(true);
        }
    }
    // The unlock is stored even when the picker is not in this scene.
    engine::PlayerPrefs::SetInt(code, 1);
    // With the code cleared, the later checks in GetReward no longer match.
    videoState = "";
}

void SDKManager::GetReward() {
    if (videoState == "freegem") {
        // At levelnum 7 this adds 700 gems.
        AddGemsAndSave(levelnum * 100);
        Hide(engine::GameObject::Find("addfree"));
        videoState = "";
    }
    if (videoState == "freegem2") {
        AddGemsAndSave(200);
        videoState = "";
    }
    if (videoState == "freegem3") {
        AddGemsAndSave(100);
        videoState = "";
    }
    UnlockClass("Cavalary", "Cavlary");
    UnlockClass("Tanks", "Tank");
    UnlockClass("Special", "Special");
    if (videoState == "jiajinee") {
        if (engine::GameObject* bm = engine::GameObject::Find("BattleManager"))
            if (auto& add = GetRewardHooks().addLevelCrash2) add(bm);
        videoState = "";
    }
    if (videoState == "doubletimes") doubleTimes = 3;
    if (videoState == "zhiyuan")
        if (engine::GameObject* gc = engine::GameObject::Find("ZUV_GameController"))
            if (auto& zy = GetRewardHooks().zhiYuan2) zy(gc);
}

}  // namespace game
