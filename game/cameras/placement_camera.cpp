/*
 * Glides the placement camera to its start view, then lets the player pan and zoom it. Update runs
 * the glide while Initialized is false; the glide's end sets startTransformation, which opens the
 * input half. Both halves use the view clock.
 */
#include "game/cameras/placement_camera.h"

#include "engine/core/input.h"
#include "engine/core/time.h"

namespace game {

using engine::Time;
using engine::Mathf::Clamp;
using engine::Mathf::Lerp;

void PlacementCamera::Start() {
    Self = transform();
    engine::StartCoroutine(this, ChangeBoolAfterTime(DelayMovement));
}

engine::Coroutine PlacementCamera::ChangeBoolAfterTime(float time) {
    co_await engine::WaitForSeconds(time);
    // Clearing the flag lets the glide in Update run. TimeDelay is not rewound, so if the glide
    // has already finished, the next Update just sets the flag again.
    Initialized = false;
}

void PlacementCamera::Update() {
    engine::Transform* self = Self.get();
    if (!self) return;
    float dt = Time::viewDeltaTime();
    if (!Initialized) {
        if (TimeDelay < totaltime) {
            TimeDelay += dt;
            if (engine::Transform* start = StartPos.get()) {
                float f = TimeToReach * dt;
                self->SetPosition(engine::Vector3::Lerp(self->position(), start->position(), f));
                self->SetRotation(engine::Quaternion::Slerp(self->rotation(), start->rotation(), f));
            }
        }
        if (TimeDelay >= totaltime) {
            Initialized = true;
            startTransformation = true;
        }
    }
    if (!startTransformation) return;
    float speed = MoveSpeed * (engine::Input::GetKey(engine::KeyCode::LeftShift) ? FastFactor : 1.0f);
    tempMoveX = engine::Input::GetAxis("Vertical") * speed;
    tempMoveY = engine::Input::GetAxis("Horizontal") * speed;
    MoveX = Lerp(MoveX, tempMoveX, DampTime * dt);
    MoveY = Lerp(MoveY, tempMoveY, DampTime * dt);
    // The arguments are swapped on purpose of axes: MoveY holds the horizontal input and goes to
    // world x, MoveX the vertical input to world z.
    MoveCamera(MoveY, MoveX);
    tempForwardX = engine::Input::GetAxis("Vertical 3") * speed;
    ForwardX = Lerp(ForwardX, tempForwardX, DampTime * dt);
    MoveForward(ForwardX);
}

void PlacementCamera::MoveCamera(float x, float y) {
    engine::Transform* self = Self.get();
    if (!self) return;
    float dt = Time::viewDeltaTime();
    // Panning is in world space, so the camera's tilt does not change its height.
    self->Translate({-dt * x, 0, -dt * y}, engine::Space::World);
    engine::Vector3 p = self->position();
    self->SetPosition({Clamp(p.x, xMinLimit, xMaxLimit), Clamp(p.y, yMinLimit, yMaxLimit),
                       Clamp(p.z, zMinLimit, zMaxLimit)});
}

void PlacementCamera::MoveForward(float x) {
    engine::Transform* self = Self.get();
    if (!self) return;
    // No clamp follows this step; the one in MoveCamera limits the result on the next frame.
    self->Translate(engine::Vector3::forward() * (Time::viewDeltaTime() * x));
}

}  // namespace game
