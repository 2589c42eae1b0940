#include "game/cameras/battle_framing.h"

#include <algorithm>
#include <cmath>

namespace game {

using engine::Vector3;

namespace {

struct Basis {
    Vector3 forward, right, up;
};

Basis ViewBasis(Vector3 forward) {
    Vector3 right = Vector3::Cross(Vector3::up(), forward);
    // Straight down: any sideways axis does.
    if (right.magnitude() < 1e-4f) right = {1, 0, 0};
    right = right.normalized();
    return {forward, right, Vector3::Cross(forward, right)};
}

// Whether every point lies inside the central part of the view from `eye`.
bool AllInside(const std::vector<Vector3>& points, Vector3 eye, const Basis& b, float tanX, float tanY) {
    for (const Vector3& p : points) {
        Vector3 v = p - eye;
        float z = Vector3::Dot(v, b.forward);
        if (z < 1) return false;
        if (std::fabs(Vector3::Dot(v, b.right)) > tanX * z) return false;
        if (std::fabs(Vector3::Dot(v, b.up)) > tanY * z) return false;
    }
    return true;
}

}  // namespace

Vector3 FramePoints(const std::vector<Vector3>& points, Vector3 forward, const FramingView& view,
                    Vector3 fallback) {
    if (points.empty() || forward.magnitude() < 1e-4f) return fallback;
    forward = forward.normalized();
    Vector3 lo = points.front(), hi = points.front();
    for (const Vector3& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vector3 centre = (lo + hi) * 0.5f;
    // The units' bodies, not only their feet; and a least extent on the ground.
    std::vector<Vector3> shown;
    shown.reserve(points.size() * 2 + 4);
    for (const Vector3& p : points) {
        shown.push_back(p);
        shown.push_back(p + Vector3{0, 2, 0});
    }
    const float half = view.minSpan * 0.5f;
    for (float dx : {-half, half})
        for (float dz : {-half, half}) shown.push_back(centre + Vector3{dx, 0, dz});
    centre.y += 1;

    const float tanHalf = std::tan(view.fovY * 0.5f * engine::Mathf::Deg2Rad);
    const float tanY = tanHalf * view.fillY;
    const float tanX = tanHalf * view.aspect * view.fillX;
    const Basis b = ViewBasis(forward);
    // Moving back along the view only shrinks what is shown: the nearest
    // distance that shows it all, by halving.
    float nearD = 1, farD = 2000;
    if (!AllInside(shown, centre - forward * farD, b, tanX, tanY)) return centre - forward * farD;
    for (int i = 0; i < 40; ++i) {
        float mid = 0.5f * (nearD + farD);
        if (AllInside(shown, centre - forward * mid, b, tanX, tanY))
            farD = mid;
        else
            nearD = mid;
    }
    return centre - forward * farD;
}

}  // namespace game
