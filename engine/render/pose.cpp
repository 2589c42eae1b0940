#include "engine/render/pose.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
bool Has(const std::string& s, const char* word) {
    std::string lower;
    for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find(word) != std::string::npos;
}

float Smooth(float t) {
    t = Mathf::Clamp01(t);
    return t * t * (3 - 2 * t);
}

// T(pivot) * R * T(-pivot), built in one go: this runs for every moving part
// of every unit each frame.
Mat4 AboutPivot(Vector3 pivot, Quaternion q) {
    Vector3 t = pivot - q * pivot;
    return Mat4::TRS(t, q, Vector3::one());
}

// One blow per second: wind up, strike, recover.
float StrikeCurve(float t) {
    float u = t - std::floor(t);
    if (u < 0.4f) return -80.0f * Smooth(u / 0.4f);
    if (u < 0.55f) return -80.0f + 120.0f * Smooth((u - 0.4f) / 0.15f);
    return 40.0f * (1.0f - Smooth((u - 0.55f) / 0.45f));
}
}  // namespace

MotionKind ClassifyState(const std::string& s) {
    if (Has(s, "death") || Has(s, "die") || Has(s, "dead")) return MotionKind::Death;
    if (Has(s, "damage") || Has(s, "hit") || Has(s, "hurt")) return MotionKind::Damage;
    if (Has(s, "attack") || Has(s, "shoot") || Has(s, "fire") || Has(s, "strike")) return MotionKind::Attack;
    if (Has(s, "run") || Has(s, "walk") || Has(s, "chase") || Has(s, "move")) return MotionKind::Walk;
    return MotionKind::Idle;
}

Pose PoseFor(MotionKind kind, float time, float phase) {
    Pose p;
    if (!std::isfinite(time) || time < 0) time = 0;
    float t = time + phase;
    const float twoPi = 2.0f * Mathf::PI;
    p.wingFlap = 25.0f * std::sin(twoPi * 1.2f * t);
    p.tailSway = 12.0f * std::sin(twoPi * 0.7f * t);
    switch (kind) {
        case MotionKind::Idle:
            p.bob = 0.01f * std::sin(twoPi * 0.5f * t);
            p.armSwing = 3.0f * std::sin(twoPi * 0.5f * t);
            break;
        case MotionKind::Walk: {
            float s = std::sin(twoPi * 1.6f * t);
            p.legSwing = 30.0f * s;
            p.armSwing = -21.0f * s;
            p.bob = 0.04f * std::fabs(s);
            p.lean = 4.0f;
            p.wingFlap = 35.0f * std::sin(twoPi * 1.8f * t);
            break;
        }
        case MotionKind::Attack:
            p.weaponSwing = StrikeCurve(time);
            p.recoil = 0.08f * std::max(0.0f, 1.0f - 4.0f * (time - std::floor(time)));
            p.lean = 6.0f;
            break;
        case MotionKind::Damage:
            p.lean = -14.0f * std::sin(Mathf::PI * Mathf::Clamp01(time / 0.4f));
            p.headNod = -10.0f * std::sin(Mathf::PI * Mathf::Clamp01(time / 0.4f));
            break;
        case MotionKind::Death:
            // Falls over in the first 0.6 s and stays down.
            p.fall = 90.0f * Smooth(time / 0.6f);
            p.wingFlap = 0;
            p.tailSway = 0;
            break;
    }
    return p;
}

Mat4 PosedPiece(const PartPiece& piece, const Pose& pose, float side) {
    Quaternion q = Quaternion::identity();
    Vector3 pivot = piece.pivot;
    if (pose.turned) {
        switch (piece.role) {
            case PartRole::LegLeft:
                return AboutPivot(pivot, pose.legLeftTurn) * piece.local;
            case PartRole::LegRight:
                return AboutPivot(pivot, pose.legRightTurn) * piece.local;
            case PartRole::Head:
                return AboutPivot(pivot, pose.headTurn) * piece.local;
            case PartRole::ArmLeft:
            case PartRole::ArmRight:
                // Arms flung out above the head.
                return AboutPivot(pivot, Quaternion::Euler(
                                             -150, 0, piece.role == PartRole::ArmLeft ? -20.0f : 20.0f)) *
                       piece.local;
            default:
                return piece.local;
        }
    }
    switch (piece.role) {
        case PartRole::Static:
            return piece.local;
        case PartRole::LegLeft:
            q = Quaternion::Euler(pose.legSwing, 0, 0);
            break;
        case PartRole::LegRight:
            q = Quaternion::Euler(-pose.legSwing, 0, 0);
            break;
        case PartRole::ArmLeft:
            q = Quaternion::Euler(pose.armSwing, 0, 0);
            break;
        case PartRole::ArmRight:
            q = Quaternion::Euler(-pose.armSwing + pose.weaponSwing, 0, 0);
            break;
        case PartRole::Head:
            q = Quaternion::Euler(pose.headNod, 0, 0);
            break;
        case PartRole::Tail:
            q = Quaternion::Euler(0, pose.tailSway, 0);
            break;
        case PartRole::WingLeft:
        case PartRole::WingRight:
            // A pair in one part names its joints; a single wing's inner edge
            // is the one nearer the body.
            if (piece.pivot.x != 0) {
                side = piece.role == PartRole::WingLeft ? -1.0f : 1.0f;
            } else {
                pivot = {-side * 0.5f, 0, 0};
            }
            q = Quaternion::Euler(0, 0, side * pose.wingFlap);
            break;
    }
    return AboutPivot(pivot, q) * piece.local;
}

Mat4 WeaponPose(const std::string& mesh, const Pose& pose) {
    if (mesh == "bow" || mesh == "gun" || mesh == "staff") return Mat4::Translate({0, 0, -pose.recoil});
    if (mesh == "sword" || mesh == "axe" || mesh == "club" || mesh == "hammer" || mesh == "spear")
        return Mat4::TRS({}, Quaternion::Euler(pose.weaponSwing, 0, 0), Vector3::one());
    return Mat4::Identity();
}

Mat4 RootPose(const Pose& pose) {
    // Falls backwards, away from the enemy it faced.
    Quaternion q = Quaternion::Euler(pose.lean - pose.fall, 0, 0);
    return Mat4::TRS({0, pose.bob, 0}, q, Vector3::one());
}

}  // namespace engine
