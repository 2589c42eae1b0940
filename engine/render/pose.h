// Procedural motion of unit parts, driven by the name and age of the
// animator's current state, the ground a unit covers and the moments its blows
// land. Pure functions (MeasureBody aside): the renderer asks for a pose and
// bends the pieces of the part models with it.
#pragma once

#include <cmath>
#include <string>

#include "engine/render/meshes.h"
#include "engine/view/mat4.h"

namespace engine {

class Animator;
class GameObject;

enum class MotionKind { Idle, Walk, Attack, Damage, Death };

// Reads a state name the way templates spell them ("Run", "Walk", "Attack1",
// "Shoot", "Death", "Damage", ...). Unknown names idle.
MotionKind ClassifyState(const std::string& state);

// How a unit delivers its blow, read from the gear it carries.
enum class StrikeStyle { Swing, Thrust, Draw, Shoot, Throw, Engine, Bite, None };

// What a unit's body is like, measured once from its parts (unit space).
struct BodyShape {
    float legLength = 0.6f;   // hip to foot of the legs that carry it; 0: none
    float footHeight = 0.3f;  // where those feet are
    float height = 1.8f;      // top of the tallest part
    bool fourLegged = false;
    bool hasShoulder = false;
    Vector3 shoulder;  // the weapon arm's joint
    StrikeStyle style = StrikeStyle::None;
};

// Where a unit is in its round of blows, in seconds of game time. NaN: not
// known (no blow landed yet, or none is coming).
struct BlowClock {
    float since = NAN;     // since the last blow landed
    float until = NAN;     // until the next is due (negative: overdue)
    float interval = NAN;  // between the last blow and the next
    bool known() const { return std::isfinite(since) || std::isfinite(until); }
};

// The animator's blow marks read at game time `now`.
BlowClock BlowClockOf(const Animator& animator, double now);

struct Pose {
    float legSwing = 0;                       // degrees about X of the left leg (positive: foot back)
    float legSwingRight = 0;                  // the right leg
    float legLiftLeft = 0, legLiftRight = 0;  // 0..1: a leg drawn up off the ground
    float armSwing = 0;                       // degrees, opposite to the legs when walking
    float weaponSwing = 0;                    // degrees about X of the weapon arm and melee weapons
    float shrug = 0;                          // degrees the arms lift out at the shoulders
    float recoil = 0;                         // units back along -Z of ranged weapons
    float thrust = 0;                         // units forward along +Z of a thrusting weapon or a biting head
    float draw = 0;                           // 0..1: a bow drawn, a catapult wound
    float strike = 0;                         // -1 wound up .. 0 at rest .. 1 at the moment of the blow
    float headNod = 0;
    float headYaw = 0;
    float bob = 0;       // lift of the whole unit, world units
    float breath = 0;    // fraction the chest swells (the root stretches up)
    float lean = 0;      // degrees about X of the whole unit (forward positive)
    float fall = 0;      // degrees of the death fall, 0..90
    float wingFlap = 0;  // degrees of a wing about its inner edge
    float tailSway = 0;
    // Set from the body: the weapon arm's joint, and the feet that carry it
    // (parts whose legs end higher ride and keep their legs still).
    bool hasShoulder = false;
    Vector3 shoulder;
    float footHeight = 0.3f, legLength = 0.6f;
    StrikeStyle style = StrikeStyle::None;
    // A fallen body's limbs as physics left them (turns against the torso);
    // used instead of the swings above when set.
    bool turned = false;
    Quaternion legLeftTurn, legRightTurn, headTurn;
};

// Everything a unit's pose depends on in one frame.
struct MotionInput {
    MotionKind kind = MotionKind::Idle;
    float stateTime = 0;  // seconds in the animator state
    float phase = 0;      // seconds that spread units apart
    float cycle = 0;      // strides walked so far (see StrideLength)
    float speed = 0;      // ground speed now, units per second
    BlowClock blow;
    BodyShape body;
};

Pose PoseFor(const MotionInput& in);

// `time` is seconds spent in the state; `phase` spreads units apart so a crowd
// does not march in lockstep. A soldier's body at a walking pace.
Pose PoseFor(MotionKind kind, float time, float phase = 0);

// Ground covered in one full stride (both feet) at `speed`: the planted foot
// sweeps back exactly as far as the body moves, so feet do not slide.
float StrideLength(const BodyShape& body, float speed);

// Where in its blow a unit is: winding up, striking into it, following through.
enum class BlowPhase { Rest, WindUp, Strike, Follow };

// A unit turning on the spot steps round rather than sliding: a turn of
// `turnedDegrees` adds to the steps it owes (`owed`, ground units), paid out
// at a walking pace. Returns the ground to step this frame.
float TurnStep(float turnedDegrees, float dt, const BodyShape& body, float& owed);
// The pace of those steps.
float TurnPace(const BodyShape& body);

// The blow motion from the blow clock: -1 wound up, 1 at the blow, 0 at rest;
// `phase` (when given) tells the wind-up from the strike that sweeps back
// through the same values.
float StrikeCurve(const BlowClock& blow, StrikeStyle style, BlowPhase* phase = nullptr);

// Reads the unit's parts below `unit` (active ones): legs, shoulder, gear.
BodyShape MeasureBody(GameObject* unit);

// The piece's local matrix bent by the pose (role rotations about the pivot).
// `side` is -1 for a wing on the left of its body, +1 on the right; `size` is
// the part's size in the unit, so limbs turn rigidly in the unit's space.
Mat4 PosedPiece(const PartPiece& piece, const Pose& pose, float side = 1, Vector3 size = Vector3::one());

// A part whose legs end well above the feet that carry the unit rides (a
// rider on a horse): its legs do not walk. `centreY` and `sizeY` place the
// part's box in the unit.
bool Rides(const PartModel& model, float centreY, float sizeY, const Pose& pose);

// Extra pose of a whole weapon part ("sword", "bow", ...) under a unit; `at`
// is where the part's object sits in the unit (so it turns about the shoulder).
Mat4 WeaponPose(const std::string& mesh, const Pose& pose, Vector3 at = {});

// The lift, lean, breath and fall of a unit's root.
Mat4 RootPose(const Pose& pose);

}  // namespace engine
