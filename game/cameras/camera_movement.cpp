#include "game/cameras/camera_movement.h"

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/input.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/host/script_hooks.h"
#include "engine/physics/terrain.h"
#include "engine/ui/canvas.h"
#include "game/battle/battle_hooks.h"
#include "game/battle/npc_behaviour.h"
#include "game/cameras/unit_follow.h"

namespace game {

using engine::Time;
using engine::Mathf::Lerp;

engine::Ref<CameraMovement>& CameraMovement::Registered() {
    struct RegisteredPart {
        engine::Ref<CameraMovement> ref{};
    };
    return engine::Context::Current().Part<RegisteredPart>().ref;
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
    // The view's own clock: the player's battle speed does not change how
    // the camera flies.
    float dt = Time::viewDeltaTime();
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
    float speed = MoveSpeed * (engine::Input::GetKey(engine::KeyCode::LeftShift) ? FastFactor : 1.0f);
    tempMoveX = engine::Input::GetAxis("Vertical 1") * speed;
    tempMoveY = engine::Input::GetAxis("Horizontal 1") * speed;
    tempLookX = engine::Input::GetAxis("Mouse X") * RotateSpeed;
    tempLookY = engine::Input::GetAxis("Mouse Y") * RotateSpeed;
    MoveX = Lerp(MoveX, tempMoveX, DampTime * dt);
    MoveY = Lerp(MoveY, tempMoveY, DampTime * dt);
    LookX = Lerp(LookX, tempLookX, DampTime * dt);
    LookY = Lerp(LookY, tempLookY, DampTime * dt);
    MoveCamera(MoveX, MoveY);
    if (DollySpeed != 0) {
        float target = engine::Input::GetAxis("Vertical 3") * DollySpeed *
                       (engine::Input::GetKey(engine::KeyCode::LeftShift) ? FastFactor : 1.0f);
        ForwardX = Lerp(ForwardX, target, DampTime * dt);
        self->Translate(engine::Vector3::forward() * (dt * ForwardX), engine::Space::Self);
        Clamp();
    }
    RotateCamera(LookX, LookY);
    originalPos = self->localPosition();
}

void CameraMovement::ReturnToOverview() {
    Initialized = false;
    TimeDelay = 0;
    MoveX = MoveY = LookX = LookY = ForwardX = 0;
}

namespace {
constexpr float kGroundClearance = 1.5f;  // metres kept between the free camera and the ground
}  // namespace

void CameraMovement::Clamp() {
    engine::Transform* self = Self.get();
    if (!self) return;
    engine::Vector3 p = self->position();
    p.x = engine::Mathf::Clamp(p.x, xMinLimit, xMaxLimit);
    p.z = engine::Mathf::Clamp(p.z, zMinLimit, zMaxLimit);
    // On a shaped field the floor is the ground below, not the flat limit:
    // the camera must not fly into a hillside.
    float floor = yMinLimit;
    if (engine::TerrainField::Active())
        floor = std::max(floor, engine::TerrainField::GroundAt(p.x, p.z) + kGroundClearance);
    p.y = engine::Mathf::Clamp(p.y, std::min(floor, yMaxLimit), yMaxLimit);
    self->SetPosition(p);
}

void CameraMovement::CameraShake() {
    shaketrue = true;
}

void CameraMovement::MoveCamera(float x, float y) {
    engine::Transform* self = Self.get();
    if (!self) return;
    float dt = Time::viewDeltaTime();
    self->Translate({dt * y, 0, dt * x}, engine::Space::Self);
    Clamp();
}

void CameraMovement::RotateCamera(float x, float y) {
    engine::Transform* self = Self.get();
    if (!self) return;
    float dt = Time::viewDeltaTime();
    self->Rotate(engine::Vector3::up(), dt * x, engine::Space::World);
    self->Rotate(engine::Vector3::right(), -dt * y, engine::Space::Self);
}

void ActionCamera::SetTarget(engine::Transform* target) {
    Target = target;
    if (auto* main = MainCameraObj.get()) main->SetActive(false);
    ToggleControls(false);
    Time::timeScale() = 0.2f;
    engine::StartCoroutine(this, ResetTimer());
}

engine::Coroutine ActionCamera::ResetTimer() {
    co_await engine::WaitForSeconds(0.8f);
    if (auto* main = MainCameraObj.get()) main->SetActive(true);
    ToggleControls(true);
    Time::timeScale() = 1;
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

namespace {
engine::Json Vec(engine::Vector3 v) {
    auto r = [](float f) { return std::round(f * 1000.0f) / 1000.0f; };
    return engine::Json::array({r(v.x), r(v.y), r(v.z)});
}

// `dump camera`: where the main camera is and which controls drive it.
engine::Json DumpCamera() {
    engine::GameObject* cam = engine::GameObject::FindWithTag("MainCamera");
    if (!cam) return {{"camera", nullptr}};
    engine::Json j = {{"position", Vec(cam->transform->position())},
                      {"forward", Vec(cam->transform->forward())},
                      {"euler", Vec(cam->transform->eulerAngles())}};
    CameraMovement* free = cam->GetComponent<CameraMovement>();
    j["free"] = free && free->isActiveAndEnabled();
    if (auto* follow = cam->GetComponent<UnitFollow>()) {
        NPCBehaviour* t = follow->target();
        j["following"] = t ? engine::Json(t->gameObject->name) : engine::Json(nullptr);
    }
    return j;
}
}  // namespace

void RegisterCameraDump() {
    engine::ScriptHooks::RegisterDump("camera", DumpCamera);
}

}  // namespace game
