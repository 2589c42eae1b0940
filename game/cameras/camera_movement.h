// The free battle camera: fly and look within a box after the battle starts;
// weapons and explosions shake it.
#pragma once

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class CanvasGroup;
}

namespace game {

class CameraMovement : public engine::Behaviour {
public:
    static CameraMovement* Instance();

    float MoveSpeed = 1;
    float RotateSpeed = 1;
    float DampTime = 3;
    float MoveX = 0, MoveY = 0, LookX = 0, LookY = 0;
    float tempMoveX = 0, tempMoveY = 0, tempLookX = 0, tempLookY = 0;
    float xMinLimit = -60, xMaxLimit = 60, yMinLimit = 2, yMaxLimit = 80, zMinLimit = -60, zMaxLimit = 60;
    bool shaketrue = false;
    float shakeDuration = 0;
    float shakeAmount = 0.7f;
    float decreaseFactor = 1;
    engine::Ref<engine::Transform> Self;
    bool Initialized = false;
    engine::Ref<engine::Transform> StartPos;
    engine::Vector3 originalPos;
    float TimeDelay = 0;

    // Desktop controls beyond the phone's sticks; the defaults leave them off
    // and the scene builder tunes them. Shift multiplies the move speed; the
    // dolly axis "Vertical 3" (wheel, Q/E) flies along the view, in the box.
    float FastFactor = 1;
    float DollySpeed = 0;
    float ForwardX = 0;
    // The opening glide first moves the start view along its own direction
    // to show both armies, as they stand then, in the middle of the screen at
    // this screen's shape; the overview key returns to that view. Off: the
    // start view as placed.
    bool FrameArmies = false;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void CameraShake();
    void MoveCamera(float x, float y);
    void RotateCamera(float x, float y);
    // Flies back to the start view (the overview) with the opening glide.
    void ReturnToOverview();

private:
    void Clamp();
    void FrameStartView();
    bool framed_ = false;
    static engine::Ref<CameraMovement>& Registered();
};

// The finishing shot: the battle's last fallen unit in slow motion.
class ActionCamera : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> Target;
    engine::Ref<engine::GameObject> MainCameraObj;
    engine::Ref<engine::CanvasGroup> PlayerControls;
    engine::Ref<engine::GameObject> ActionObj;

    void SetTarget(engine::Transform* target);
    void ToggleControls(bool State);
    engine::Coroutine ResetTimer();
    void LateUpdate() override;
};

// `dump camera` for the script driver: the main camera's pose and controls.
void RegisterCameraDump();

}  // namespace game
