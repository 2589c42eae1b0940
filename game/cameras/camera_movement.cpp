#include "game/cameras/camera_movement.h"

#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "game/battle/battle_hooks.h"

namespace game {

using engine::Time;
using engine::Mathf::Clamp;
using engine::Mathf::Lerp;

engine::Ref<CameraMovement>& CameraMovement::Registered() {
    static engine::Ref<CameraMovement> ref;
    return ref;
}

CameraMovement* CameraMovement::Instance() {
    return Registered().get();
}

void CameraMovement::Awake() {
    // The first free camera of a scene registers; a camera of an unloaded scene
    // is gone, so the next scene's takes over.
    if (!Registered().get()) Registered() = this;
}

void CameraMovement::OnDestroy() {
    if (Registered().get() == this) Registered() = nullptr;
}

void CameraMovement::Update() {
    engine::Transform* self = Self.get();
    if (!self) {
        Self = transform();
        self = transform();
    }
    float dt = Time::deltaTime;
    if (!Initialized && TimeDelay < 2.5f) {
        TimeDelay += dt;
        if (engine::Transform* start = StartPos.get()) {
            self->SetPosition(engine::Vector3::Lerp(self->position(), start->position(), 2 * dt));
            self->SetRotation(engine::Quaternion::Slerp(self->rotation(), start->rotation(), 2 * dt));
        }
        if (TimeDelay >= 2.5f) Initialized = true;
    }
    if (shaketrue) {
        if (shakeDuration > 0) {
            self->SetLocalPosition(originalPos + engine::Random::insideUnitSphere() * shakeAmount);
            shakeDuration -= dt * decreaseFactor;
        } else {
            shakeDuration = 1;
            self->SetLocalPosition(originalPos);
            shaketrue = false;
        }
        return;
    }
    tempMoveX = engine::Input::GetAxis("Vertical 1") * MoveSpeed;
    tempMoveY = engine::Input::GetAxis("Horizontal 1") * MoveSpeed;
    tempLookX = engine::Input::GetAxis("Mouse X") * RotateSpeed;
    tempLookY = engine::Input::GetAxis("Mouse Y") * RotateSpeed;
    MoveX = Lerp(MoveX, tempMoveX, DampTime * dt);
    MoveY = Lerp(MoveY, tempMoveY, DampTime * dt);
    LookX = Lerp(LookX, tempLookX, DampTime * dt);
    LookY = Lerp(LookY, tempLookY, DampTime * dt);
    MoveCamera(MoveX, MoveY);
    RotateCamera(LookX, LookY);
    originalPos = self->localPosition();
}

void CameraMovement::CameraShake() {
    shaketrue = true;
}

void CameraMovement::MoveCamera(float x, float y) {
    engine::Transform* self = Self.get();
    if (!self) return;
    float dt = Time::deltaTime;
    self->Translate({dt * y, 0, dt * x}, engine::Space::Self);
    engine::Vector3 p = self->position();
    self->SetPosition({Clamp(p.x, xMinLimit, xMaxLimit), Clamp(p.y, yMinLimit, yMaxLimit),
                       Clamp(p.z, zMinLimit, zMaxLimit)});
}

void CameraMovement::RotateCamera(float x, float y) {
    engine::Transform* self = Self.get();
    if (!self) return;
    float dt = Time::deltaTime;
    self->Rotate(engine::Vector3::up(), dt * x, engine::Space::World);
    self->Rotate(engine::Vector3::right(), -dt * y, engine::Space::Self);
}

void ActionCamera::SetTarget(engine::Transform* target) {
    Target = target;
    if (auto* main = MainCameraObj.get()) main->SetActive(false);
    ToggleControls(false);
    Time::timeScale = 0.2f;
    engine::StartCoroutine(this, ResetTimer());
}

engine::Coroutine ActionCamera::ResetTimer() {
    co_await engine::WaitForSeconds(0.8f);
    if (auto* main = MainCameraObj.get()) main->SetActive(true);
    ToggleControls(true);
    Time::timeScale = 1;
    if (auto* rig = ActionObj.get()) rig->SetActive(false);
}

void ActionCamera::ToggleControls(bool State) {
    engine::CanvasGroup* group = PlayerControls.get();
    if (!group) return;
    if (State) group->alpha = 1;
    group->interactable = State;
    group->blocksRaycasts = State;
}

void ActionCamera::LateUpdate() {
    if (engine::Transform* t = Target.get()) transform()->LookAt(t->position());
}

}  // namespace game
