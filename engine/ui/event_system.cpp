/*
 * Tracks which event systems are enabled, in one list per Context, and names one of them as
 * current. Enabling an event system adds it to the list and claims the current slot if that is
 * empty or its holder is no longer alive. Disabling or destroying it passes the slot on. Pointer
 * and selection calls keep no state here and forward to UI.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <vector>

#include "engine/core/context.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {
struct CurrentSystem {
    EventSystem* current = nullptr;
};
std::vector<EventSystem*>& Systems() {
    struct SystemsPart {
        std::vector<EventSystem*> list{};
    };
    return Context::Current().Part<SystemsPart>().list;
}
// Runs from both OnDisable and OnDestroy, so a repeat call must do no harm: the erase then finds
// nothing, and the early return keeps a current that belongs to another.
void Forget(EventSystem* es) {
    auto& l = Systems();
    l.erase(std::remove(l.begin(), l.end(), es), l.end());
    if (EventSystem::current() != es) return;
    EventSystem::current() = nullptr;
    // Hand over to another live one (a scene being replaced by the next).
    for (EventSystem* other : l)
        if (other->alive() && other->isActiveAndEnabled()) {
            EventSystem::current() = other;
            break;
        }
}
}  // namespace

EventSystem*& EventSystem::current() {
    return Context::Current().Part<CurrentSystem>().current;
}

void EventSystem::OnEnable() {
    auto& l = Systems();
    if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
    if (!current() || !current()->alive()) current() = this;
}

void EventSystem::OnDisable() {
    Forget(this);
}
void EventSystem::OnDestroy() {
    Forget(this);
}

bool EventSystem::IsPointerOverGameObject() const {
    return UI::IsPointerOverGameObject();
}
bool EventSystem::IsPointerOverGameObject(int) const {
    return UI::IsPointerOverGameObject();
}
GameObject* EventSystem::currentSelectedGameObject() const {
    return UI::SelectedGameObject();
}
void EventSystem::SetSelectedGameObject(GameObject* obj) {
    UI::SetSelectedGameObject(obj);
}

void EventSystem::FromJson(const Json&, const PrefabContext&) {}

}  // namespace engine
