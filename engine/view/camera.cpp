/*
 * Keeps a per-context list of woken cameras and converts between screen pixels, viewport fractions
 * and world points. Awake adds a camera, OnDestroy or the destructor removes it, and the static
 * lookups scan the list. The conversions share one model: pixelRect gives the viewport and its
 * aspect, and the tangent of half the vertical field of view gives the half height of the view one
 * unit ahead. The transform's rotation and position then lead to or from the world; its scale
 * plays no part.
 */
#include "engine/view/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"

namespace engine {

namespace {
// Every camera that woke in this context, in creation order; filtered for
// enabled and active at each lookup because tags and activity change at run
// time.
struct CameraState {
    // Plain pointers that own nothing, so a camera has to leave the list before its memory goes.
    std::vector<Camera*> list;
};

// Looks up the current context on each call, so a camera must be destroyed under the same context
// it woke in.
std::vector<Camera*>& Listed() {
    return Context::Current().Part<CameraState>().list;
}

// Distances this close to the camera plane would divide by zero.
constexpr float kMinDepth = 1e-6f;

// Zero would make the tangent a zero divisor, and 180 would send it towards infinity; NaN or
// infinity falls back to 60.
float SafeFov(float fov) {
    if (!std::isfinite(fov)) return 60.0f;
    return Mathf::Clamp(fov, 1e-3f, 179.0f);
}
}  // namespace

// Covers a camera deleted without OnDestroy. One that never woke skips the context lookup.
Camera::~Camera() {
    if (listed_) {
        auto& l = Listed();
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
}

void Camera::Awake() {
    if (!listed_) {
        Listed().push_back(this);
        listed_ = true;
    }
}

void Camera::OnDestroy() {
    if (listed_) {
        auto& l = Listed();
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
        listed_ = false;
    }
}

// Among several matches the one that woke first wins; depth is not considered.
Camera* Camera::main() {
    for (Camera* c : Listed())
        if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Listed())
        if (c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

Rect Camera::pixelRect() const {
    // The viewport is clipped to the screen, as a renderer would.
    float x0 = Mathf::Clamp01(rect.x), y0 = Mathf::Clamp01(rect.y);
    // The far edge is clamped, not the width, so overhang is cut off: x 0.5 with width 1 on a 1920
    // pixel screen gives 960 pixels starting at 960.
    float x1 = Mathf::Clamp01(rect.x + rect.width), y1 = Mathf::Clamp01(rect.y + rect.height);
    float w = static_cast<float>(std::max(Screen::width(), 1));
    float h = static_cast<float>(std::max(Screen::height(), 1));
    Rect r{x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h};
    // A degenerate viewport still gives usable maths (one pixel).
    if (!(r.width >= 1)) r.width = 1;
    // The negated test also replaces NaN, which a plain "less than 1" would let through, and keeps
    // the divisions by this size valid.
    if (!(r.height >= 1)) r.height = 1;
    return r;
}

float Camera::aspect() const {
    Rect r = pixelRect();
    return r.width / r.height;
}

Ray Camera::ViewportPointToRay(Vector3 vp) const {
    float t = std::tan(SafeFov(fieldOfView) * 0.5f * Mathf::Deg2Rad);
    // Maps 0..1 to -1..1 on the plane one unit ahead. At 60 degrees and 16:9, viewport (1, 0.5)
    // becomes about (1.026, 0, 1).
    Vector3 local{(vp.x * 2 - 1) * t * aspect(), (vp.y * 2 - 1) * t, 1.0f};
    Transform* tr = transform();
    Quaternion rot = tr ? tr->rotation() : Quaternion::identity();
    Vector3 pos = tr ? tr->position() : Vector3::zero();
    Vector3 dir = (rot * local).normalized();
    float nearPlane = std::isfinite(nearClipPlane) ? nearClipPlane : 0.3f;
    // Uses local, whose z is 1, rather than the normalised direction: the origin then lies on the
    // near plane even towards the corners.
    return Ray{pos + rot * (local * nearPlane), dir};
}

Ray Camera::ScreenPointToRay(Vector3 screenPos) const {
    Rect r = pixelRect();
    return ViewportPointToRay({(screenPos.x - r.x) / r.width, (screenPos.y - r.y) / r.height, 0});
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Transform* tr = transform();
    Quaternion rot = tr ? tr->rotation() : Quaternion::identity();
    Vector3 pos = tr ? tr->position() : Vector3::zero();
    Vector3 local = Quaternion::Inverse(rot) * (world - pos);
    float z = local.z;
    // Keeps the sign of z, so points behind the camera come out mirrored; the returned z is the
    // unmodified one for callers to test.
    float zDiv = std::fabs(z) < kMinDepth ? (z < 0 ? -kMinDepth : kMinDepth) : z;
    float t = std::tan(SafeFov(fieldOfView) * 0.5f * Mathf::Deg2Rad);
    float x = local.x / (zDiv * t * aspect());
    float y = local.y / (zDiv * t);
    return {x * 0.5f + 0.5f, y * 0.5f + 0.5f, z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 vp = WorldToViewportPoint(world);
    Rect r = pixelRect();
    return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screenPos) const {
    Rect r = pixelRect();
    float vx = (screenPos.x - r.x) / r.width, vy = (screenPos.y - r.y) / r.height;
    float t = std::tan(SafeFov(fieldOfView) * 0.5f * Mathf::Deg2Rad);
    float z = screenPos.z;
    // Undoes WorldToScreenPoint by widening the offset with depth. At z = 0 every pixel gives the
    // camera's own position.
    Vector3 local{(vx * 2 - 1) * t * aspect() * z, (vy * 2 - 1) * t * z, z};
    Transform* tr = transform();
    Quaternion rot = tr ? tr->rotation() : Quaternion::identity();
    Vector3 pos = tr ? tr->position() : Vector3::zero();
    return pos + rot * local;
}

void Camera::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "fieldOfView", fieldOfView);
    Read(j, "nearClipPlane", nearClipPlane);
    Read(j, "farClipPlane", farClipPlane);
    Read(j, "depth", depth);
    Read(j, "backgroundColor", backgroundColor);
    Read(j, "cullingMask", cullingMask);
    std::vector<float> r;
    if (Read(j, "rect", r)) {
        if (r.size() == 4)
            rect = {r[0], r[1], r[2], r[3]};
        else
            Debug::LogWarning("Camera: \"rect\" needs four numbers (x, y, width, height)");
    }
    bool enabled = true;
    // Applied only when the data names it, so a missing entry leaves the enabled state as it was.
    if (Read(j, "enabled", enabled)) SetEnabled(enabled);
}

}  // namespace engine
