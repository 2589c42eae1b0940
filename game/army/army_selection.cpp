/*
 * Switches between the class panels and guards the lockable ones. ShowClass checks the stored
 * unlock and either shows the panel or requests a video, whose callback passes the panel name to
 * SDKManager as the reward code. The dispatcher stores the unlock and can come back through
 * ShowClass2, which skips the check. Both end in ShowOnly, and OnMessage offers the same actions
 * by name.
 */
#include "game/army/army_selection.h"

#include "engine/core/log.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/sdk_manager.h"

namespace game {

const LockableClass* FindLockableClass(const std::string& panelName) {
    for (const LockableClass& c : kLockableClasses)
        if (panelName == c.panel) return &c;
    return nullptr;
}

// Null covers an empty tree, an unknown tab and a tab without a lock, so callers need just one
// check.
engine::GameObject* ArmySelection::FindLock(const char* tabName) const {
    engine::Transform* t = transform();
    if (!t || t->childCount() == 0) return nullptr;
    engine::Transform* tab = t->GetChild(0)->Find(tabName);
    engine::Transform* lock = tab ? tab->Find("lock") : nullptr;
    return lock ? lock->gameObject : nullptr;
}

void ArmySelection::Awake() {
    for (const LockableClass& c : kLockableClasses)
        if (engine::PlayerPrefs::GetInt(c.panel) == 1)
            if (engine::GameObject* lock = FindLock(c.tab)) lock->SetActive(false);
}

void ArmySelection::ShowClass(engine::GameObject* showingClass) {
    if (!showingClass) {
        engine::Debug::LogWarning("ArmySelection.ShowClass: no class panel given");
        return;
    }
    const std::string& name = showingClass->name;
    engine::Debug::Log(name);
    if (const LockableClass* c = FindLockableClass(name)) {
        int stored = engine::PlayerPrefs::GetInt(c->panel);
        engine::Debug::Log("111   " + std::to_string(stored) + "   " + name);
        if (stored == 0) {
            AdScheduler* ads = AdScheduler::Instance();
            if (!ads) {
                engine::Debug::LogWarning("ArmySelection.ShowClass: no ad scheduler, '" + name +
                                          "' stays locked");
                return;
            }
            // Copied by value because the callback may run after this call has returned; it
            // carries the name and no pointer to the panel.
            std::string code = c->panel;
            ads->ShowAD("video", [code] {
                SDKManager* sdk = SDKManager::GetInstance();
                if (!sdk) return;
                // Must be set before GetReward, which acts on nothing but this code. For the panel
                // "Tanks" the code is "Tanks", which UnlockClass then matches.
                sdk->videoState = code;
                sdk->GetReward();
            });
            return;
        }
        if (engine::GameObject* lock = FindLock(c->tab)) {
            // Two levels up from the lock is the tab container: FindLock only returns a lock that
            // sits under a tab of the first child.
            engine::Debug::Log(lock->transform->parent()->parent()->gameObject->name + " " + name);
            lock->SetActive(false);
        }
    }
    ShowOnly(showingClass);
}

void ArmySelection::ShowClass2(engine::GameObject* showingClass) {
    if (!showingClass) {
        engine::Debug::LogWarning("ArmySelection.ShowClass2: no class panel given");
        return;
    }
    engine::Debug::Log(showingClass->name);
    ShowOnly(showingClass);
}

// Hides the listed panels first and then activates the requested one, so it ends up visible
// although it is normally in the list itself. The argument must not be null; both callers check
// it.
void ArmySelection::ShowOnly(engine::GameObject* showingClass) {
    for (const auto& ref : armyClass)
        if (engine::GameObject* p = ref.get()) p->SetActive(false);
    showingClass->SetActive(true);
}

void ArmySelection::SwitchHighlighted() {
    engine::GameObject* frame = HighlightedImage.get();
    engine::GameObject* selected = engine::UI::SelectedGameObject();
    // The frame can't become its own parent, so nothing moves when it is itself the selection.
    if (!frame || !selected || frame == selected) return;
    frame->transform->SetParent(selected->transform, false);
    if (auto* rt = frame->GetComponent<engine::RectTransform>()) {
        rt->SetOffsetMin({0, 0});
        rt->SetOffsetMax({0, 0});
    }
}

// Returns true for every method name it knows, even when the panel is not found; false means the
// name is not handled here.
bool ArmySelection::OnMessage(const std::string& method, const std::string& arg) {
    if (method == "SwitchHighlighted") {
        SwitchHighlighted();
        return true;
    }
    if (method != "ShowClass" && method != "ShowClass2") return false;
    engine::Transform* t = transform();
    engine::Transform* panel = t->childCount() > 1 ? t->GetChild(1)->Find(arg) : nullptr;
    if (!panel) {
        engine::Debug::LogWarning("ArmySelection." + method + ": no class panel '" + arg + "'");
        return true;
    }
    if (method == "ShowClass")
        ShowClass(panel->gameObject);
    else
        ShowClass2(panel->gameObject);
    return true;
}

void ArmySelection::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    std::vector<std::string> paths;
    // A present list replaces the current one, and paths that don't resolve are left out with a
    // warning. Without the key the list stays as it was.
    if (engine::Read(j, "armyClass", paths)) {
        armyClass.clear();
        for (const std::string& p : paths)
            if (engine::GameObject* g = ctx.Resolve(p))
                armyClass.emplace_back(g);
            else
                engine::Debug::LogWarning("ArmySelection: no class panel at '" + p + "'");
    }
    if (engine::GameObject* g = ctx.ResolveMember(j, "HighlightedImage")) HighlightedImage = g;
}

}  // namespace game
