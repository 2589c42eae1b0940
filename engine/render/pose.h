// Procedural motion of unit parts, driven by the name and age of the
// animator's current state. Pure functions: the renderer asks for a pose and
// bends the pieces of the part models with it.
#pragma once

#include <string>

#include "engine/render/mat4.h"
#include "engine/render/meshes.h"

namespace engine {

enum class MotionKind { Idle, Walk, Attack, Damage, Death };

// Reads a state name the way templates spell them ("Run", "Walk", "Attack1",
// "Shoot", "Death", "Damage", ...). Unknown names idle.
MotionKind ClassifyState(const std::string& state);

struct Pose {
    float legSwing = 0;     // degrees about X, left leg forward when positive
    float armSwing = 0;     // degrees, opposite to the legs when walking
    float weaponSwing = 0;  // degrees about X of the weapon arm and melee weapons
    float recoil = 0;       // units back along -Z of ranged weapons
    float headNod = 0;
    float bob = 0;       // lift of the whole unit, world units per unit height
    float lean = 0;      // degrees about X of the whole unit (forward positive)
    float fall = 0;      // degrees of the death fall, 0..90
    float wingFlap = 0;  // degrees of a wing about its inner edge
    float tailSway = 0;
    // A fallen body's limbs as physics left them (turns against the torso);
    // used instead of the swings above when set.
    bool turned = false;
    Quaternion legLeftTurn, legRightTurn, headTurn;
};

// `time` is seconds spent in the state; `phase` spreads units apart so a crowd
// does not march in lockstep.
Pose PoseFor(MotionKind kind, float time, float phase = 0);

// The piece's local matrix bent by the pose (role rotations about the pivot).
// `side` is -1 for a wing on the left of its body, +1 on the right.
Mat4 PosedPiece(const PartPiece& piece, const Pose& pose, float side = 1);

// Extra pose of a whole weapon part ("sword", "bow", ...) under a unit.
Mat4 WeaponPose(const std::string& mesh, const Pose& pose);

// The lift, lean and fall of a unit's root.
Mat4 RootPose(const Pose& pose);

}  // namespace engine
