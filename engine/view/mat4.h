// A small column-major 4x4 matrix for the drawing code and for what hands it
// poses (ragdolls). Kept out of core because game code works with positions
// and quaternions, not matrices.
#pragma once

#include <cmath>

#include "engine/core/math.h"

namespace engine {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // m[col * 4 + row]

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    static Mat4 Identity() { return {}; }

    // Column by column: each result column is this matrix times b's column.
    // Written flat because the renderer runs it for every part every frame.
    Mat4 operator*(const Mat4& b) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c) {
            const float b0 = b.m[c * 4], b1 = b.m[c * 4 + 1], b2 = b.m[c * 4 + 2], b3 = b.m[c * 4 + 3];
            for (int row = 0; row < 4; ++row)
                r.m[c * 4 + row] = m[row] * b0 + m[4 + row] * b1 + m[8 + row] * b2 + m[12 + row] * b3;
        }
        return r;
    }

    Vector3 MultiplyPoint(Vector3 p) const {
        float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
        float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
        float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
        float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
        if (std::fabs(w) > 1e-12f && w != 1.0f) return {x / w, y / w, z / w};
        return {x, y, z};
    }
    Vector3 MultiplyVector(Vector3 v) const {
        return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
                at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
                at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
    }
    Vector3 translation() const { return {at(0, 3), at(1, 3), at(2, 3)}; }

    // Translation * rotation * scale, the pose of a transform.
    static Mat4 TRS(Vector3 t, Quaternion q, Vector3 s) {
        float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        Mat4 r;
        r.at(0, 0) = (1 - 2 * (yy + zz)) * s.x;
        r.at(1, 0) = (2 * (xy + wz)) * s.x;
        r.at(2, 0) = (2 * (xz - wy)) * s.x;
        r.at(0, 1) = (2 * (xy - wz)) * s.y;
        r.at(1, 1) = (1 - 2 * (xx + zz)) * s.y;
        r.at(2, 1) = (2 * (yz + wx)) * s.y;
        r.at(0, 2) = (2 * (xz + wy)) * s.z;
        r.at(1, 2) = (2 * (yz - wx)) * s.z;
        r.at(2, 2) = (1 - 2 * (xx + yy)) * s.z;
        r.at(0, 3) = t.x;
        r.at(1, 3) = t.y;
        r.at(2, 3) = t.z;
        return r;
    }
    static Mat4 Translate(Vector3 t) { return TRS(t, Quaternion::identity(), Vector3::one()); }
    static Mat4 Scale(Vector3 s) { return TRS(Vector3::zero(), Quaternion::identity(), s); }

    // The inverse of a rigid pose (rotation and translation only): a camera's view.
    static Mat4 View(Vector3 eye, Quaternion rot) {
        Quaternion inv = Quaternion::Inverse(rot.normalized());
        Mat4 r = TRS(Vector3::zero(), inv, Vector3::one());
        Vector3 t = inv * eye;
        r.at(0, 3) = -t.x;
        r.at(1, 3) = -t.y;
        r.at(2, 3) = -t.z;
        return r;
    }

    // Left-handed perspective: view space looks along +Z, depth maps to [-1, 1].
    static Mat4 Perspective(float fovYDegrees, float aspect, float nearZ, float farZ) {
        float f = 1.0f / std::tan(fovYDegrees * 0.5f * Mathf::Deg2Rad);
        Mat4 r;
        r.at(0, 0) = f / aspect;
        r.at(1, 1) = f;
        r.at(2, 2) = (farZ + nearZ) / (farZ - nearZ);
        r.at(2, 3) = -2.0f * farZ * nearZ / (farZ - nearZ);
        r.at(3, 2) = 1.0f;
        r.at(3, 3) = 0.0f;
        return r;
    }

    static Mat4 Ortho(float left, float right, float bottom, float top, float nearZ, float farZ) {
        Mat4 r;
        r.at(0, 0) = 2.0f / (right - left);
        r.at(1, 1) = 2.0f / (top - bottom);
        r.at(2, 2) = 2.0f / (farZ - nearZ);
        r.at(0, 3) = -(right + left) / (right - left);
        r.at(1, 3) = -(top + bottom) / (top - bottom);
        r.at(2, 3) = -(farZ + nearZ) / (farZ - nearZ);
        return r;
    }
};

}  // namespace engine
