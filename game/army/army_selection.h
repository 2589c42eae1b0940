// The picker's class tabs and class panels, with the locks of the three classes
// that a rewarded video unlocks for good.
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace game {

// A class that starts locked: its panel name (also its stored-settings key, 1
// once unlocked) and the name of its tab, which carries the child "lock".
struct LockableClass {
    const char* panel;
    const char* tab;
};
inline constexpr LockableClass kLockableClasses[] = {
    {"Cavalary", "Cavlary"}, {"Tanks", "Tank"}, {"Special", "Special"}};

// The lockable class with this panel name, or null.
const LockableClass* FindLockableClass(const std::string& panelName);

// On the object "Army": its first child holds the tabs, its second the panels.
class ArmySelection : public engine::Behaviour {
public:
    // Every class panel; showing one hides the others.
    std::vector<engine::Ref<engine::GameObject>> armyClass;
    // The frame that marks the selected control.
    engine::Ref<engine::GameObject> HighlightedImage;

    // Hides the lock sign of every class already unlocked.
    void Awake() override;

    // Tab action: shows the panel, or for a locked class asks for the unlocking
    // video (its reward shows the panel through ShowClass2).
    void ShowClass(engine::GameObject* showingClass);
    // Shows the panel with no lock check (the reward dispatcher's path).
    void ShowClass2(engine::GameObject* showingClass);
    // Moves the highlight frame over the control that has the UI selection.
    void SwitchHighlighted();

    // The "lock" child of a tab under the first child, or null.
    engine::GameObject* FindLock(const char* tabName) const;

    // Bound controls of a template: "ShowClass" and "ShowClass2" with a panel
    // name (a child of the second child), "SwitchHighlighted".
    bool OnMessage(const std::string& method, const std::string& arg) override;

    // Template form: "armyClass" lists object paths, "HighlightedImage" names one.
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

private:
    void ShowOnly(engine::GameObject* showingClass);
};

}  // namespace game
