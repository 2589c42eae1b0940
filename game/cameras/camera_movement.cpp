/*
 * Flies the free battle camera, stages the finishing shot and reports the main camera's pose to
 * the script driver. While the opening glide runs, Update pulls the camera toward the start view;
 * in the same frame it goes on to either a shake or the smoothed input, which moves, dollies and
 * turns the camera on the view clock. Moves are clamped to a box that framing the armies may have
 * widened. The finishing shot works apart from this: it turns the main camera off and slows time,
 * and a coroutine puts both back.
 */
#include "game/cameras/camera_movement.h"

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/input.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/renderer.h"
#include "engine/core/time.h"
#include "engine/host/script_hooks.h"
#include "engine/physics/terrain.h"
#include "engine/ui/canvas.h"
#include "engine/view/camera.h"
#include "game/battle/battle_hooks.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/cameras/battle_framing.h"
#include "game/cameras/unit_follow.h"

namespace game {

using engine::Time;
using engine::Mathf::Lerp;

engine::Ref<CameraMovement>& CameraMovement::Registered() {
    struct RegisteredPart {
        engine::Ref<CameraMovement> ref{};
    };
    // The entry is a part of the current engine context, not a process-wide static, so the answer
    // depends on which context is current.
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
    // A camera that never registered must not clear the entry of the one that did.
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
        // TimeDelay is 0 only until the glide's clock first advances, so units that move later do
        // not shift the goal in mid-flight.
        if (TimeDelay == 0 && FrameArmies && !framed_) FrameStartView();
        TimeDelay += dt;
        if (engine::Transform* start = StartPos.get()) {
            // Each frame closes a share of 2 * dt of the remaining gap: 4 percent at a dt of 0.02.
            // The glide starts fast and eases in, with under 1 percent of the way left after 2.5
            // seconds if the player does not steer.
            self->SetPosition(engine::Vector3::Lerp(self->position(), start->position(), 2 * dt));
            self->SetRotation(engine::Quaternion::Slerp(self->rotation(), start->rotation(), 2 * dt));
        }
        if (TimeDelay >= 2.5f) Initialized = true;
    }
    if (shaketrue) {
        if (shakeDuration > 0) {
            // The offset is added to the stored resting position, not to the current one, so the
            // jolts do not add up to a drift.
            self->SetLocalPosition(originalPos + engine::Random::insideUnitSphere() * shakeAmount);
            shakeDuration -= dt * decreaseFactor;
        } else {
            shakeDuration = 1;
            self->SetLocalPosition(originalPos);
            shaketrue = false;
        }
        // Leaving here skips the input and keeps originalPos at the last unshaken position.
        return;
    }
    float speed = MoveSpeed * (engine::Input::GetKey(engine::KeyCode::LeftShift) ? FastFactor : 1.0f);
    // The X values carry forward motion and the Y values sideways motion: MoveCamera puts its x on
    // the local z axis and its y on the local x axis.
    tempMoveX = engine::Input::GetAxis("Vertical 1") * speed;
    tempMoveY = engine::Input::GetAxis("Horizontal 1") * speed;
    tempLookX = engine::Input::GetAxis("Mouse X") * RotateSpeed;
    tempLookY = engine::Input::GetAxis("Mouse Y") * RotateSpeed;
    // DampTime is a rate, not a duration: 3 at a dt of 0.02 closes 6 percent of the gap per frame.
    // A larger value answers faster, and the camera coasts on after the key is released.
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
        // The clamp inside MoveCamera ran before the dolly step, so this step needs its own.
        Clamp();
    }
    RotateCamera(LookX, LookY);
    originalPos = self->localPosition();
}

// Rewinding the timer and the flag makes Update run the glide again, and the speeds are zeroed so
// that leftover motion does not push against it. framed_ is kept, so armies already framed are not
// framed anew and the camera returns to the same view.
void CameraMovement::ReturnToOverview() {
    Initialized = false;
    TimeDelay = 0;
    MoveX = MoveY = LookX = LookY = ForwardX = 0;
}

// Moves the StartPos transform itself and leaves its rotation alone, so the glide and later
// returns head for the framed spot. With no units, FramePoints hands back the present start
// position and framed_ stays false, which lets a later ReturnToOverview try again.
void CameraMovement::FrameStartView() {
    engine::Transform* start = StartPos.get();
    NPCManager* manager = NPCManager::Instance();
    if (!start || !manager) return;
    std::vector<engine::Vector3> points;
    for (const auto* team : {&manager->TeamA_NPC, &manager->TeamB_NPC})
        for (const NPCs& n : *team)
            if (engine::Transform* t = n.AITransform.get()) points.push_back(t->position());
    FramingView view;
    if (auto* cam = GetComponent<engine::Camera>()) {
        view.fovY = cam->fieldOfView;
        view.aspect = cam->aspect();
    }
    engine::Vector3 at = FramePoints(points, start->forward(), view, start->position());
    start->SetPosition(at);
    framed_ = !points.empty();
    // The box the player flies in takes the framed view in, or the first
    // clamp would pull the camera off it.
    xMinLimit = std::min(xMinLimit, at.x);
    // The limits can only widen here: a framed x of 75 raises a limit of 60 to 75, while 40 leaves
    // it at 60.
    xMaxLimit = std::max(xMaxLimit, at.x);
    yMaxLimit = std::max(yMaxLimit, at.y);
    zMinLimit = std::min(zMinLimit, at.z);
    zMaxLimit = std::max(zMaxLimit, at.z);
}

namespace {
constexpr float kGroundClearance = 1.5f;  // metres kept between the free camera and the ground
}  // namespace

void CameraMovement::Clamp() {
    engine::Transform* self = Self.get();
    if (!self) return;
    engine::Vector3 p = self->position();
    // x and z are limited first because the ground height below is looked up at the limited spot.
    p.x = engine::Mathf::Clamp(p.x, xMinLimit, xMaxLimit);
    p.z = engine::Mathf::Clamp(p.z, zMinLimit, zMaxLimit);
    // On a shaped field the floor is the ground below, not the flat limit:
    // the camera must not fly into a hillside.
    float floor = yMinLimit;
    if (engine::TerrainField::Active())
        floor = std::max(floor, engine::TerrainField::GroundAt(p.x, p.z) + kGroundClearance);
    // The inner min keeps the range from turning inside out over high ground: ground at 90 gives a
    // floor of 91.5 against a ceiling of 80, so both ends become 80. Ground at 10 simply gives a
    // floor of 11.5.
    p.y = engine::Mathf::Clamp(p.y, std::min(floor, yMaxLimit), yMaxLimit);
    self->SetPosition(p);
}

// Only raises a flag for the next Update, so several calls within one frame count as one.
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
    // Yaw turns about the world's up axis and pitch about the camera's own right axis; mixing the
    // two this way adds no roll.
    self->Rotate(engine::Vector3::up(), dt * x, engine::Space::World);
    self->Rotate(engine::Vector3::right(), -dt * y, engine::Space::Self);
}

// ResetTimer puts back the main camera, the controls and the time scale changed here, so a further
// change made here needs its reversal there.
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
    // Alpha is only ever raised: switching the controls off blocks input but leaves their
    // visibility as it was.
    if (State) group->alpha = 1;
    group->interactable = State;
    group->blocksRaycasts = State;
}

void ActionCamera::LateUpdate() {
    // Aims afresh at the target's present position; once the target is gone the camera keeps its
    // last direction.
    if (engine::Transform* t = Target.get()) transform()->LookAt(t->position());
}

namespace {
engine::Json Vec(engine::Vector3 v) {
    auto r = [](float f) { return std::round(f * 1000.0f) / 1000.0f; };
    return engine::Json::array({r(v.x), r(v.y), r(v.z)});
}

engine::Json ScreenBounds(const engine::Camera& view, const std::vector<engine::Vector3>& points) {
    // The box starts inside out so that the first point sets all four edges. An empty list would
    // leave it that way and give a negative size, so callers pass at least one point.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const engine::Vector3& p : points) {
        engine::Vector3 s = view.WorldToScreenPoint(p);
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
    auto r = [](float f) { return std::round(f * 10.0f) / 10.0f; };
    return engine::Json::array({r(x0), r(y0), r(x1 - x0), r(y1 - y0)});
}

// `dump camera`: where the main camera is and which controls drive it.
engine::Json DumpCamera() {
    engine::GameObject* cam = engine::GameObject::FindWithTag("MainCamera");
    if (!cam) return {{"camera", nullptr}};
    engine::Json j = {{"position", Vec(cam->transform->position())},
                      {"forward", Vec(cam->transform->forward())},
                      {"euler", Vec(cam->transform->eulerAngles())}};
    CameraMovement* free = cam->GetComponent<CameraMovement>();
    // False both when the component is absent and when it is disabled.
    j["free"] = free && free->isActiveAndEnabled();
    // What the player sees where, in screen pixels (x, y, width, height from
    // the bottom left): the player's grid and the armies' feet.
    if (auto* view = cam->GetComponent<engine::Camera>()) {
        if (engine::GameObject* grid = engine::GameObject::Find("GridA"))
            if (auto* look = grid->GetComponent<engine::MeshRenderer>()) {
                engine::Vector3 c = grid->transform->position(), h = look->size * 0.5f;
                std::vector<engine::Vector3> corners;
                for (float dx : {-h.x, h.x})
                    for (float dz : {-h.z, h.z}) corners.push_back(c + engine::Vector3{dx, 0, dz});
                j["gridA"] = ScreenBounds(*view, corners);
                // Its corners in order around it, for a test of what it touches.
                engine::Json around = engine::Json::array();
                // The loops above push (-x,-z), (-x,+z), (+x,-z), (+x,+z); taking them as 0, 1, 3,
                // 2 walks the outline, where 0, 1, 2, 3 would cross the middle.
                for (int k : {0, 1, 3, 2}) {
                    engine::Vector3 sp = view->WorldToScreenPoint(corners[static_cast<size_t>(k)]);
                    around.push_back(engine::Json::array({std::round(sp.x), std::round(sp.y)}));
                }
                j["gridACorners"] = around;
            }
        if (NPCManager* manager = NPCManager::Instance()) {
            std::vector<engine::Vector3> feet;
            for (const auto* team : {&manager->TeamA_NPC, &manager->TeamB_NPC})
                for (const NPCs& n : *team)
                    if (engine::Transform* t = n.AITransform.get()) feet.push_back(t->position());
            if (!feet.empty()) j["armies"] = ScreenBounds(*view, feet);
        }
    }
    if (auto* follow = cam->GetComponent<UnitFollow>()) {
        NPCBehaviour* t = follow->target();
        // Null means the follower has no target; a camera without a follower has no such key at
        // all.
        j["following"] = t ? engine::Json(t->gameObject->name) : engine::Json(nullptr);
    }
    return j;
}
}  // namespace

void RegisterCameraDump() {
    engine::ScriptHooks::RegisterDump("camera", DumpCamera);
}

}  // namespace game
