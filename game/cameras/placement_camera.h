// The camera while the player places units: a pause, a glide to the start
// view, then panning within a box and a free dolly, with smoothed input.
#pragma once

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

class PlacementCamera : public engine::Behaviour {
public:
    float MoveSpeed = 1;
    float DampTime = 1;
    float xMinLimit = -50, xMaxLimit = 50, yMinLimit = 0, yMaxLimit = 100, zMinLimit = -50, zMaxLimit = 50;
    engine::Ref<engine::Transform> StartPos;
    bool Initialized = true;
    float totaltime = 2;
    float DelayMovement = 2;
    float TimeToReach = 0.75f;
    float TimeDelay = 0;
    bool startTransformation = false;
    engine::Ref<engine::Transform> Self;
    float MoveX = 0, MoveY = 0, ForwardX = 0;
    float tempMoveX = 0, tempMoveY = 0, tempForwardX = 0;
    // Shift multiplies the speed; the scene builder tunes it.
    float FastFactor = 1;

    void Start() override;
    void Update() override;
    engine::Coroutine ChangeBoolAfterTime(float time);
    void MoveCamera(float x, float y);
    void MoveForward(float x);
};

}  // namespace game
