#include "engine/render/pose.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/renderer.h"
#include "engine/services/animator.h"

namespace engine {

namespace {
constexpr float kTwoPi = 2.0f * Mathf::PI;
constexpr float kDeg = Mathf::PI / 180.0f;

bool Has(const std::string& s, const char* word) {
    std::string lower;
    for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find(word) != std::string::npos;
}

float Smooth(float t) {
    t = Mathf::Clamp01(t);
    return t * t * (3 - 2 * t);
}

float Frac(float t) {
    return t - std::floor(t);
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// T(pivot) * R * S * T(-pivot), built in one go: this runs for every moving
// part of every unit each frame.
Mat4 AboutPivot(Vector3 pivot, Quaternion q, Vector3 s = Vector3::one()) {
    Vector3 scaled{pivot.x * s.x, pivot.y * s.y, pivot.z * s.z};
    Vector3 t = pivot - q * scaled;
    return Mat4::TRS(t, q, s);
}

// The same bend made in the part's own proportions: a leg of a tall, thin
// box turns as a rigid leg would in the world, not squashed by the box's
// scale, so its foot sweeps the distance the stride needs.
Mat4 Bend(Vector3 pivot, Quaternion q, Vector3 s, Vector3 size) {
    if (std::fabs(size.x) < 1e-6f || std::fabs(size.y) < 1e-6f || std::fabs(size.z) < 1e-6f ||
        (size.x == size.y && size.y == size.z))
        return AboutPivot(pivot, q, s);
    // S^-1 * T(P) R Sc T(-P) * S with P = S pivot, built in one go: rows of
    // the turned, scaled part divided back by the part's size.
    Vector3 inv{1.0f / size.x, 1.0f / size.y, 1.0f / size.z};
    Vector3 p{pivot.x * size.x, pivot.y * size.y, pivot.z * size.z};
    Vector3 t = p - q * Vector3{p.x * s.x, p.y * s.y, p.z * s.z};
    Mat4 m =
        Mat4::TRS({t.x * inv.x, t.y * inv.y, t.z * inv.z}, q, {s.x * size.x, s.y * size.y, s.z * size.z});
    for (int col = 0; col < 3; ++col) {
        m.at(0, col) *= inv.x;
        m.at(1, col) *= inv.y;
        m.at(2, col) *= inv.z;
    }
    return m;
}

// The blow of a state that loops without a blow clock: once per second.
float LoopedStrike(float t) {
    float u = Frac(t);
    if (u < 0.4f) return -80.0f * Smooth(u / 0.4f);
    if (u < 0.55f) return -80.0f + 120.0f * Smooth((u - 0.4f) / 0.15f);
    return 40.0f * (1.0f - Smooth((u - 0.55f) / 0.45f));
}

// Styles that release at once (a shot, a launch) rather than swinging into
// the blow: held ready until it lands, then kicked.
bool Releases(StrikeStyle s) {
    return s == StrikeStyle::Draw || s == StrikeStyle::Shoot || s == StrikeStyle::Engine;
}

// The planted leg's angle: its foot moves back in a straight line at the
// body's speed. The lifted leg swings forward, drawn up in the middle.
void LegAngle(float p, float amplitude, float* angle, float* lift) {
    float sinA = std::sin(amplitude * kDeg);
    if (p < 0.5f) {
        *angle = std::asin(Mathf::Clamp(sinA * (4.0f * p - 1.0f), -1.0f, 1.0f)) / kDeg;
        *lift = 0;
    } else {
        float u = (p - 0.5f) / 0.5f;
        *angle = amplitude - 2.0f * amplitude * Smooth(u);
        *lift = std::sin(Mathf::PI * u);
    }
}

float StrideAmplitude(const BodyShape& body, float speed) {
    float leg = std::max(body.legLength, 0.05f);
    // Longer strides as a unit goes faster for its size: a walk, then a run.
    return Mathf::Clamp(14.0f + 6.0f * speed / leg, 14.0f, 40.0f);
}

void Walk(const MotionInput& in, Pose& p) {
    const BodyShape& b = in.body;
    float amp = StrideAmplitude(b, in.speed);
    // Cycle 0 is the left leg planted under the hip: a unit that sets off
    // from standing starts with both legs straight.
    float pl = Frac(in.cycle + 0.25f), pr = Frac(in.cycle + 0.75f);
    LegAngle(pl, amp, &p.legSwing, &p.legLiftLeft);
    LegAngle(pr, amp, &p.legSwingRight, &p.legLiftRight);
    p.legLiftLeft *= 0.18f;
    p.legLiftRight *= 0.18f;
    // The hip rides on the planted leg: highest over the foot, lower at the
    // ends of the step, so the planted foot stays on the ground.
    float planted = pl < 0.5f ? p.legSwing : p.legSwingRight;
    p.bob = b.legLength * (std::cos(planted * kDeg) - 1.0f);  // no legs: rolls level
    p.armSwing = 0.7f * p.legSwing;
    p.lean = b.legLength > 0 ? std::min(2.0f + 0.6f * in.speed, 8.0f) : 0.0f;
    // The body leans into the stride; the legs keep to the world's vertical
    // so both feet meet the ground at the same height.
    p.legSwing -= p.lean;
    p.legSwingRight -= p.lean;
    p.wingFlap = 35.0f * std::sin(kTwoPi * 1.8f * (in.stateTime + in.phase));
}

void Idle(const MotionInput& in, Pose& p) {
    const BodyShape& b = in.body;
    // Big bodies breathe slower and deeper; each unit at its own rate.
    bool big = b.fourLegged || b.height > 2.6f;
    float rate = (big ? 0.17f : 0.27f) * (0.9f + 0.2f * Frac(in.phase * 0.618f));
    float amp = big ? 0.02f : 0.012f;
    float t = in.stateTime + in.phase;
    float s = std::sin(kTwoPi * rate * t);
    float in01 = 0.5f + 0.5f * s;
    // Machines and towers stand still.
    if (b.legLength <= 0) return;
    p.breath = amp * in01;
    p.shrug = 3.0f * in01;
    p.armSwing = 1.5f * s;
    p.headNod = -2.0f * s;
    // Now and then the head turns to look about.
    p.headYaw = 12.0f * std::sin(kTwoPi * 0.06f * t) * Smooth(std::fabs(std::sin(kTwoPi * 0.03f * t)) * 2.0f);
    p.tailSway = 12.0f * std::sin(kTwoPi * (big ? 0.35f : 0.7f) * t);
}

void Attack(const MotionInput& in, Pose& p) {
    if (!in.blow.known()) {
        p.weaponSwing = LoopedStrike(in.stateTime);
        p.recoil = 0.08f * std::max(0.0f, 1.0f - 4.0f * Frac(in.stateTime));
        p.lean = 6.0f;
        return;
    }
    StrikeStyle style = in.body.style;
    BlowPhase phase = BlowPhase::Rest;
    float s = StrikeCurve(in.blow, style, &phase);
    p.strike = s;
    float wound = std::max(-s, 0.0f), hit = std::max(s, 0.0f);
    // An arm's path through a blow: from the guard up to the wind-up, down in
    // one sweep to the blow, and back to the guard.
    auto arm = [&](float guard, float raised, float impact) {
        if (phase == BlowPhase::Strike) return Lerp(raised, impact, 0.5f * (s + 1.0f));
        return s < 0 ? Lerp(guard, raised, wound) : Lerp(guard, impact, hit);
    };
    switch (style) {
        case StrikeStyle::Swing:
        case StrikeStyle::None:
            // Raised high behind the head, brought down on the foe in front.
            p.weaponSwing = arm(-30.0f, -165.0f, -50.0f);
            p.lean = -4.0f * wound + 10.0f * hit;
            break;
        case StrikeStyle::Thrust:
            p.weaponSwing = -75.0f;
            p.thrust = -0.25f * wound + 0.5f * hit;
            p.lean = -3.0f * wound + 8.0f * hit;
            break;
        case StrikeStyle::Throw:
            p.weaponSwing = arm(0.0f, 60.0f, -140.0f);
            p.lean = -4.0f * wound + 8.0f * hit;
            break;
        case StrikeStyle::Draw:
            p.weaponSwing = -80.0f * std::max(wound, hit);
            p.draw = wound;
            p.recoil = 0.05f * hit;
            break;
        case StrikeStyle::Shoot:
            p.weaponSwing = -70.0f * std::max(wound, hit);
            p.recoil = 0.14f * hit * hit;
            p.lean = -3.0f * hit;
            break;
        case StrikeStyle::Engine:
            p.draw = wound;
            p.recoil = 0.25f * hit * hit;
            p.lean = -2.0f * wound + 5.0f * hit;
            break;
        case StrikeStyle::Bite:
            p.thrust = -0.3f * wound + 0.6f * hit;
            p.lean = -6.0f * wound + 12.0f * hit;
            p.headNod = 10.0f * wound - 15.0f * hit;
            break;
    }
}

void Damage(const MotionInput& in, Pose& p) {
    // Snaps back at once, then recovers: a hit reads as a jolt.
    float t = in.stateTime;
    float k = t < 0.05f ? t / 0.05f : std::exp(-(t - 0.05f) / 0.12f);
    // A machine only rocks on its mounts.
    if (in.body.legLength <= 0) k *= 0.3f;
    p.lean = -18.0f * k;
    p.headNod = -25.0f * k;
    p.shrug = 14.0f * k;
    p.armSwing = 15.0f * k;
    p.bob = -0.06f * k * std::max(in.body.legLength / 0.6f, 0.5f);
}

void Death(const MotionInput& in, Pose& p) {
    // The knees give first, then the body topples backwards, lands and settles.
    float t = in.stateTime;
    float knees = Smooth(t / 0.25f);
    float f = Mathf::Clamp01((t - 0.18f) / 0.55f);
    float fall = f * f;  // gathers speed as it goes over
    float settle = t > 0.73f ? 6.0f * std::sin(Mathf::PI * Mathf::Clamp01((t - 0.73f) / 0.25f)) : 0.0f;
    p.fall = 90.0f * fall - settle;
    p.bob = -0.35f * in.body.legLength * knees * (1.0f - fall);
    p.legSwing = p.legSwingRight = -35.0f * knees;
    p.lean = 12.0f * knees * (1.0f - f);
    p.headNod = 20.0f * knees * (1.0f - f) - 15.0f * fall;
    p.armSwing = -20.0f * fall;
    p.shrug = 25.0f * fall;
    p.wingFlap = 0;
    p.tailSway = 0;
}
}  // namespace

MotionKind ClassifyState(const std::string& s) {
    if (Has(s, "death") || Has(s, "die") || Has(s, "dead")) return MotionKind::Death;
    if (Has(s, "damage") || Has(s, "hit") || Has(s, "hurt")) return MotionKind::Damage;
    if (Has(s, "attack") || Has(s, "shoot") || Has(s, "fire") || Has(s, "strike")) return MotionKind::Attack;
    if (Has(s, "run") || Has(s, "walk") || Has(s, "chase") || Has(s, "move")) return MotionKind::Walk;
    return MotionKind::Idle;
}

float TurnPace(const BodyShape& body) {
    return 2.0f * std::max(body.legLength, 0.2f);
}

float TurnStep(float turnedDegrees, float dt, const BodyShape& body, float& owed) {
    if (!std::isfinite(turnedDegrees) || !std::isfinite(dt) || dt <= 0) return 0;
    float pace = TurnPace(body);
    // Each foot goes round a small circle about the unit's middle.
    float radius = std::max(0.5f * body.legLength, 0.15f);
    owed = std::min(owed + std::fabs(turnedDegrees) * kDeg * radius, StrideLength(body, pace));
    float step = std::min(owed, pace * dt);
    owed -= step;
    return step;
}

BlowClock BlowClockOf(const Animator& a, double now) {
    BlowClock b;
    if (a.hasLastBlow()) b.since = static_cast<float>(now - a.lastBlow());
    if (a.hasNextBlow()) b.until = static_cast<float>(a.nextBlow() - now);
    if (a.hasLastBlow() && a.hasNextBlow()) b.interval = static_cast<float>(a.nextBlow() - a.lastBlow());
    return b;
}

float StrideLength(const BodyShape& body, float speed) {
    float leg = std::max(body.legLength, 0.05f);
    // Over one stride each foot is planted for half of it and sweeps
    // 2 L sin(A) back under the hip.
    return 4.0f * leg * std::sin(StrideAmplitude(body, speed) * kDeg);
}

float StrikeCurve(const BlowClock& b, StrikeStyle style, BlowPhase* phase) {
    BlowPhase unused;
    BlowPhase& ph = phase ? *phase : unused;
    ph = BlowPhase::Rest;
    float interval = std::isfinite(b.interval) && b.interval > 0 ? b.interval : 1.0f;
    float windUp = std::min(0.45f, 0.5f * interval);
    float follow = std::min(0.35f, 0.45f * interval);
    // A blow overdue by more than this is not coming (the unit turned away).
    const float grace = 0.2f;
    if (std::isfinite(b.until) && b.until <= windUp && b.until >= -grace) {
        float u = 1.0f - b.until / windUp;
        ph = Releases(style) || u < 0.7f ? BlowPhase::WindUp : BlowPhase::Strike;
        if (b.until <= 0) {
            // Due: held at the blow until it lands.
            ph = BlowPhase::Strike;
            return 1.0f;
        }
        if (Releases(style)) return -Smooth(u / 0.5f);
        if (u < 0.7f) return -Smooth(u / 0.7f);
        return -1.0f + 2.0f * Smooth((u - 0.7f) / 0.3f);
    }
    if (std::isfinite(b.since) && b.since >= 0 && b.since < follow) {
        ph = BlowPhase::Follow;
        float v = b.since / follow;
        // A shot's kick dies fast; a swing comes back to guard.
        return Releases(style) ? std::exp(-5.0f * v) * (1.0f - v) : 1.0f - Smooth(v);
    }
    return 0.0f;
}

Pose PoseFor(const MotionInput& in) {
    MotionInput m = in;
    if (!std::isfinite(m.stateTime) || m.stateTime < 0) m.stateTime = 0;
    if (!std::isfinite(m.cycle)) m.cycle = 0;
    if (!std::isfinite(m.speed) || m.speed < 0) m.speed = 0;
    if (!std::isfinite(m.phase)) m.phase = 0;
    Pose p;
    float t = m.stateTime + m.phase;
    p.wingFlap = 25.0f * std::sin(kTwoPi * 1.2f * t);
    p.tailSway = 12.0f * std::sin(kTwoPi * 0.7f * t);
    switch (m.kind) {
        case MotionKind::Idle:
            Idle(m, p);
            break;
        case MotionKind::Walk:
            Walk(m, p);
            break;
        case MotionKind::Attack:
            Attack(m, p);
            break;
        case MotionKind::Damage:
            Damage(m, p);
            break;
        case MotionKind::Death:
            Death(m, p);
            break;
    }
    p.hasShoulder = m.body.hasShoulder;
    p.shoulder = m.body.shoulder;
    p.footHeight = m.body.footHeight;
    p.legLength = m.body.legLength;
    p.style = m.body.style;
    return p;
}

Pose PoseFor(MotionKind kind, float time, float phase) {
    MotionInput in;
    in.kind = kind;
    in.stateTime = time;
    in.phase = phase;
    if (kind == MotionKind::Walk) {
        // A soldier at a steady walk, its clock standing in for the ground.
        in.speed = 2.0f;
        in.cycle = std::isfinite(time) ? 1.6f * (time + phase) : 0.0f;
    }
    return PoseFor(in);
}

namespace {
StrikeStyle StyleOf(const std::string& mesh) {
    // Runs for every held part each frame: no copies of the name.
    std::string_view base(mesh);
    base = base.substr(0, base.find(".armoured"));
    if (base == "catapult" || base == "tank.barrel" || base == "tank.turret") return StrikeStyle::Engine;
    if (base == "dragon.head" || base == "phoenix") return StrikeStyle::Bite;
    if (base == "gun" || base == "rifle" || base == "staff" || base == "fireball") return StrikeStyle::Shoot;
    if (base == "bow") return StrikeStyle::Draw;
    if (base == "rock") return StrikeStyle::Throw;
    if (base == "spear") return StrikeStyle::Thrust;
    if (base == "sword" || base == "axe" || base == "club" || base == "hammer") return StrikeStyle::Swing;
    return StrikeStyle::None;
}

// Lower is stronger: an engine or a gun says more about the blow than a
// sword carried beside it.
int StylePriority(StrikeStyle s) {
    switch (s) {
        case StrikeStyle::Engine:
            return 0;
        case StrikeStyle::Bite:
            return 1;
        case StrikeStyle::Shoot:
            return 2;
        case StrikeStyle::Draw:
            return 3;
        case StrikeStyle::Throw:
            return 4;
        case StrikeStyle::Thrust:
            return 5;
        case StrikeStyle::Swing:
            return 6;
        case StrikeStyle::None:
            return 7;
    }
    return 7;
}

struct Measure {
    BodyShape body;
    float lowestFoot = 1e9f;
    int legs = 0;
};

void MeasureUnder(GameObject* obj, Vector3 at, Measure& m, int depth) {
    if (!obj || !obj->activeSelf() || depth > 16) return;
    for (const auto& c : obj->components()) {
        auto* r = dynamic_cast<Renderer*>(c.get());
        if (!r || !c->alive() || !c->enabled()) continue;
        Vector3 o = at + r->offset;
        Vector3 sz{std::fabs(r->size.x), std::fabs(r->size.y), std::fabs(r->size.z)};
        m.body.height = std::max(m.body.height, o.y + 0.5f * sz.y);
        StrikeStyle st = StyleOf(r->mesh);
        if (StylePriority(st) < StylePriority(m.body.style)) m.body.style = st;
        const PartModel* model = FindPartModel(r->mesh);
        if (!model) continue;
        int legs = 0;
        float hip = 0, foot = 1e9f;
        for (const PartPiece& p : model->pieces) {
            if (p.role == PartRole::ArmRight && !m.body.hasShoulder) {
                m.body.hasShoulder = true;
                m.body.shoulder = {o.x + p.pivot.x * sz.x, o.y + p.pivot.y * sz.y, o.z + p.pivot.z * sz.z};
            }
            if (p.role != PartRole::LegLeft && p.role != PartRole::LegRight) continue;
            ++legs;
            float bottom = p.local.translation().y - 0.5f * p.local.MultiplyVector({0, 1, 0}).magnitude();
            foot = std::min(foot, o.y + bottom * sz.y);
            hip = o.y + p.pivot.y * sz.y;
        }
        // The legs nearest the ground carry the unit.
        if (legs > 0 && foot < m.lowestFoot) {
            m.lowestFoot = foot;
            m.legs = legs;
            m.body.footHeight = foot;
            m.body.legLength = std::max(hip - foot, 0.05f);
        }
    }
    for (Transform* ch : obj->transform->children())
        MeasureUnder(ch->gameObject, at + ch->localPosition(), m, depth + 1);
}
}  // namespace

BodyShape MeasureBody(GameObject* unit) {
    Measure m;
    m.body.height = 0;
    MeasureUnder(unit, {}, m, 0);
    m.body.fourLegged = m.legs >= 4;
    if (m.legs == 0) {
        // Wheels, a hull or a tower: nothing walks or breathes.
        m.body.legLength = 0;
        m.body.footHeight = 0;
    }
    if (m.body.height <= 0) m.body.height = 1.8f;
    return m.body;
}

bool Rides(const PartModel& model, float centreY, float sizeY, const Pose& pose) {
    float bottom = 1e9f;
    for (const PartPiece& p : model.pieces)
        if (p.role == PartRole::LegLeft || p.role == PartRole::LegRight)
            bottom = std::min(bottom,
                              p.local.translation().y - 0.5f * p.local.MultiplyVector({0, 1, 0}).magnitude());
    if (bottom > 1e8f) return false;
    return centreY + bottom * std::fabs(sizeY) > pose.footHeight + 0.5f * pose.legLength;
}

Mat4 PosedPiece(const PartPiece& piece, const Pose& pose, float side, Vector3 size) {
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
            return Bend(pivot, Quaternion::Euler(pose.legSwing, 0, 0), {1, 1.0f - pose.legLiftLeft, 1},
                        size) *
                   piece.local;
        case PartRole::LegRight:
            return Bend(pivot, Quaternion::Euler(pose.legSwingRight, 0, 0), {1, 1.0f - pose.legLiftRight, 1},
                        size) *
                   piece.local;
        case PartRole::ArmLeft:
            q = Quaternion::Euler(pose.armSwing, 0, -pose.shrug);
            break;
        case PartRole::ArmRight:
            q = Quaternion::Euler(-pose.armSwing + pose.weaponSwing, 0, pose.shrug);
            break;
        case PartRole::Head:
            q = Quaternion::Euler(pose.headNod, pose.headYaw, 0);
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
            return AboutPivot(pivot, q) * piece.local;
    }
    return Bend(pivot, q, Vector3::one(), size) * piece.local;
}

Mat4 WeaponPose(const std::string& mesh, const Pose& pose, Vector3 at) {
    StrikeStyle style = StyleOf(mesh);
    // Held gear turns with the weapon arm, about its shoulder.
    Vector3 pivot = pose.hasShoulder ? pose.shoulder - at : Vector3{};
    switch (style) {
        case StrikeStyle::Swing:
        case StrikeStyle::Throw:
            return AboutPivot(pivot, Quaternion::Euler(pose.weaponSwing, 0, 0));
        case StrikeStyle::Thrust:
            return Mat4::Translate({0, 0, pose.thrust}) *
                   AboutPivot(pivot, Quaternion::Euler(pose.weaponSwing, 0, 0));
        case StrikeStyle::Draw: {
            // An archer raises the bow to the hand held out to aim; it kicks
            // forward at the release. A crossbow's or an engine's bow stays on
            // its stock.
            if (pose.style != StrikeStyle::Draw || !pose.hasShoulder)
                return Mat4::Translate({0, 0, pose.recoil});
            float aim = Mathf::Clamp01(-pose.weaponSwing / 80.0f);
            return Mat4::Translate({-0.13f * aim, 0.24f * aim, 0.4f * aim + pose.recoil});
        }
        case StrikeStyle::Shoot:
        case StrikeStyle::Engine:
            return Mat4::Translate({0, 0, -pose.recoil});
        case StrikeStyle::Bite:
            return Mat4::Translate({0, 0, pose.thrust});
        case StrikeStyle::None:
            break;
    }
    return Mat4::Identity();
}

Mat4 RootPose(const Pose& pose) {
    // Falls backwards, away from the enemy it faced.
    Quaternion q = Quaternion::Euler(pose.lean - pose.fall, 0, 0);
    return Mat4::TRS({0, pose.bob, 0}, q, {1, 1.0f + pose.breath, 1});
}

}  // namespace engine
