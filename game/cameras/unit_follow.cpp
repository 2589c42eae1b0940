/*
 * Each frame, Update reads clicks and the back key to choose or drop the target, then counts kills
 * and rewrites the panel, while LateUpdate moves the camera behind the target. All of it hangs on
 * target_: when it is null, the kill count, the panel refresh and the camera move return at once.
 * Follow accepts living units only, and every way of ending a ride goes through StopFollowing,
 * which also hides the panel.
 */
#include "game/cameras/unit_follow.h"

#include <cmath>

#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/battle/npc_behaviour.h"
#include "game/cameras/camera_movement.h"

namespace game {

namespace {
const char* StateName(NPCStates s) {
    switch (s) {
        case NPCStates::Idle:
            return "待命";
        case NPCStates::Search:
            return "搜索";
        case NPCStates::Chase:
            return "追击";
        case NPCStates::Attack:
            return "攻击";
        case NPCStates::Dead:
            return "阵亡";
    }
    return "";
}

// Either sign of death is enough: no health left or the Dead state. Null counts as not alive, so
// callers can pass an empty reference's pointer.
bool Alive(const NPCBehaviour* u) {
    return u && u->Health > 0 && u->CurrentState() != NPCStates::Dead;
}
}  // namespace

// The first hit that decides wins, so the answer depends on the order in which RaycastAll returns
// its hits.
NPCBehaviour* UnitFollow::UnitAt(engine::Vector3 screen) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return nullptr;
    for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(cam->ScreenPointToRay(screen), 500.0f)) {
        if (!hit.transform) continue;
        // Looked up through the parents, so a collider on a child part still finds its unit. This
        // comes before the solid test, so a unit's trigger collider can be clicked too.
        if (auto* unit = hit.transform->gameObject->GetComponentInParent<NPCBehaviour>()) return unit;
        // The first solid thing that is not a unit (the ground) hides what is behind.
        if (hit.collider && !hit.collider->isTrigger()) return nullptr;
    }
    return nullptr;
}

void UnitFollow::Follow(NPCBehaviour* unit) {
    if (!Alive(unit)) return;
    // Clicking the unit already followed keeps its count; only a change of target starts again at
    // 0.
    if (unit != target_.get()) kills_ = 0;
    target_ = unit;
    // The foe of the previous ride is forgotten, or its death could be counted for the new unit.
    lastFoe_ = nullptr;
    foeAlive_ = false;
    if (auto* p = Panel.get()) p->SetActive(true);
    RefreshPanel();
}

void UnitFollow::StopFollowing() {
    target_ = nullptr;
    if (auto* p = Panel.get()) p->SetActive(false);
}

void UnitFollow::Update() {
    // Only while the free camera flies: not in placement, not in the finishing shot.
    CameraMovement* free = gameObject->GetComponent<CameraMovement>();
    if (!free || !free->isActiveAndEnabled()) {
        if (target_.get()) StopFollowing();
        return;
    }
    // A click on a dead unit reaches Follow, which ignores it, so the current ride goes on.
    if (engine::Input::GetMouseButtonDown(0) && !engine::UI::IsPointerOverGameObject()) {
        if (NPCBehaviour* unit = UnitAt(engine::Input::mousePosition()))
            Follow(unit);
        else
            StopFollowing();
    }
    // The key is marked as used, so other code that checks backKeyUsed does not act on the same
    // press.
    if (target_.get() && engine::Input::GetBackKeyDown() && !engine::Input::backKeyUsed()) {
        engine::Input::UseBackKey();
        StopFollowing();
    }
    // Counting comes first, so a new kill shows in the panel in the same frame.
    CountKill();
    RefreshPanel();
}

// A kill is the unit's current foe dying while the unit is followed.
void UnitFollow::CountKill() {
    NPCBehaviour* unit = target_.get();
    if (!unit) return;
    NPCBehaviour* foe = lastFoe_.get();
    // The old foe is checked before the new one is stored, so a kill counts even if the unit has
    // already turned to another target. foeAlive_ makes each death count once.
    if (foe && foeAlive_ && !Alive(foe)) ++kills_;
    NPCBehaviour* now = unit->TargetAI_B.get();
    lastFoe_ = now;
    foeAlive_ = Alive(now);
}

// Health is rounded up, so a unit with 0.2 left shows 1 and not 0.
void UnitFollow::RefreshPanel() {
    NPCBehaviour* unit = target_.get();
    if (!unit) return;
    auto set = [](engine::Ref<engine::Text>& t, const std::string& s) {
        if (auto* text = t.get()) text->text = s;
    };
    set(NameText, DisplayName ? DisplayName(*unit) : unit->gameObject->name);
    set(TeamText, unit->Team == NPCTeams::TeamA ? "我方" : "敌方");
    set(HealthText, "生命 " + std::to_string(static_cast<int>(std::ceil(std::max(unit->Health, 0.0f)))));
    set(StateText, std::string("状态 ") + StateName(Alive(unit) ? unit->CurrentState() : NPCStates::Dead));
    set(KillsText, "击杀 " + std::to_string(kills_));
}

void UnitFollow::LateUpdate() {
    NPCBehaviour* unit = target_.get();
    if (!unit) return;
    if (!Alive(unit)) {
        StopFollowing();
        return;
    }
    engine::Transform* self = transform();
    engine::Vector3 at = unit->transform()->position();
    // Ride behind the unit as the camera faces: dragging to look orbits it.
    engine::Vector3 flat = self->forward();
    flat.y = 0;
    // Looking straight up or down leaves no heading once y is dropped, and a near-zero vector
    // cannot be normalized, so +z stands in.
    if (flat.magnitude() < 1e-3f) flat = {0, 0, 1};
    flat = flat.normalized();
    // For a unit at the origin and a camera facing +z, the defaults give (0, 7, -14).
    engine::Vector3 want = at - flat * Distance + engine::Vector3{0, Height, 0};
    // The exponential makes the glide independent of frame rate: two half steps cover as much as
    // one whole step. At rate 6 and 1/60 s, f is about 0.095.
    float f = 1.0f - std::exp(-FollowRate * engine::Time::viewDeltaTime());
    self->SetPosition(engine::Vector3::Lerp(self->position(), want, f));
    self->LookAt(at + engine::Vector3{0, 1.5f, 0});
}

}  // namespace game
